// XML to JSON by fixed rules, so event messages can be read with member paths such as
// "Envelope"."Body"."Notify": element names lose their prefix, attributes keep theirs behind "@", text
// is "#text" where it shares an element with attributes or other children, a repeated name becomes an
// array, an empty element without attributes is null. Every value is a string, an object, an array or
// null. The parse keeps its open elements on a stack of its own and refuses a nesting past its bound, so no
// input reaches the call stack of the thread that converts it.
#pragma once
#include <string>

#include "XmlBounds.h"

namespace kxonvif {

/** Converts text; false (json untouched) when the XML is malformed or nests more than maxDepth elements.
 *  Names are XML names (a quote or '<' in a name is malformed). Any thread; no state. */
bool xml2json(const std::string &text, std::string &json, unsigned maxDepth = kMaxXmlDepth);

} // namespace kxonvif
