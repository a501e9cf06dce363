#pragma once

#include "StateText.h"

#include <juce_data_structures/juce_data_structures.h>

namespace velmora
{

// Root type of the plug-in state tree.
inline const juce::Identifier kStateType { "VelmoraState" };

// What the editor's stage layout holds at most: the rows the user can have.
constexpr int kMaxLayoutRows = 32;

// The plug-in state tree from a host's state blob (the framework's XML
// container), or an invalid tree when the data is not a container, its text
// is refused by parseUntrustedXml or its root is not "VelmoraState" (compared
// ignoring case). The tree is built from what the parser reports and holds
// only what the product itself writes, within what it makes: every parameter
// once, with a value within its range and on its steps (the default where the
// text has none that can be used); the engine's and the editor's properties
// of the root; one "StageLayout" with at most kMaxLayoutRows "Instrument"
// rows and their properties. Every other element and attribute is left out;
// texts are held to their lengths, numbers, switches and colours to the
// forms the product writes. A property whose text states no value of its form
// (not a number, or a whole number beyond an int) is left out, so that its
// reader takes its default.
juce::ValueTree readStateBlob (const void* data, int sizeInBytes);

// `text` (UTF-8) in the framework's XML state container, as hosts hand a state
// over, for text that did not come from a host: a preset file.
juce::MemoryBlock wrapStateText (const char* text, size_t size);

} // namespace velmora
