#pragma once

#include <cstddef>

namespace velmora
{

// What XML from a host or a file may be. Our own states hold about seventy
// elements, nest three deep and carry a dozen attributes on one element at
// most; the limits leave plenty of room above that.
constexpr int kMaxXmlElementDepth = 64;
constexpr int kMaxXmlElements = 16384;
constexpr int kMaxXmlAttributes = 256;
constexpr std::size_t kMaxXmlBytes = 4u << 20;

// Receives the elements of a document in order. Names and values are UTF-8
// as the parser decoded them (references resolved, only characters XML 1.0
// allows); text, comments and processing instructions are not reported.
class XmlElementHandler
{
public:
    virtual ~XmlElementHandler() = default;

    // attributes: name, value, name, value, ..., then null. Returning false
    // refuses the whole document at once.
    virtual bool startElement (const char* name, const char* const* attributes) = 0;
    virtual void endElement() = 0;
};

// Parses XML from a host or a file with expat, which is made for untrusted
// input, and reports its elements to the handler. Returns false, at the first
// fault, for text that is not well-formed UTF-8 XML, is longer than
// kMaxXmlBytes, has a document type declaration (so no entities but the
// predefined and numeric ones), an attribute twice on one element, more than
// kMaxXmlElements elements, elements nested deeper than kMaxXmlElementDepth
// or with more than kMaxXmlAttributes attributes, or that the handler
// refuses. Text after a zero byte is not looked at.
bool parseUntrustedXml (const char* text, std::size_t size, XmlElementHandler& handler);

} // namespace velmora
