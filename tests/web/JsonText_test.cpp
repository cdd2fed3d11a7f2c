// The check that lets the bridge put a page's answer into its message as text: whatever it accepts must
// parse as one object or array, and whatever it refuses goes to the page as a string.
#include <QJsonDocument>

#include <gtest/gtest.h>

#include <string>

#include "web/KXJsonText.h"

namespace {

// One text and the verdict expected for it. The verdict covers the container as a whole, so
// well-formed scalars such as 12 or a quoted string are expected as false.
struct Case
{
    const char *text;
    bool container;
};

class JsonText : public ::testing::TestWithParam<Case>
{
};

TEST_P(JsonText, AcceptsExactlyOneWellFormedContainer)
{
    const std::string text = GetParam().text;
    KXJsonText where;
    const bool accepted = kxJsonContainer(text.data(), text.size(), where);
    EXPECT_EQ(accepted, GetParam().container);
    // The offsets in where are read only after an acceptance; a refused text has no part to
    // splice.
    if (!accepted)
        return;
    // What the bridge splices parses to the same value as the whole text.
    QJsonParseError error{};
    // The end offset is exclusive, so the length handed to substr is end minus begin.
    const QByteArray inner = QByteArray::fromStdString(text.substr(where.begin, where.end - where.begin));
    const QJsonDocument document = QJsonDocument::fromJson(inner, &error);
    EXPECT_EQ(error.error, QJsonParseError::NoError) << text;
    EXPECT_EQ(document, QJsonDocument::fromJson(QByteArray::fromStdString(text)));
}

// The last cases close a container and go on, or close it with the wrong bracket, which a check
// that only counts brackets would let through.
INSTANTIATE_TEST_SUITE_P(
    Texts, JsonText,
    ::testing::Values(Case{"{}", true}, Case{"[]", true}, Case{" \n[1, -2.5e+3, 0, true, false, null]\n", true},
                      Case{R"({"a":{"b":[[],{}]},"c":"x\"\\\/\b\f\n\r\t\u00e9"})", true},
                      Case{"[\"\xc3\xa9\"]", true}, Case{"err", false}, Case{"no_right", false},
                      Case{"\"text\"", false}, Case{"12", false}, Case{"", false}, Case{"{", false},
                      Case{"[1,]", false}, Case{"{\"a\":1,}", false}, Case{"{\"a\" 1}", false},
                      Case{"{1:2}", false}, Case{"[01]", false}, Case{"[1.]", false}, Case{"[.5]", false},
                      Case{"[1e]", false}, Case{"[\"\\x\"]", false}, Case{"[\"\\u12\"]", false},
                      Case{"[\"a\nb\"]", false}, Case{"[\"open]", false}, Case{"[tru]", false},
                      Case{"[1] [2]", false}, Case{"[1]x", false}, Case{"[1}", false}, Case{"{\"a\":1]", false},
                      Case{"// c\n[]", false}));

TEST(JsonTextDepth, NestingBeyondTheBoundIsRefusedWithoutRecursion)
{
    // Depth 512 is the last one accepted and 513 the first refused. At 200000 a parser that calls
    // itself once per bracket could exhaust the stack.
    for (const size_t depth : {size_t(512), size_t(513), size_t(200000)}) {
        const std::string text = std::string(depth, '[') + std::string(depth, ']');
        KXJsonText where;
        EXPECT_EQ(kxJsonContainer(text.data(), text.size(), where), depth <= 512) << depth;
    }
}

TEST(JsonTextAscii, AsciiIsToldSoTheBridgeCanWidenByteByByte)
{
    KXJsonText where;
    // The raw string keeps the escape as six ASCII characters, so the text is ASCII although its
    // value is not.
    const std::string plain = R"({"a":"\u00e9"})";
    ASSERT_TRUE(kxJsonContainer(plain.data(), plain.size(), where));
    EXPECT_TRUE(where.ascii);
    // Here the same letter is the two bytes C3 A9. Widened one by one they would become two
    // characters, so the flag must turn false, also in a result object that held true before.
    const std::string wide = "{\"a\":\"\xc3\xa9\"}";
    ASSERT_TRUE(kxJsonContainer(wide.data(), wide.size(), where));
    EXPECT_FALSE(where.ascii);
}

} // namespace
