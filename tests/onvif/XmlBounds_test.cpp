// The depth and size scan that runs before any parser sees a peer's XML.
#include "XmlBounds.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using kxonvif::CXmlDepthScan;
using Verdict = CXmlDepthScan::Verdict;

// Writes all opening tags first and then as many closing ones, so nested(3) reaches exactly depth
// 3.
std::string nested(int depth)
{
    std::string text;
    for (int i = 0; i < depth; ++i)
        text += "<a x=\"1\">";
    for (int i = 0; i < depth; ++i)
        text += "</a>";
    return text;
}

} // namespace

TEST(XmlBounds, CountsOnlyRealElementNesting)
{
    struct Case
    {
        const char *why;
        std::string xml;
        Verdict verdict; // with a depth bound of 3
    } const cases[] = {
        {"three levels", "<?xml version=\"1.0\"?><a><b><c/></b></a>", Verdict::Within},
        {"four levels", "<a><b><c><d/></c></b></a>", Verdict::TooDeep},
        {"siblings do not add up", "<a><b/><b></b><b><c/></b><b/></a>", Verdict::Within},
        {"closed elements give their level back", nested(3) + nested(3) + nested(3), Verdict::Within},
        {"'>' and '/' inside quoted values", "<a t='x>y'><b u=\"/>\"><c v=\"a/\"/></b></a>", Verdict::Within},
        {"markup inside comments, CDATA and PIs",
         "<a><!-- <b><c><d> --><![CDATA[<b><c><d>]]><?pi <b><c><d>?></a>", Verdict::Within},
        {"comment and CDATA ends after extra dashes and brackets",
         "<a><!-- x ---><![CDATA[ ]]]><b><c/></b></a>", Verdict::Within},
        {"a declaration is no element", "<!DOCTYPE a><a><b><c/></b></a>", Verdict::Within},
        {"opened without end", "<a><b><c><d>", Verdict::TooDeep},
        {"a '<' inside a tag opens another element", "<a<b<c<d", Verdict::TooDeep},
        {"a quote in a name opens no value", "<a \"b='1'><c><d><e>", Verdict::TooDeep},
        {"a quote after '=' and blanks opens a value", "<a b = '<c><d>'><e><f/></e></a>", Verdict::Within},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.why);
        // The 1 MiB size bound is far above each case's length, so depth alone decides the
        // verdict.
        CXmlDepthScan whole(3, 1 << 20);
        EXPECT_EQ(whole.feed(c.xml.data(), c.xml.size()), c.verdict);
        // Byte by byte, every state crosses a piece boundary.
        CXmlDepthScan pieces(3, 1 << 20);
        // The results of the single feeds are ignored; verdict() after the last byte must equal
        // the one-call result.
        for (char ch : c.xml)
            pieces.feed(&ch, 1);
        EXPECT_EQ(pieces.verdict(), c.verdict);
    }
}

TEST(XmlBounds, RefusesAnythingPastTheSizeBoundAndKeepsItsVerdict)
{
    const std::string part(600, ' ');
    CXmlDepthScan scan(10, 1000);
    EXPECT_EQ(scan.feed(part.data(), part.size()), Verdict::Within);
    // Each piece of 600 bytes fits by itself, but the scan adds up what it is fed: 600 + 600 =
    // 1200 exceeds 1000.
    EXPECT_EQ(scan.feed(part.data(), part.size()), Verdict::TooLarge);
    // An empty feed adds nothing, yet the earlier refusal stands until reset() clears both the
    // count and the verdict.
    EXPECT_EQ(scan.feed("", 0), Verdict::TooLarge);
    scan.reset();
    EXPECT_EQ(scan.feed(part.data(), part.size()), Verdict::Within);
}

TEST(XmlBounds, TheDefaultsTakeOnvifMessagesAndRefuseADeepOne)
{
    // Data and size come from two separate temporaries. That works because both strings are equal,
    // 390 bytes each, and live until the whole expression ends.
    EXPECT_TRUE(kxonvif::xmlWithinBounds(nested(30).data(), nested(30).size()));
    std::string deep;
    // These 340000 unclosed tags make 1,020,000 bytes. The verdict has to be TooDeep, so the
    // default size bound must not answer first.
    for (int i = 0; i < 340000; ++i)
        deep += "<a>";
    CXmlDepthScan scan;
    EXPECT_EQ(scan.feed(deep.data(), deep.size()), Verdict::TooDeep);
}
