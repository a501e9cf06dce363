#include "engine/StateText.h"

#include <gtest/gtest.h>

using namespace velmora;

namespace
{

juce::String fromCodePoints (std::initializer_list<juce::juce_wchar> characters)
{
    juce::String text;
    for (const auto c : characters)
        text += c;
    return text;
}

// The bytes as they come, whether UTF-8 or not.
juce::String bytes (const char* raw)
{
    return juce::String (juce::CharPointer_UTF8 (raw));
}

// What XML 1.0 cannot carry goes; everything it can stays, in order.
TEST (StateText, KeepsWhatXmlCanCarry)
{
    struct Case { const char* what; juce::String text; juce::String kept; };
    const Case cases[] {
        { "plain",                   "Violins I",                                  "Violins I" },
        { "tab, line feed, return",  fromCodePoints ({ 'a', 9, 10, 13, 'b' }),     fromCodePoints ({ 'a', 9, 10, 13, 'b' }) },
        { "C0 controls",             fromCodePoints ({ 'a', 1, 4, 0x1b, 0x1f, 'b' }), "ab" },
        { "DEL and C1 stay",         fromCodePoints ({ 'a', 0x7f, 0x85, 0x9f, 'b' }), fromCodePoints ({ 'a', 0x7f, 0x85, 0x9f, 'b' }) },
        { "lone surrogates",         fromCodePoints ({ 'a', 0xd800, 'b', 0xdfff }), "ab" },
        { "U+FFFE and U+FFFF",       fromCodePoints ({ 'a', 0xfffe, 0xffff, 'b' }), "ab" },
        { "beyond U+10FFFF",         fromCodePoints ({ 'a', 0x110000, 'b' }),      "ab" },
        { "the last ones allowed",   fromCodePoints ({ 0xd7ff, 0xe000, 0xfffd, 0x10000, 0x10ffff }),
                                     fromCodePoints ({ 0xd7ff, 0xe000, 0xfffd, 0x10000, 0x10ffff }) },
        { "accents and an emoji",    juce::String::fromUTF8 ("Violons \xc3\xa9 \xf0\x9f\x8e\xbb"),
                                     juce::String::fromUTF8 ("Violons \xc3\xa9 \xf0\x9f\x8e\xbb") },
        { "nothing left",            fromCodePoints ({ 4, 0xfffe }),               "" },
        // Bytes that are no character's UTF-8, as a file name from an older
        // system may hold: the framework reads a Latin-1 "e" with its accent
        // as a tab, and an overlong form as a slash.
        { "a Latin-1 byte",          bytes ("Vio\xe9las"),                          "Violas" },
        { "an overlong slash",       bytes ("a\xc0\xaf" "b"),                       "ab" },
        { "a lone continuation",     bytes ("a\x80" "b"),                           "ab" },
        { "a character cut short",   bytes ("ab\xe2\x82"),                          "ab" },
        { "an encoded surrogate",    bytes ("a\xed\xa0\x80" "b"),                   "ab" },
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ (storableText (c.text, 100), c.kept) << c.what;
        EXPECT_EQ (isStorableText (c.text, 100), c.text == c.kept) << c.what;
    }
}

// The bound counts characters as they are kept, not bytes.
TEST (StateText, HoldsTheTextToItsLength)
{
    const auto name = juce::String::fromUTF8 ("\xc3\xa9\xf0\x9f\x8e\xbb") + juce::String::repeatedString ("x", 70);
    EXPECT_EQ (storableText (name, 64).length(), 64);
    EXPECT_EQ (storableText (name, 64), name.substring (0, 64));
    EXPECT_FALSE (isStorableText (name, 64));
    EXPECT_TRUE (isStorableText (name, 72));
    EXPECT_EQ (storableText (fromCodePoints ({ 4, 'a', 4, 'b', 'c' }), 2), "ab");
}

} // namespace
