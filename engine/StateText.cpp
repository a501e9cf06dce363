#include "StateText.h"

namespace velmora
{

bool isXmlCharacter (juce::juce_wchar character) noexcept
{
    const auto c = (juce::uint32) character;
    return c == 0x9 || c == 0xa || c == 0xd || (c >= 0x20 && c <= 0xd7ff) || (c >= 0xe000 && c <= 0xfffd)
        || (c >= 0x10000 && c <= 0x10ffff);
}

bool isStorableText (const juce::String& text, int maxCharacters)
{
    int count = 0;
    for (auto p = text.getCharPointer(); ! p.isEmpty(); ++count)
        if (count == maxCharacters || ! isXmlCharacter (p.getAndAdvance()))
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
        if (const auto c = p.getAndAdvance(); isXmlCharacter (c))
        {
            kept += c;
            ++count;
        }
    }
    return kept;
}

} // namespace velmora
