// The channel settings rules that need no window: colour ranges by device, whole-character name cuts, the
// device's OSD coordinates both ways, the time label's formats, the recorders' light levels, label clamping
// and the slider's click-to-jump value.
#include <QDateTime>

#include <gtest/gtest.h>

#include "channelsettings/KXChannelSettingRules.h"

using namespace KXChannelSettingRules;

// Checks the pure calculations behind the channel settings dialog, mostly as tables of inputs and
// expected results. Each test calls the rule functions directly and shares no state with the
// others, so they can run in any order. The inputs sit on the edges where a result changes: the
// limits of a range, a character across a byte limit, a division that leaves a remainder, or a
// size of zero.
TEST(ChannelSettingRules, ColourMaximumFollowsTheDevice)
{
    struct Case
    {
        const char *why;
        int vendor, deviceType, chroma, expected;
    };
    // Columns are vendor, device type, Chroma and result. Vendor 1 wins over the device type: type
    // 4 gives 63 there but 255 under vendor 0. Only for type 1 does Chroma decide: 1 gives 255, 0
    // gives 63 and 40 gives 100.
    const Case cases[] = {
        {"any device of vendor type 1", 1, 4, 1, 63},
        {"device type 0", 0, 0, 7, 63},
        {"type 1 whose Chroma reads 1", 0, 1, 1, 255},
        {"type 1 whose Chroma reads 0", 0, 1, 0, 63},
        {"type 1 whose Chroma reads 40", 0, 1, 40, 100},
        {"recorder type 3", 0, 3, 9, 255},
        {"camera type 4", 0, 4, 9, 255},
        {"type 6", 0, 6, 9, 255},
        {"type 2 keeps the form's range", 0, 2, 9, 99},
        {"type 5 keeps the form's range", 0, 5, 9, 99},
        {"type 7 keeps the form's range", 0, 7, 9, 99},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.why);
        // The form's own range is passed as 99, a value no other rule yields, so a result of 99
        // proves that it came back unchanged.
        EXPECT_EQ(colourMaximum(c.vendor, c.deviceType, c.chroma, 99), c.expected);
    }
}

TEST(ChannelSettingRules, NamesAreCutAtTheLastWholeCharacter)
{
    const QString euro = QString::fromUtf8("\xE2\x82\xAC");     // three bytes
    const QString face = QString::fromUtf8("\xF0\x9F\x98\x80"); // four bytes
    struct Case
    {
        const char *why;
        QString text;
        int maxBytes;
        QByteArray expected;
    };
    // After 37 letters the three-byte character fills bytes 38 to 40, so a limit of 39 drops it
    // whole and leaves 37 bytes. After 36 letters it ends at byte 39 and stays. In the long case
    // 125 + 4 = 129 exceeds 127, leaving 125.
    const Case cases[] = {
        {"short enough stays whole", QStringLiteral("Gate"), 39, "Gate"},
        {"ASCII cut at the limit", QString(45, QLatin1Char('a')), 39, QByteArray(39, 'a')},
        {"three-byte character across the cut",
         QString(37, QLatin1Char('a')) + euro + QStringLiteral("bcdef"), 39, QByteArray(37, 'a')},
        {"three-byte character ending at the cut", QString(36, QLatin1Char('a')) + euro + QStringLiteral("b"),
         39, QByteArray(36, 'a') + euro.toUtf8()},
        {"four-byte character across the long cut", QString(125, QLatin1Char('a')) + face, 127,
         QByteArray(125, 'a')},
        {"exactly the limit", QString(127, QLatin1Char('x')), 127, QByteArray(127, 'x')},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.why);
        const QByteArray cut = cutUtf8(c.text, c.maxBytes);
        EXPECT_EQ(cut, c.expected);
        EXPECT_LE(cut.size(), c.maxBytes);
        // Decoding replaces a broken sequence with U+FFFD, so a cut inside a character would not
        // encode back to the same bytes.
        EXPECT_EQ(QString::fromUtf8(cut).toUtf8(), cut) << "no broken character";
    }
}

