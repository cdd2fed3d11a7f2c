// XML to JSON: the mapping rules event readers rely on, and malformed input refused without a throw.
#include "event/xml2json.h"

#include <gtest/gtest.h>

namespace {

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
        {"entities translated", "<a>&lt;x&gt; &amp;</a>", R"({"a":"<x> &"})"},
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

TEST(Xml2Json, RefusesMalformedXml)
{
    const char *const cases[] = {"", "<a>", "<a></b>", "text", "<a x=1/>", "<a><![CDATA[x</a>"};
    for (const char *xml : cases) {
        SCOPED_TRACE(xml);
        std::string json = "untouched";
        EXPECT_FALSE(kxonvif::xml2json(xml, json));
        EXPECT_EQ(json, "untouched");
    }
}

} // namespace
