#pragma once

#include <cstddef>

namespace velmora
{

// What XML from a host or a file may be before the framework's parser sees it.
// Our own states nest three deep and carry a dozen attributes on one element
// at most; the limits leave plenty of room above that.
constexpr int kMaxXmlElementDepth = 64;
constexpr int kMaxXmlAttributes = 256;
constexpr std::size_t kMaxXmlBytes = 4u << 20;

// Whether XML text may be handed to the framework's parser: well-formed UTF-8
// XML, at most kMaxXmlBytes long, without a document type declaration (so no
// entities but the predefined and numeric ones), without an attribute twice
// on one element, nested at most kMaxXmlElementDepth deep and with at most
// kMaxXmlAttributes attributes on any element. Text after a zero byte is not
// looked at, as the framework's parser never sees it.
bool isSafeXmlText (const char* text, std::size_t size);

} // namespace velmora