TEST(ChannelSettingRules, PositionsConvertWithTheDevicesLoss)
{
    const QSize picture(352, 288);
    // Device coordinates span 704 by 576. 101 * 352 / 704 = 50.5 becomes 50 and 57 * 288 / 576 =
    // 28.5 becomes 28; the way back gives 100 and 56, not the odd values that came in.
    EXPECT_EQ(toPicture(QPoint(101, 57), picture), QPoint(50, 28));
    EXPECT_EQ(toDevice(QPoint(50, 28), picture), QPoint(100, 56));
    EXPECT_EQ(toPicture(QPoint(704, 576), picture), QPoint(352, 288));
    EXPECT_EQ(toDevice(QPoint(0, 0), picture), QPoint(0, 0));
    EXPECT_EQ(toPicture(QPoint(703, 575), QSize(100, 100)), QPoint(99, 99)) << "truncated toward zero";
    EXPECT_EQ(toDevice(QPoint(5, 5), QSize(0, 0)), QPoint(0, 0)) << "an unsized picture";
}

TEST(ChannelSettingRules, TimeLabelFormats)
{
    // Month and day differ, and the hour is past noon, so swapped fields or a missing 12-hour
    // conversion would show.
    const QDateTime t(QDate(2026, 3, 4), QTime(15, 6, 7));
    struct Case
    {
        int date, time;
        const char *expected;
    };
    const Case cases[] = {
        {0, 0, "03-04-2026 15:06:07"},    {1, 0, "2026-03-04 15:06:07"},    {2, 0, "04-03-2026 15:06:07"},
        {0, 1, "03-04-2026 03:06:07 PM"}, {1, 1, "2026-03-04 03:06:07 PM"}, {2, 1, "04-03-2026 03:06:07 PM"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(t.toString(timeLabelPattern(c.date, c.time)), QLatin1String(c.expected));
    // An index outside 0 to 2 for the date or 0 to 1 for the time gives an empty pattern.
    for (auto [date, time] : {std::pair{3, 0}, {-1, 0}, {0, 2}, {0, -1}})
        EXPECT_TRUE(timeLabelPattern(date, time).isEmpty()) << date << "/" << time;
}

TEST(ChannelSettingRules, RecorderLightLevels)
{
    // Both sides of each boundary: up to 33 is row 0, 34 to 66 row 1, 67 to 100 row 2, and values
    // above 100 fall back to row 0.
    const std::pair<int, int> indices[] = {{0, 0},  {33, 0},  {34, 1},  {66, 1},
                                           {67, 2}, {100, 2}, {101, 0}, {255, 0}};
    for (auto [value, index] : indices)
        EXPECT_EQ(lightLevelIndex(value), index) << value;
    EXPECT_EQ(lightLevelValue(0), 40);
    EXPECT_EQ(lightLevelValue(1), 70);
    EXPECT_EQ(lightLevelValue(2), 90);
    EXPECT_EQ(lightLevelValue(-1), 10) << "no current item";
}

TEST(ChannelSettingRules, LabelsClampIntoTheWidget)
{
    const QSize widget(352, 288), label(40, 20);
    EXPECT_EQ(clampLabel(QPoint(-5, -9), widget, label), QPoint(0, 0));
    // The furthest position that keeps the label inside is 352 - 40 = 312 and 288 - 20 = 268.
    EXPECT_EQ(clampLabel(QPoint(400, 300), widget, label), QPoint(312, 268));
    EXPECT_EQ(clampLabel(QPoint(10, 10), widget, label), QPoint(10, 10));
    // The upper bound is 30 - 40 = -10 and 10 - 20 = -10, and it wins over the lower bound of 0.
    EXPECT_EQ(clampLabel(QPoint(5, 5), QSize(30, 10), label), QPoint(-10, -10))
        << "a label larger than the widget";
}

TEST(ChannelSettingRules, ClickToJumpValue)
{
    // 255 * 100 / 200 = 127.5 is cut to 127, and below 10 * 199 / 200 = 9.95 to 9. A width of 0
    // gives 0 instead of a division by zero.
    EXPECT_EQ(jumpValue(0, 255, 100, 200), 127);
    EXPECT_EQ(jumpValue(0, 100, 0, 200), 0);
    EXPECT_EQ(jumpValue(0, 10, 199, 200), 9);
    EXPECT_EQ(jumpValue(0, 10, 5, 0), 0);
}
