#include "UntrustedXml.h"

#include <expat.h>

#include <algorithm>
#include <memory>

namespace velmora
{

namespace
{
// Expat checks well-formedness, the encoding, character references and
// duplicate attributes itself and parses without recursion; the handlers add
// the bounds, refuse declarations (entities are the classic way to make a
// small text expand) and stop at the first fault, so that a text of a million
// small elements costs no more than the first few thousand.
struct Parse
{
    XML_Parser parser = nullptr;
    XmlElementHandler* handler = nullptr;
    int depth = 0;
    int elements = 0;
    bool refused = false;

    void refuse()
    {
        if (! refused)
            XML_StopParser (parser, XML_FALSE);
        refused = true;
    }
};

Parse& parseOf (void* userData)
{
    return *static_cast<Parse*> (userData);
}

void XMLCALL onStartElement (void* userData, const XML_Char* name, const XML_Char** attributes)
{
    auto& parse = parseOf (userData);
    if (parse.refused)
        return;

    int count = 0;
    for (auto** a = attributes; *a != nullptr; a += 2)
        ++count;

    if (++parse.depth > kMaxXmlElementDepth || ++parse.elements > kMaxXmlElements || count > kMaxXmlAttributes
        || ! parse.handler->startElement (name, attributes))
        parse.refuse();
}

void XMLCALL onEndElement (void* userData, const XML_Char*)
{
    auto& parse = parseOf (userData);
    if (parse.refused)
        return;

    --parse.depth;
    parse.handler->endElement();
}

void XMLCALL onDoctype (void* userData, const XML_Char*, const XML_Char*, const XML_Char*, int)
{
    parseOf (userData).refuse();
}

void XMLCALL onEntityDeclaration (void* userData, const XML_Char*, int, const XML_Char*, int,
                                  const XML_Char*, const XML_Char*, const XML_Char*, const XML_Char*)
{
    parseOf (userData).refuse();
}

struct ParserDeleter
{
    void operator() (XML_ParserStruct* parser) const { XML_ParserFree (parser); }
};
} // namespace

bool parseUntrustedXml (const char* text, std::size_t size, XmlElementHandler& handler)
{
    if (text == nullptr)
        return false;

    // A state written by the framework ends in a zero byte; some hosts count it in.
    size = (std::size_t) (std::find (text, text + std::min (size, kMaxXmlBytes + 1), '\0') - text);
    if (size == 0 || size > kMaxXmlBytes)
        return false;

    // Read as UTF-8 whatever the declaration says: that is what we write.
    const std::unique_ptr<XML_ParserStruct, ParserDeleter> parser (XML_ParserCreate ("UTF-8"));
    if (parser == nullptr)
        return false;

    Parse parse;
    parse.parser = parser.get();
    parse.handler = &handler;
    XML_SetUserData (parser.get(), &parse);
    XML_SetElementHandler (parser.get(), onStartElement, onEndElement);
    XML_SetStartDoctypeDeclHandler (parser.get(), onDoctype);
    XML_SetEntityDeclHandler (parser.get(), onEntityDeclaration);
    XML_SetParamEntityParsing (parser.get(), XML_PARAM_ENTITY_PARSING_NEVER);

    const auto status = XML_Parse (parser.get(), text, (int) size, XML_TRUE);
    return status == XML_STATUS_OK && ! parse.refused;
}

} // namespace velmora
