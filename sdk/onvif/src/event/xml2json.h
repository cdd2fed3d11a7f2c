// XML to JSON by fixed rules, so event messages can be read with member paths such as
// "Envelope"."Body"."Notify": element names lose their prefix, attributes keep theirs behind "@", text
// is "#text" where it shares an element with attributes or other children, a repeated name becomes an
// array, an empty element without attributes is null. Every value is a string, an object, an array or
// null.
#pragma once
#include <string>

namespace kxonvif {

/** Converts text; false (json untouched) when the XML does not parse. Any thread; no state. */
bool xml2json(const std::string &text, std::string &json);

} // namespace kxonvif
