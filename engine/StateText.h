#pragma once

#include <juce_core/juce_core.h>

namespace velmora
{

// How long the texts of a state may be, in characters: a layout row's name
// (what the editor lets the user type), the ids that tie the layout to its
// rows, the host's report of its track name (a bound of its own, far above
// what hosts report, so that the report is compared whole) and a file path
// (more than any system opens). The track name is held to the registry's.
constexpr int kMaxLayoutNameLength = 32;
constexpr int kMaxIdLength = 64;
constexpr int kMaxHostTrackNameLength = 256;
constexpr int kMaxPathLength = 4096;

// Whether XML 1.0 can carry the character: tab, line feed, carriage return
// and every other character from U+0020 up, except the surrogates, U+FFFE and
// U+FFFF. What cannot be carried is written as a reference that no parser
// takes back, so a state holding it would no longer open.
bool isXmlCharacter (juce::juce_wchar character) noexcept;

// The text as a state may hold it: without the characters XML cannot carry
// or bytes that are not UTF-8, and at most maxCharacters long. Every text from outside (a host, the user,
// a file) passes here before it reaches the state.
juce::String storableText (const juce::String& text, int maxCharacters);

// Whether storableText keeps the text as it is.
bool isStorableText (const juce::String& text, int maxCharacters);

} // namespace velmora
