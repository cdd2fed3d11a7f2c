// XML to JSON: the mapping rules event readers rely on, and malformed input refused without a throw.
#include "event/xml2json.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// The output is compared as an exact string, so spacing and member order count: text comes first,
// then attributes, then child elements. Plain text in an element without attributes or children
// collapses to a string, while CDATA keeps its "#text" member.
TEST(Xml2Json, MapsElementsAttributesAndText)
{
    struct Case
    {
        const char *why, *xml, *json;
    };
    const Case cases[] = {
        {"text then the attribute's member", "<a x=\"1\">t</a>", R"({"a":{"#text":"t","@x":"1"}})"},
        {"empty element without attributes", "<a/>", R"({"a":null})"},
        {"CDATA only", "<a><![CDATA[x<y]]></a>", R"({"a":{"#text":"x<y"}})"},
        {"element prefixes dropped, attribute prefixes kept",
         "<tt:M tt:x=\"1\" xmlns:tt=\"u\"><tt:D/></tt:M>", R"({"M":{"@tt:x":"1","@xmlns:tt":"u","D":null}})"},
        {"repeated name becomes an array in document order", "<a><b>1</b><c/><b>2</b><b>3</b></a>",
         R"({"a":{"b":["1","2","3"],"c":null}})"},
        {"arrays of several names side by side", "<a><b>1</b><c>x</c><d/><c>y</c><b>2</b><d/></a>",
         R"({"a":{"b":["1","2"],"c":["x","y"],"d":[null,null]}})"},
        {"entities translated", "<a>&lt;x&gt; &amp;</a>", R"({"a":"<x> &"})"},
        {"character references and an unknown entity", "<a b='&#65;&#x42;&apos;'>&#xE9;&nbsp;</a>",
         "{\"a\":{\"#text\":\"\xC3\xA9&nbsp;\",\"@b\":\"AB'\"}}"},
        {"text around a comment is two texts", "<a>x<!-- c -->y<b/></a>",
         R"({"a":{"#text":["x","y"],"b":null}})"},
        {"white space kept inside text, quotes of either kind", "<a b = 'x\"y' c=\"z\"> t </a>",
         R"({"a":{"#text":" t ","@b":"x\"y","@c":"z"}})"},
        {"whitespace between elements makes no node", "<a>\n  <b>1</b>\n</a>", R"({"a":{"b":"1"}})"},
        {"declaration and comment make no member", "<?xml version=\"1.0\"?><!-- c --><a>1</a>",
         R"({"a":"1"})"},
        {"pulled motion message",
         "<tt:Message UtcTime=\"2020-01-01T20:30:00Z\"><tt:Data><tt:SimpleItem Name=\"IsMotion\" "
         "Value=\"true\"/></tt:Data></tt:Message>",
         R"({"Message":{"@UtcTime":"2020-01-01T20:30:00Z","Data":{"SimpleItem":{"@Name":"IsMotion","@Value":"true"}}}})"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.why);
        std::string json;
        ASSERT_TRUE(kxonvif::xml2json(c.xml, json));
        EXPECT_EQ(json, c.json);
    }
}

// Besides broken markup this covers input that XML itself allows but the converter refuses, such
// as a DOCTYPE declaration.
TEST(Xml2Json, RefusesMalformedXml)
{
    const char *const cases[] = {"",
                                 "<a>",
                                 "<a></b>",
                                 "text",
                                 "<a x=1/>",
                                 "<a><![CDATA[x</a>",
                                 "<a \"b='1'></a>",
                                 "<a b\"='1'></a>",
                                 "<a\"b>x</a\"b>",
                                 "<a b='1'c='2'/>",
                                 "<a><b></a></b>",
                                 "<!DOCTYPE a><a/>",
                                 "<a/>text"};
    for (const char *xml : cases) {
        SCOPED_TRACE(xml);
        // The marker text shows that a refused conversion leaves the caller's string as it was,
        // even when the error comes late, as in "<a/>text".
        std::string json = "untouched";
        EXPECT_FALSE(kxonvif::xml2json(xml, json));
        EXPECT_EQ(json, "untouched");
    }
}

// An empty close string gives a nesting that is opened and never closed, which the deep cases
// below use.
std::string nested(const std::string &open, const std::string &close, int depth)
{
    std::string xml;
    for (int i = 0; i < depth; ++i)
        xml += open;
    for (int i = 0; i < depth; ++i)
        xml += close;
    return xml;
}

// The bound is kept by the parse itself: a whole document at the bound converts, one level more is refused,
// and so is a nesting without end in either form a peer has sent (run on a thread's stack, the old
// recursive parse overflowed it).
TEST(Xml2Json, BoundsTheNestingInsideTheParse)
{
    std::string json;
    // The third argument is the depth bound. Five levels pass at bound 5, and the innermost empty
    // element becomes null.
    ASSERT_TRUE(kxonvif::xml2json(nested("<a>", "</a>", 5), json, 5));
    EXPECT_EQ(json, R"({"a":{"a":{"a":{"a":{"a":null}}}}})");
    EXPECT_FALSE(kxonvif::xml2json(nested("<a>", "</a>", 6), json, 5));
    // Without a third argument the bound is kMaxXmlDepth; the two calls check the last accepted
    // depth and the first refused one.
    EXPECT_TRUE(kxonvif::xml2json(nested("<b x='1'>", "</b>", int(kxonvif::kMaxXmlDepth)), json));
    EXPECT_FALSE(kxonvif::xml2json(nested("<b x='1'>", "</b>", int(kxonvif::kMaxXmlDepth) + 1), json));
    // Each of the four outer levels also holds a <b/>, so the deepest one sits at level 5. A
    // second top-level element of five levels follows, and it passes only if closing an element
    // gives its level back.
    EXPECT_TRUE(kxonvif::xml2json(nested("<a><b/>", "</a>", 4) + nested("<a>", "</a>", 5), json, 5))
        << "siblings and later elements do not add up";

    struct Case
    {
        const char *why;
        std::string xml;
    };
    // The unclosed cases hold about 1 MB of tags and the closed one 340000 * 7 = 2,380,000 bytes.
    // The depth check has to stop the parse early, because recursion this deep could exhaust the
    // stack.
    const Case deep[] = {
        {"plain nesting", nested("<c>", "", 340000)},
        {"a quote in an attribute name first", "<a \"b='1'>" + nested("<c>", "", 340000)},
        {"closed, still too deep", nested("<c>", "</c>", 340000)},
    };
    for (const Case &c : deep) {
        SCOPED_TRACE(c.why);
        // Set again for each case, because the successful conversions above have left JSON in the
        // string.
        json = "untouched";
        EXPECT_FALSE(kxonvif::xml2json(c.xml, json));
        EXPECT_EQ(json, "untouched");
    }
}

} // namespace
