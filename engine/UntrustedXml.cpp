#include "UntrustedXml.h"

#include <expat.h>

#include <algorithm>
#include <memory>

namespace velmora
{

namespace
{
// Expat checks well-formedness, the encoding and duplicate attributes itself
// and parses without recursion; the handlers add what it allows but the
// framework's recursive parser cannot take: declarations (entity expansion
// there recurses without end) and deep or wide elements.
struct Screen
{
    XML_Parser parser = nullptr;
    int depth = 0;
    bool refused = false;

    void refuse()
    {
        refused = true;
        XML_StopParser (parser, XML_FALSE);
    }
};

Screen& screenOf (void* userData)
{
    return *static_cast<Screen*> (userData);
}

void XMLCALL onStartElement (void* userData, const XML_Char*, const XML_Char** attributes)
{
    auto& screen = screenOf (userData);
    int count = 0;
    for (auto** a = attributes; *a != nullptr; a += 2)
        ++count;

    if (++screen.depth > kMaxXmlElementDepth || count > kMaxXmlAttributes)
        screen.refuse();
}

void XMLCALL onEndElement (void* userData, const XML_Char*)
{
    --screenOf (userData).depth;
}

void XMLCALL onDoctype (void* userData, const XML_Char*, const XML_Char*, const XML_Char*, int)
{
    screenOf (userData).refuse();
}

void XMLCALL onEntityDeclaration (void* userData, const XML_Char*, int, const XML_Char*, int,
                                  const XML_Char*, const XML_Char*, const XML_Char*, const XML_Char*)
{
    screenOf (userData).refuse();
}

struct ParserDeleter
{
    void operator() (XML_ParserStruct* parser) const { XML_ParserFree (parser); }
};
} // namespace

bool isSafeXmlText (const char* text, std::size_t size)
{
    if (text == nullptr)
        return false;

    size = (std::size_t) (std::find (text, text + std::min (size, kMaxXmlBytes + 1), '\0') - text);
    if (size == 0 || size > kMaxXmlBytes)
        return false;

    // The framework reads the text as UTF-8 whatever the declaration says.
    const std::unique_ptr<XML_ParserStruct, ParserDeleter> parser (XML_ParserCreate ("UTF-8"));
    if (parser == nullptr)
        return false;

    Screen screen;
    screen.parser = parser.get();
    XML_SetUserData (parser.get(), &screen);
    XML_SetElementHandler (parser.get(), onStartElement, onEndElement);
    XML_SetStartDoctypeDeclHandler (parser.get(), onDoctype);
    XML_SetEntityDeclHandler (parser.get(), onEntityDeclaration);
    XML_SetParamEntityParsing (parser.get(), XML_PARAM_ENTITY_PARSING_NEVER);

    const auto status = XML_Parse (parser.get(), text, (int) size, XML_TRUE);
    return status == XML_STATUS_OK && ! screen.refused;
}

} // namespace velmora
