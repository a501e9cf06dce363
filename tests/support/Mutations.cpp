/*
 * Mutators for fuzz tests. mutateXml applies one to four random edits to an XML text, each aimed
 * at the "<...>" spans that tagSpans finds. mutateAudioFile applies one to three edits to a RIFF,
 * AIFF or compressed audio file, aimed at the chunk headers that chunksOf walks or at its first
 * 160 bytes. Each edit is a case of a switch whose number, like every other choice, is drawn from
 * the caller's std::mt19937, so the same engine state and input give the same output.
 */
#include "Mutations.h"

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <utility>
#include <vector>

namespace velmora::test
{

namespace
{

// Returns a value in the closed range [low, high], so low must not exceed high. A fresh
// distribution each call means the draw depends only on the engine's state.
int pick (std::mt19937& random, int low, int high)
{
    return std::uniform_int_distribution<int> (low, high) (random);
}

// The array must not be empty: the index runs from 0 to size - 1, for example 0 to 5 for tagNames.
// The result is a reference into the array, so it lives as long as the array does.
template <typename Array>
const auto& pickFrom (std::mt19937& random, const Array& values)
{
    return values[(size_t) pick (random, 0, (int) std::size (values) - 1)];
}

// A count of zero or less gives an empty string; repeat ("<a>", 3) gives "<a><a><a>".
std::string repeat (const std::string& piece, int times)
{
    std::string out;
    for (int i = 0; i < times; ++i)
        out += piece;
    return out;
}

//==============================================================================
// Spans of "<...>" in the text, found the simple way: the mutator does not
// need to agree with a parser, only to aim near the structure.
std::vector<std::pair<size_t, size_t>> tagSpans (const std::string& text)
{
    std::vector<std::pair<size_t, size_t>> spans;
    // Each span is half-open, from '<' to one past the next '>'. The search resumes one past each
    // '<', so a '<' inside an earlier span starts a span of its own: "<a<b>" gives (0,5) and
    // (2,5).
    for (size_t start = text.find ('<'); start != std::string::npos; start = text.find ('<', start + 1))
    {
        const auto end = text.find ('>', start);
        // A '<' with no '>' after it ends the scan, so no span runs off the end of the text.
        if (end == std::string::npos)
            break;
        spans.emplace_back (start, end + 1);
    }
    return spans;
}

const char* const oddValues[] = {
    "nan", "-inf", "1e39", "-1e400", "", "0x7f", "99999999999999999999", "&a;", "&#0;", "&#x110000;",
    "&lt;&amp;&gt;", "&#xD800;", "\xff\xfe", "\xc0\xaf", "\xed\xa0\x80", "\xf4\x90\x80\x80", "a\"b", "a'b", "<", "]]>",
};

const char* const declarations[] = {
    "<!DOCTYPE VelmoraState>",
    "<!DOCTYPE VelmoraState [<!ENTITY a \"x\">]>",
    "<!DOCTYPE VelmoraState [<!ENTITY a \"&a;\">]>",
    "<!DOCTYPE VelmoraState [<!ENTITY a SYSTEM \"/dev/zero\">]>",
    "<!DOCTYPE VelmoraState [<!ENTITY % p \"<!ENTITY a 'x'>\"> %p;]>",
    "<!DOCTYPE VelmoraState SYSTEM \"http://localhost/x.dtd\">",
    "<!DOCTYPE VelmoraState [<!ATTLIST PARAM value CDATA \"5\">]>",
};

const char* const insertions[] = {
    "<!-- c -->", "<![CDATA[<x>]]>", "<?pi x?>", "\0", "<", ">", "\"", "'", "&", "\xff", "\xc3", "]]>", "<a/>", "</a>",
    "<?p?>x", "<?pi x?>text<?pi?>", "<?xml-stylesheet href=\"a\"?> y",
};

// Attributes the framework would decode as a block of the size the text states.
const char* const encodedAttributes[] = {
    " base64:x=\"-1.A\"", " base64:value=\"1500000000.AAAA\"", " base64:trackName=\"8.AAAAAAAAAAA\"",
    " base64:name=\"3.QUJD\"", " base64:=\"1.A\"", " xmlns:base64=\"u\"",
};

// Characters XML cannot carry, raw or as references, and references padded
// beyond what the framework reads.
const char* const badCharacters[] = {
    "\x01", "\x04", "\x1b", "\x1f", "&#4;", "&#x1b;", "&#xFFFE;", "&#xffff;", "&#55296;", "\xef\xbf\xbe",
    "\xef\xbf\xbf", "\xed\xa0\x80", "\xed\xbf\xbf", "&#00000000000115;", "&#x00000000000073;",
    "&#000000000004;", "&#x0000000000000000000041;", "&#0000000000000000000000000000000065;",
};

const char* const tagNames[] = { "VelmoraState", "PARAM", "StageLayout", "Instrument", "a", "velmorastate" };

std::string mutateXmlOnce (std::string text, std::mt19937& random)
{
    // The spans are found once, before the edit, so every case must use offsets that are still
    // valid in the text it is changing.
    const auto spans = tagSpans (text);
    const auto anySpan = [&] { return spans[(size_t) pick (random, 0, (int) spans.size() - 1)]; };
    // The range includes text.size(), so inserting or cutting at the very end is possible.
    const auto position = [&] { return (size_t) pick (random, 0, (int) text.size()); };

    // Every case but 7 indexes spans, so a text with no tags can only be cut short. Draw 13 has no
    // case of its own and falls to the byte flip.
    switch (spans.empty() ? 7 : pick (random, 0, 13))
    {
        case 0: // an element twice
        {
            const auto [start, end] = anySpan();
            // The copy goes straight after the original tag, so the element appears twice in a
            // row.
            text.insert (end, text.substr (start, end - start));
            break;
        }
        case 1: // an element's tag gone
        {
            const auto [start, end] = anySpan();
            text.erase (start, end - start);
            break;
        }
        case 2: // an attribute twice
        {
            const auto [start, end] = anySpan();
            // For <P v="1">, the space is at 2 and the closing quote at 7, so ` v="1"` is inserted
            // at 8, giving <P v="1" v="1">. A tag with no space before its end is left alone.
            const auto space = text.find (' ', start);
            const auto quote = space < end ? text.find ('"', text.find ('"', space) + 1) : std::string::npos;
            if (quote != std::string::npos && quote < end)
                text.insert (quote + 1, text.substr (space, quote + 1 - space));
            break;
        }
        case 3: // an odd attribute value
        {
            const auto [start, end] = anySpan();
            const auto open = text.find ('"', start);
            const auto close = open < end ? text.find ('"', open + 1) : std::string::npos;
            if (close != std::string::npos && close < end)
                text.replace (open + 1, close - open - 1, pick (random, 0, 20) == 0 ? std::string (200000, 'n')
                                                                                     : std::string (pickFrom (random, oddValues)));
            break;
        }
        case 4: // a declaration in front of the root
        {
            // The text is placed before the first "<V", normally the root element, or at the very
            // start when there is none.
            const auto root = text.find ("<V");
            text.insert (root == std::string::npos ? 0 : root, pickFrom (random, declarations));
            break;
        }
        case 5: // deep nesting, closed or not
        {
            const int levels[] = { 10, 62, 63, 64, 65, 300, 20000 };
            const auto depth = pickFrom (random, levels);
            const auto [start, end] = anySpan();
            // A coin flip decides whether the closing tags follow, so half of these edits leave
            // the document unbalanced.
            text.insert (end, repeat ("<a>", depth) + (pick (random, 0, 1) == 0 ? repeat ("</a>", depth) : std::string()));
            break;
        }
        case 6: // many copies of one element
        {
            const int counts[] = { 31, 32, 33, 1000, 5000 };
            const auto [start, end] = anySpan();
            text.insert (end, repeat (text.substr (start, end - start), pickFrom (random, counts)));
            break;
        }
        case 7: // cut short
            text.resize (position());
            break;
        case 8: // a stray character or fragment
        {
            const std::string piece = pickFrom (random, insertions);
            // Converted to std::string, the "\0" entry is empty, so the empty check substitutes a
            // one-byte string that holds an actual NUL.
            text.insert (position(), piece.empty() ? std::string (1, '\0') : piece);
            break;
        }
        case 9: // two tags swapped
        {
            auto a = anySpan(), b = anySpan();
            // Ordering the pair puts a before b, and only spans that do not overlap are swapped.
            if (a.first > b.first)
                std::swap (a, b);
            if (a.second <= b.first)
            {
                const auto first = text.substr (a.first, a.second - a.first);
                const auto second = text.substr (b.first, b.second - b.first);
                // b is replaced first, because changing a first would shift every offset after it
                // when the two tags differ in length.
                text.replace (b.first, second.size(), first);
                text.replace (a.first, first.size(), second);
            }
            break;
        }
        case 10: // a tag renamed
        {
            const auto [start, end] = anySpan();
            // A closing tag's name starts after its '/'. The name ends at the first space, '/' or
            // '>', and it is only replaced when that end lies within the span.
            const auto nameStart = start + (text[start + 1] == '/' ? 2 : 1);
            const auto nameEnd = text.find_first_of (" />", nameStart);
            if (nameEnd != std::string::npos && nameEnd <= end)
                text.replace (nameStart, nameEnd - nameStart, pickFrom (random, tagNames));
            break;
        }
        case 11: // an attribute with a prefixed name
        {
            const auto [start, end] = anySpan();
            const auto nameEnd = text.find_first_of (" />", start + 1);
            // Only opening tags get the attribute: closing tags, processing instructions and
            // declarations are skipped. It is inserted right after the element name.
            if (text[start + 1] != '/' && text[start + 1] != '?' && text[start + 1] != '!' && nameEnd < end)
                text.insert (nameEnd, pickFrom (random, encodedAttributes));
            break;
        }
        case 12: // a character XML cannot carry, or a padded reference, inside an attribute value
        {
            const auto [start, end] = anySpan();
            const auto open = text.find ('"', start);
            // npos is never below end, so a tag without a quote is left alone. The character goes
            // in at the start of the first value.
            if (open < end)
                text.insert (open + 1, pickFrom (random, badCharacters));
            break;
        }
        default: // a byte flipped
            // The modulo maps position() == size back to 0, keeping the index in range. One of the
            // eight bits is flipped.
            if (! text.empty())
                text[position() % text.size()] ^= (char) (1 << pick (random, 0, 7));
            break;
    }
    return text;
}

//==============================================================================
// Chunks of a RIFF or AIFF file: where each header starts and how long its
// body claims to be.
struct Chunk
{
    // Offset of the chunk's four-byte id. The size field follows at header + 4.
    size_t header;
    std::uint32_t size;
};

// Reads the four bytes at..at+3, which the caller keeps inside the file. Little-endian bytes 10 00
// 00 00 give 16; big-endian 00 00 00 10 give 16 too.
std::uint32_t readSize (const std::string& file, size_t at, bool bigEndian)
{
    std::uint32_t value = 0;
    for (int i = 0; i < 4; ++i)
    {
        const auto byte = (std::uint32_t) (std::uint8_t) file[at + (size_t) (bigEndian ? i : 3 - i)];
        value = (value << 8) | byte;
    }
    return value;
}

// Writes the low `bytes` bytes of value and drops any that would fall past the end of the file.
// For 0x1234 in two bytes, big-endian gives 12 34 and little-endian gives 34 12.
void writeField (std::string& file, size_t at, std::uint32_t value, int bytes, bool bigEndian)
{
    for (int i = 0; i < bytes && at + (size_t) i < file.size(); ++i)
    {
        const auto shift = 8 * (bigEndian ? bytes - 1 - i : i);
        file[at + (size_t) i] = (char) ((value >> shift) & 0xff);
    }
}

std::vector<Chunk> chunksOf (const std::string& file, bool bigEndian)
{
    std::vector<Chunk> chunks;
    // Chunks start at 12, after the container's id, size and form type. Each step skips the
    // eight-byte header, the body and a pad byte when the size is odd: a size of 5 at 12 leads to
    // the next header at 26.
    for (size_t at = 12; at + 8 <= file.size();)
    {
        const auto size = readSize (file, at + 4, bigEndian);
        chunks.push_back ({ at, size });
        at += 8 + (size_t) size + (size & 1);
    }
    return chunks;
}

const std::uint32_t interestingSizes[] = { 0, 1, 2, 3, 7, 8, 12, 16, 17, 18, 22, 23, 24, 28, 40, 0x7fffffff, 0x80000000u, 0xfffffff0u, 0xffffffffu };
const std::uint32_t interestingShorts[] = { 0, 1, 2, 3, 8, 12, 16, 24, 31, 32, 33, 48, 64, 0x7fff, 0xfffe, 0xffff };
const std::uint32_t interestingRates[] = { 0, 1, 8000, 44100, 48000, 192000, 0x7fffffff, 0xffffffffu };

std::string mutateAudioOnce (std::string file, AudioContainer container, std::mt19937& random, const std::string& otherStream)
{
    // Files under 16 bytes come back unchanged.
    if (file.size() < 16)
        return file;
    const auto bigEndian = container == AudioContainer::aiff;
    // A chunked file in which no chunk header fits also gets an empty list, and so the compressed
    // edits.
    const auto chunks = container == AudioContainer::compressed ? std::vector<Chunk>() : chunksOf (file, bigEndian);

    // Compressed streams keep what decides their layout in the first bytes.
    const auto headerEnd = std::min (file.size(), (size_t) 160);
    const auto anyByte = [&] { return (size_t) pick (random, 0, (int) file.size() - 1); };
    const auto headerByte = [&] { return (size_t) pick (random, 0, (int) headerEnd - 1); };

    // The edits that fit the container: chunk edits where there are chunks,
    // chained streams where there are none.
    static const int compressedEdits[] = { 0, 1, 2, 3, 9 };
    static const int chunkedEdits[] = { 0, 1, 2, 3, 4, 5, 6, 7, 8, 10 };
    switch (chunks.empty() ? pickFrom (random, compressedEdits) : pickFrom (random, chunkedEdits))
    {
        case 0: // cut short
            // The cut can land anywhere from empty to the whole file.
            file.resize ((size_t) pick (random, 0, (int) file.size()));
            break;
        case 1: // a header byte changed
            file[headerByte()] = (char) pick (random, 0, 255);
            break;
        case 2: // a header field set to a boundary value
            writeField (file, headerByte(), pickFrom (random, interestingShorts), pick (random, 1, 4), bigEndian);
            break;
        case 3: // a sample byte changed anywhere, or a float sample made huge
            if (pick (random, 0, 3) == 0)
                writeField (file, anyByte() & ~(size_t) 3, 0x7e967699u /* 1e38f */, 4, bigEndian);
            else
                file[anyByte()] ^= (char) (1 << pick (random, 0, 7));
            break;
        case 4: // a chunk's size field
        {
            const auto& chunk = pickFrom (random, chunks);
            // The size is either a boundary value or the current one moved by -2 to +2. Unsigned
            // arithmetic wraps a size of 0 moved by -2 to 0xfffffffe.
            writeField (file, chunk.header + 4, pick (random, 0, 1) == 0 ? pickFrom (random, interestingSizes)
                                                                          : chunk.size + (std::uint32_t) pick (random, -2, 2),
                        4, bigEndian);
            break;
        }
        case 5: // a format field: channels, rate, bits, format tag
        {
            // Only the first "fmt " or "COMM" chunk is changed.
            const auto format = std::find_if (chunks.begin(), chunks.end(), [&] (const Chunk& c)
            {
                const auto id = file.substr (c.header, 4);
                return id == "fmt " || id == "COMM";
            });
            if (format == chunks.end())
                break;
            const auto body = format->header + 8;
            const auto field = pick (random, 0, 3);
            if (container == AudioContainer::riff)
            {
                // In a WAVE fmt body, the channel count is at 2, the sample rate (four bytes) at
                // 4, bits per sample at 14 and the format tag at 0. The tag gets a small value
                // from 0 to 4.
                const size_t offsets[] = { 2, 4, 14, 0 };
                const int widths[] = { 2, 4, 2, 2 };
                const auto value = field == 1 ? pickFrom (random, interestingRates) : pickFrom (random, interestingShorts);
                writeField (file, body + offsets[field], field == 3 ? (std::uint32_t) pick (random, 0, 4) : value, widths[field], false);
            }
            else
            {
                // The AIFF fields get the same choice of values, written big-endian at 0, 2, 6 and
                // 8.
                const size_t offsets[] = { 0, 2, 6, 8 };
                const int widths[] = { 2, 4, 2, 2 };
                const auto value = field == 1 ? pickFrom (random, interestingRates) : pickFrom (random, interestingShorts);
                writeField (file, body + offsets[field], value, widths[field], true);
            }
            break;
        }
        case 6: // a chunk removed
        {
            const auto& chunk = pickFrom (random, chunks);
            // The header, body and pad byte are removed, clipped to the end of the file when the
            // size field claims more than is there.
            file.erase (chunk.header, std::min (file.size() - chunk.header, 8 + (size_t) chunk.size + (chunk.size & 1)));
            break;
        }
        case 7: // a chunk twice
        {
            const auto& chunk = pickFrom (random, chunks);
            // The copy leaves out the pad byte and goes in front of the original chunk.
            const auto length = std::min (file.size() - chunk.header, 8 + (size_t) chunk.size);
            file.insert (chunk.header, file.substr (chunk.header, length));
            break;
        }
        case 8: // the container's own size field
            // Offset 4 holds the size of the whole RIFF or FORM container.
            writeField (file, 4, pickFrom (random, interestingSizes), 4, bigEndian);
            break;
        case 9: // another stream chained before or after this one
            // With the default empty otherStream, this leaves the file as it is.
            file = pick (random, 0, 1) == 0 ? file + otherStream : otherStream + file;
            break;
        default: // the data cut short inside its chunk, its size as written or a streaming writer's placeholder
        {
            // For chunked files, only a draw of 10 reaches this case.
            const auto data = std::find_if (chunks.begin(), chunks.end(), [&] (const Chunk& c)
            {
                const auto id = file.substr (c.header, 4);
                return id == "data" || id == "SSND";
            });
            // A data chunk with no body byte after its header is left alone.
            if (data == chunks.end() || data->header + 8 >= file.size())
                break;
            if (pick (random, 0, 1) == 0)
                writeField (file, data->header + 4, 0xffffffffu, 4, bigEndian);
            // The cut lands between the start of the data body and the end of the file, so the
            // headers before it stay intact.
            file.resize ((size_t) pick (random, (int) data->header + 8, (int) file.size()));
            break;
        }
    }
    return file;
}

} // namespace

std::string mutateXml (const std::string& document, std::mt19937& random)
{
    auto text = document;
    // Each pass works on the result of the one before, so edits compound; the string is moved in
    // and out rather than copied.
    for (int edits = pick (random, 1, 4); edits > 0; --edits)
        text = mutateXmlOnce (std::move (text), random);
    return text;
}

std::string mutateAudioFile (const std::string& file, AudioContainer container, std::mt19937& random,
                             const std::string& otherStream)
{
    auto out = file;
    // Each of the one to three passes takes the file produced by the one before.
    for (int edits = pick (random, 1, 3); edits > 0; --edits)
        out = mutateAudioOnce (std::move (out), container, random, otherStream);
    return out;
}

} // namespace velmora::test
