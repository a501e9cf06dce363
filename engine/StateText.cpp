#include "StateText.h"

#include <cstring>

namespace velmora
{

bool isXmlCharacter (juce::juce_wchar character) noexcept
{
    const auto c = (juce::uint32) character;
    return c == 0x9 || c == 0xa || c == 0xd || (c >= 0x20 && c <= 0xd7ff) || (c >= 0xe000 && c <= 0xfffd)
        || (c >= 0x10000 && c <= 0x10ffff);
}

namespace
{
// No character: XML cannot carry it either. The framework's character type
// is signed on Linux and unsigned on Windows.
constexpr auto kNotACharacter = static_cast<juce::juce_wchar> (0xffffffffu);

// The next character, or kNotACharacter for bytes that are not its UTF-8. A
// text may hold any bytes (a file name from an older system, text pasted from
// elsewhere), and the framework reads such bytes as other characters than
// they meant (a Latin-1 "e" with its accent as a tab, an overlong form as a
// slash) when it writes the text: the state would name another file or text.
juce::juce_wchar nextCharacter (juce::CharPointer_UTF8& p) noexcept
{
    const auto* start = p.getAddress();
    const auto character = p.getAndAdvance();
    const auto length = (size_t) (p.getAddress() - start);

    char own[8] {};
    juce::CharPointer_UTF8 (own).write (character);
    return length == juce::CharPointer_UTF8::getBytesRequiredFor (character) && std::memcmp (start, own, length) == 0
             ? character : kNotACharacter;
}
} // namespace

bool isStorableText (const juce::String& text, int maxCharacters)
{
    int count = 0;
    for (auto p = text.getCharPointer(); ! p.isEmpty(); ++count)
        if (count == maxCharacters || ! isXmlCharacter (nextCharacter (p)))
            return false;
    return true;
}

juce::String storableText (const juce::String& text, int maxCharacters)
{
    if (isStorableText (text, maxCharacters))
        return text;

    juce::String kept;
    int count = 0;
    for (auto p = text.getCharPointer(); ! p.isEmpty() && count < maxCharacters;)
    {
        if (const auto c = nextCharacter (p); isXmlCharacter (c))
        {
            kept += c;
            ++count;
        }
    }
    return kept;
}

} // namespace velmora
