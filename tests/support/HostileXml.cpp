/*
 * Builds the list of hostile XML documents that state-loading tests feed to the parser, each
 * paired with a name and the outcome the test expects. Most are made by document, which wraps a
 * body in the product's root element after one ordinary parameter, so each case differs from a
 * plain state only in what it adds; the rest are written in full where the prolog or root itself
 * is the point. Limits such as kMaxXmlElementDepth and kMaxXmlBytes come from the parser header,
 * so cases at and just past each bound move with it.
 */
#include "HostileXml.h"

#include "engine/UntrustedXml.h"

namespace velmora::test
{

// Reserving the whole length first lets a million-fold repeat grow the string once.
static std::string repeat (const std::string& piece, int times)
{
    std::string out;
    out.reserve (piece.size() * (size_t) times);
    for (int i = 0; i < times; ++i)
        out += piece;
    return out;
}

static std::string document (const std::string& rootAttributes, const std::string& body)
{
    // rootAttributes goes straight after the root's name, so callers begin it with a space or pass
    // an empty string.
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<VelmoraState" + rootAttributes + ">"
         + "<PARAM id=\"wet\" value=\"0.9\"/>" + body + "</VelmoraState>";
}

// Root plus `levels - 1` nested elements: `levels` elements deep in all.
static std::string nestedDocument (int levels)
{
    // nestedDocument (3) gives the root holding two nested a elements, the PARAM beside the outer
    // one.
    return document ("", repeat ("<a>", levels - 1) + repeat ("</a>", levels - 1));
}

std::vector<HostileXmlCase> hostileXmlCases()
{
    using O = HostileOutcome;
    const auto laughs = [] {
        // Each entity l1 to l9 holds ten references to the one before, so l9 would expand to 10^9
        // copies of l0's three characters, about 3 GB, from a document under a kilobyte long.
        std::string dtd = "<!DOCTYPE VelmoraState [<!ENTITY l0 \"lol\">";
        for (int i = 1; i < 10; ++i)
            dtd += "<!ENTITY l" + std::to_string (i) + " \"" + repeat ("&l" + std::to_string (i - 1) + ";", 10) + "\">";
        // The root carries the expansion in its trackName attribute, with no ordinary parameter
        // before it.
        return dtd + "]><VelmoraState trackName=\"&l9;\"/>";
    }();

    // Cases at a bound sit beside ones just past it: depth kMaxXmlElementDepth against one more,
    // kMaxXmlAttributes + 1 root attributes, a comment of kMaxXmlBytes characters on top of the
    // wrapper. The cut-short case keeps the first 120 characters, ending partway through the
    // Instrument tag before any closing tag, and the element-bound case puts kMaxXmlElements rows
    // under the root, PARAM and StageLayout, three elements more than the bound.
    return {
        { "entity that expands into itself", "<!DOCTYPE VelmoraState [<!ENTITY a \"&Xa;\">]><VelmoraState trackName=\"&a;\"/>", O::refused },
        { "billion laughs", laughs, O::refused },
        { "external entity", "<!DOCTYPE VelmoraState [<!ENTITY e SYSTEM \"file:///etc/hostname\">]><VelmoraState trackName=\"&e;\"/>", O::refused },
        { "document type without entities", "<!DOCTYPE VelmoraState><VelmoraState trackName=\"x\"/>", O::refused },
        { "undeclared entity", document (" trackName=\"&a;\"", ""), O::refused },
        { "stray quote, then 100,000 levels", "<VelmoraState><a'>" + repeat ("<a>", 100000), O::refused },
        { "nesting one past the limit", nestedDocument (kMaxXmlElementDepth + 1), O::refused },
        { "attribute written twice", document ("", "<PARAM id=\"height\" value=\"5.0\" value=\"11.0\"/>"), O::refused },
        { "too many attributes", document (" " + [] { std::string a; for (int i = 0; i <= kMaxXmlAttributes; ++i) a += "a" + std::to_string (i) + "=\"1\" "; return a; }(), ""), O::refused },
        { "text cut short", document (" trackName=\"Cut\"", "<StageLayout><Instrument name=\"Vio").substr (0, 120), O::refused },
        { "invalid UTF-8", document (" trackName=\"\xff\xfe\xc3\"", ""), O::refused },
        { "overlong UTF-8", document (" trackName=\"\xc0\xaf\"", ""), O::refused },
        { "longer than any state we write", document ("", "<!--" + repeat ("x", (int) kMaxXmlBytes) + "-->"), O::refused },
        { "nesting at the limit", nestedDocument (kMaxXmlElementDepth), O::heldToLimits },
        { "1 MB name", document (" trackName=\"" + repeat ("n", kHostileNameLength) + "\"", ""), O::heldToLimits },
        { "4,000 layout rows",
          document ("", "<StageLayout selected=\"3999\">"
                            + repeat ("<Instrument id=\"r\" name=\"" + repeat ("w", 100) + "\" x=\"0.1\" depth=\"0.5\" family=\"0\"><Instrument/></Instrument>",
                                      kHostileLayoutRows)
                            + "</StageLayout><StageLayout/>"),
          O::heldToLimits },
        { "more elements than any state we write",
          document ("", "<StageLayout>" + repeat ("<Instrument id=\"r\" name=\"n\"/>", kMaxXmlElements) + "</StageLayout>"),
          O::refused },
        // About a million empty elements under 60 levels, just under 4 MiB:
        // the parser stops at the element bound instead of building them all.
        { "width under depth",
          document ("", repeat ("<a>", 59) + repeat ("<b/>", 1040000) + repeat ("</a>", 59)),
          O::refused },
        // The framework decodes "base64:" attributes into a block of the size
        // the text states: this one aborted the host, 1.5e9 allocated 1.4 GB.
        { "encoded attribute with a lying size", document (" base64:x=\"-1.A\"", ""), O::heldToLimits },
        { "encoded parameter value beside the plain one",
          document ("", "<PARAM id=\"depth\" value=\"0.5\" base64:value=\"1500000000.AAAA\"/>"), O::heldToLimits },
        // The framework's parser skips the instruction, sees text, rolls back
        // and skips it again, for ever.
        { "processing instruction, then text", document ("", "<?p?>x"), O::heldToLimits },
        { "processing instruction inside a row, then text",
          document ("", "<StageLayout><Instrument id=\"r\" name=\"n\"><?p x?>y</Instrument></StageLayout>"), O::heldToLimits },
        // One character to XML, another to the framework, which stops after 12 digits.
        { "zero-padded references", document (" trackName=\"&#00000000000115;&#x00000000000073;\"", ""), O::heldToLimits },
        { "reference to a control character", document (" trackName=\"a&#4;b\"", ""), O::refused },
        { "raw control character", document (" trackName=\"a\x1b" "b\"", ""), O::refused },
        { "U+FFFE", document (" trackName=\"a\xef\xbf\xbe" "b\"", ""), O::refused },
        { "encoded surrogate", document (" trackName=\"a\xed\xa0\x80" "b\"", ""), O::refused },
        { "what the product does not use",
          document (" snapGrid=\"" + repeat ("9", 5000) + "\" unknown=\"" + repeat ("u", 5000) + "\"",
                    "<PARAM id=\"depth\" value=\"0.5\" extra=\"1\"><Child a=\"" + repeat ("c", 5000) + "\"/></PARAM>"
                    "<StageLayout selected=\"0\" other=\"1\"><Instrument id=\"r\" name=\"n\" colour=\"" + repeat ("f", 5000)
                    + "\" note=\"" + repeat ("x", 5000) + "\"><Note/><Instrument/></Instrument><Other/></StageLayout>"),
          O::heldToLimits },
        // The framework writes such a document back only by reading a null
        // line ending: text, then an element, inside one element.
        { "text between elements", document ("", "!<StageLayout>x<Instrument id=\"r\" name=\"n\"/>y</StageLayout>"), O::heldToLimits },
        { "parameters off their range and steps",
          document ("", "<PARAM id=\"directivity\" value=\"1.4\"/><PARAM id=\"mode\" value=\"0.5\"/><PARAM id=\"x\" value=\"-7\"/>"),
          O::heldToLimits },
        { "one parameter twice, unknown children",
          document ("", "<PARAM id=\"wet\" value=\"0.1\"/><PARAM id=\"nope\" value=\"1\"/>" + repeat ("<Other/>", 1000)),
          O::heldToLimits },
    };
}

} // namespace velmora::test
