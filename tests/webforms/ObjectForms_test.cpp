// The object left or taken, crossing count and meter forms, and the alarm forms of the first two, against
// devsim: rules drawn on the picture, settings and linkage edits reach the store, and the rules and channels
// the operator leaves alone go back as the device holds them.
#include <gtest/gtest.h>

#include <QtEndian>

#include "FormFixture.h"

using namespace kxtest;

namespace {

constexpr int kChannels = 2;
constexpr int kEntry = kChannels - 1;
constexpr int kRules = 32;

// Online, the three streams and ability 16 (analytics); the whole-status report gives both channels the
// object (bit 2) and counting (bit 5) analytics.
std::vector<std::string> analyticsDevice()
{
    std::vector<std::string> extra;
    for (int ch = 0; ch < kChannels; ++ch)
        extra.insert(extra.end(), {"--channel-caps", std::to_string(ch) + ":2:0:0x10007:0"});
    QByteArray status(2220, 0);
    for (int ch = 0; ch < kChannels; ++ch)
        status[768 + ch] = char(0x24);
    extra.insert(extra.end(),
                 {"--status-answer", "610=" + status.toHex().toStdString(), "--devinfo", "169=02"});
    return extra;
}

int corner(const QByteArray &element, int at)
{
    return qFromLittleEndian<qint16>(reinterpret_cast<const uchar *>(element.constData() + at));
}

void putCorner(QByteArray &element, int at, int v)
{
    qToLittleEndian<qint16>(qint16(v), reinterpret_cast<uchar *>(element.data() + at));
}

/** The four corners of the rule at offset are the canvas points from and to in the 704 x 576 frame. */
void expectCorners(const QByteArray &element, int at, const QPoint &from, const QPoint &to)
{
    EXPECT_NEAR(corner(element, at), from.x() * 704.0 / 300, 3);
    EXPECT_NEAR(corner(element, at + 2), from.y() * 576.0 / 250, 3);
    EXPECT_NEAR(corner(element, at + 4), to.x() * 704.0 / 300, 3);
    EXPECT_NEAR(corner(element, at + 6), to.y() * 576.0 / 250, 3);
}

/** The rules of an element as a form's save writes them back: what the page answers for each. */
QByteArray answeredRules(QByteArray element, int offset, bool perMember)
{
    for (int k = 0; k < kRules; ++k) {
        const int at = offset + 8 * k;
        const bool unused = !perMember && corner(element, at) < 0;
        for (int m = 0; m < 4; ++m) {
            const int v = corner(element, at + 2 * m);
            putCorner(element, at + 2 * m, unused ? 0 : (perMember ? qMax(v, 0) : v));
        }
    }
    return element;
}

} // namespace

class ObjectForms : public FormFixture
{
protected:
    QString get(int number, int channel, const QString &key)
    {
        return store({QStringLiteral("get"), QString::number(number), QString::number(channel), key});
    }
    void put(int number, int channel, const QString &key, const QString &value)
    {
        ASSERT_EQ(
            store({QStringLiteral("set"), QString::number(number), QString::number(channel), key, value}),
            QString())
            << number << " " << key.toStdString();
    }
    /** Opens the form once the device's analytics channels are known (its whole-status report). */
    void openAnalytics(const QString &pageId, const QString &prefix)
    {
        ASSERT_NO_FATAL_FAILURE(openForm(pageId));
        if (shown(prefix + QStringLiteral("_none")) == QStringLiteral("hidden"))
            return;
        ASSERT_TRUE(
            waitJs(QStringLiteral("!!gDevice.devState[%1] && gDevice.devState[%1].PageIntelligentChn === 36")
                       .arg(kEntry)));
        ASSERT_NO_FATAL_FAILURE(openForm(pageId));
        ASSERT_EQ(shown(prefix + QStringLiteral("_none")), QStringLiteral("hidden")) << "no channel offered";
    }
};

// The chosen rule takes the rectangle dragged on the picture and is switched on; its event code goes into
// its two bits. Every other byte goes back as the page answered it.
TEST_F(ObjectForms, ObjectRuleDrawnOnThePictureReachesItsRectangle)
{
    constexpr int kRule = 2;
    constexpr int kRects = 40;
    seed({568}, kChannels);
    ASSERT_NO_FATAL_FAILURE(
        put(568, kEntry, QStringLiteral("RuleRectEnable"), QStringLiteral("[0,0,0,0,0,0,0,0]")));
    ASSERT_NO_FATAL_FAILURE(put(568, kEntry, QStringLiteral("NewRuleType"), QStringLiteral("0")));
    ASSERT_NO_FATAL_FAILURE(givenDevice(kChannels, analyticsDevice()));
    const QList<QByteArray> before = elementsOf(568);
    ASSERT_EQ(before.size(), kChannels);

    ASSERT_NO_FATAL_FAILURE(openAnalytics(QStringLiteral("GoodsLost_Legacy"), QStringLiteral("ObjectRule")));
    ASSERT_NO_FATAL_FAILURE(selectChannel(QStringLiteral("ObjectRule"), kEntry));
    ASSERT_NO_FATAL_FAILURE(edit(QStringLiteral("ObjectRule_rule"), QString::number(kRule)));
    EXPECT_EQ(shown(QStringLiteral("ObjectRule_RuleOn")), QStringLiteral("0"));
    ASSERT_NO_FATAL_FAILURE(edit(QStringLiteral("ObjectRule_RuleEvent"), QStringLiteral("2")));
    ASSERT_NO_FATAL_FAILURE(dragOnOverlay(QPoint(60, 50), QPoint(160, 130)));
    EXPECT_EQ(shown(QStringLiteral("ObjectRule_RuleOn")), QStringLiteral("1"))
        << "a rule drawn is switched on";
    EXPECT_EQ(save(QStringLiteral("ObjectRule")), text(QStringLiteral("IDS_SAVE_SUCCESS")));

    const QList<QByteArray> after = elementsOf(568);
    ASSERT_EQ(after.size(), kChannels);
    const QByteArray &e = after[kEntry];
    const int at = kRects + 8 * kRule;
    expectCorners(e, at, QPoint(60, 50), QPoint(160, 130));
    EXPECT_EQ(e.mid(32, 8).toHex(), QByteArray("0000010000000000"));
    EXPECT_EQ(int(quint8(e[28])), 2 << (2 * kRule));

    for (int ch = 0; ch < kChannels; ++ch) {
        QByteArray want = answeredRules(before[ch], kRects, true);
        if (ch == kEntry) {
            want.replace(at, 8, e.mid(at, 8));
            want[28] = e[28];
            want[32 + kRule] = 1;
        }
        EXPECT_EQ(after[ch].toHex(), want.toHex()) << "channel " << ch;
    }
}

// The chosen line takes the stroke dragged on the picture, start to end; lines not in use go back as zeros.
TEST_F(ObjectForms, CountingLineDrawnOnThePictureReachesItsLine)
{
    constexpr int kRule = 1;
    constexpr int kLines = 32;
    seed({707}, kChannels);
    ASSERT_NO_FATAL_FAILURE(givenDevice(kChannels, analyticsDevice()));
    const QList<QByteArray> before = elementsOf(707);
    ASSERT_EQ(before.size(), kChannels);

    ASSERT_NO_FATAL_FAILURE(
        openAnalytics(QStringLiteral("People_Cross_Counting"), QStringLiteral("CountRule")));
    ASSERT_NO_FATAL_FAILURE(selectChannel(QStringLiteral("CountRule"), kEntry));
    ASSERT_NO_FATAL_FAILURE(edit(QStringLiteral("CountRule_rule"), QString::number(kRule)));
    ASSERT_NO_FATAL_FAILURE(edit(QStringLiteral("CountRule_RuleTypeAdd"), QStringLiteral("1")));
    ASSERT_NO_FATAL_FAILURE(dragOnOverlay(QPoint(250, 40), QPoint(40, 200)));
    EXPECT_EQ(save(QStringLiteral("CountRule")), text(QStringLiteral("IDS_SAVE_SUCCESS")));

    const QList<QByteArray> after = elementsOf(707);
    ASSERT_EQ(after.size(), kChannels);
    const QByteArray &e = after[kEntry];
    const int at = kLines + 8 * kRule;
    expectCorners(e, at, QPoint(250, 40), QPoint(40, 200));
    EXPECT_EQ(int(e[28]), 1);
    for (int ch = 0; ch < kChannels; ++ch) {
        QByteArray want = answeredRules(before[ch], kLines, false);
        if (ch == kEntry) {
            want.replace(at, 8, e.mid(at, 8));
            want[28] = 1;
        }
        EXPECT_EQ(after[ch].toHex(), want.toHex()) << "channel " << ch;
    }
}

// Each field shows the store's value of the selected channel and saves the edit into it.
TEST_F(ObjectForms, FieldsShowAndSaveTheirPage)
{
    const FieldEdit cases[] = {
        {"GoodsLost_Legacy", "ObjectRule", 568, "Sensitive", "0", "3"},
        {"GoodsLost_Legacy", "ObjectRule", 568, "DetonateTime", "8", "2"},
        {"GoodsLost_Legacy", "ObjectRule", 568, "ChnSwitch", "2", "0"},
        {"People_Cross_Counting", "CountRule", 707, "RuleType", "0", "1"},
        {"People_Cross_Counting", "CountRule", 707, "RuleScene", "1", "0"},
        {"Alarm_SOD", "ObjectAlarm", 568, "AlarmOutTime", "3", "0"},
        {"Alarm_SOD", "ObjectAlarm", 568, "BuzzerMooTime", "0", "4"},
        {"Alarm_SOD", "ObjectAlarm", 568, "sendToFTP", "1", "0"},
        {"Alarm_CC", "CountAlarm", 707, "RecordDelayTime", "1", "3"},
        {"Alarm_CC", "CountAlarm", 707, "PushSwitch", "0", "1"},
        {"Meter_Recognition", "Meter", 724, "width", "120", "300"},
        {"Meter_Recognition", "Meter", 724, "valuescale", "-4", "25"},
        {"Meter_Recognition", "Meter", 724, "Enable", "0", "1"},
    };
    seed({568, 707, 724}, kChannels);
    for (const FieldEdit &c : cases)
        ASSERT_NO_FATAL_FAILURE(
            put(c.number, kEntry, QString::fromLatin1(c.key), QString::fromLatin1(c.start)));
    ASSERT_NO_FATAL_FAILURE(givenDevice(kChannels, analyticsDevice()));

    for (const FieldEdit &c : cases) {
        SCOPED_TRACE(std::string(c.pageId) + " " + c.key);
        const QList<QByteArray> before = elementsOf(c.number);
        ASSERT_NO_FATAL_FAILURE(openAnalytics(QString::fromLatin1(c.pageId), QString::fromLatin1(c.prefix)));
        ASSERT_NO_FATAL_FAILURE(saveFieldEdit(c, kEntry));
        const QList<QByteArray> after = elementsOf(c.number);
        ASSERT_EQ(after.size(), before.size());
        QByteArray want = before[0];
        if (c.number != 724)
            want = answeredRules(want, c.number == 568 ? 40 : 32, c.number == 568);
        EXPECT_EQ(after[0].toHex(), want.toHex()) << "another channel changed";
    }
}

// Two alarm outputs: their rows drive them and the rows of the two the device lacks do not show; a channel
// box records that channel alone.
TEST_F(ObjectForms, AlarmFormsDriveOutputsAndRecordedChannels)
{
    seed({568, 707}, kChannels);
    for (int number : {568, 707}) {
        ASSERT_NO_FATAL_FAILURE(
            put(number, kEntry, QStringLiteral("AlarmOutManager"), QStringLiteral("[0,0,1,1]")));
        ASSERT_NO_FATAL_FAILURE(
            put(number, kEntry, QStringLiteral("RecordChannel"), QStringLiteral("4294967293")));
    }
    ASSERT_NO_FATAL_FAILURE(givenDevice(kChannels, analyticsDevice()));
    const struct
    {
        const char *pageId;
        const char *prefix;
        int number;
    } forms[] = {{"Alarm_SOD", "ObjectAlarm", 568}, {"Alarm_CC", "CountAlarm", 707}};
    for (const auto &f : forms) {
        SCOPED_TRACE(f.pageId);
        const QString p = QString::fromLatin1(f.prefix);
        ASSERT_NO_FATAL_FAILURE(openAnalytics(QString::fromLatin1(f.pageId), p));
        ASSERT_NO_FATAL_FAILURE(selectChannel(p, kEntry));
        EXPECT_EQ(shown(p + QStringLiteral("_AlarmOutManager_2")), QStringLiteral("hidden"));
        EXPECT_EQ(shown(p + QStringLiteral("_RecordBox_1")), QStringLiteral("0"));
        EXPECT_EQ(shown(p + QStringLiteral("_RecordBox_2")), QStringLiteral("hidden")) << "two channels";
        ASSERT_NO_FATAL_FAILURE(edit(p + QStringLiteral("_AlarmOutManager_1"), QStringLiteral("1")));
        ASSERT_NO_FATAL_FAILURE(edit(p + QStringLiteral("_RecordBox_1"), QStringLiteral("1")));
        EXPECT_EQ(save(p), text(QStringLiteral("IDS_SAVE_SUCCESS")));
        EXPECT_EQ(get(f.number, kEntry, QStringLiteral("AlarmOutManager")), QStringLiteral("[0,1,1,1]"));
        EXPECT_EQ(get(f.number, kEntry, QStringLiteral("RecordChannel")), QStringLiteral("4294967295"));
        // A box changed after a save counts too.
        ASSERT_NO_FATAL_FAILURE(edit(p + QStringLiteral("_RecordBox_0"), QStringLiteral("0")));
        EXPECT_EQ(save(p), text(QStringLiteral("IDS_SAVE_SUCCESS")));
        EXPECT_EQ(get(f.number, kEntry, QStringLiteral("RecordChannel")), QStringLiteral("4294967294"));
    }
}

// The meter's region dragged on the picture becomes its four edges.
TEST_F(ObjectForms, MeterRegionDrawnOnThePicture)
{
    seed({724}, kChannels);
    ASSERT_NO_FATAL_FAILURE(givenDevice(kChannels, analyticsDevice()));
    ASSERT_NO_FATAL_FAILURE(openForm(QStringLiteral("Meter_Recognition")));
    ASSERT_NO_FATAL_FAILURE(selectChannel(QStringLiteral("Meter"), kEntry));
    ASSERT_NO_FATAL_FAILURE(dragOnOverlay(QPoint(150, 125), QPoint(75, 25)));
    EXPECT_EQ(save(QStringLiteral("Meter")), text(QStringLiteral("IDS_SAVE_SUCCESS")));
    EXPECT_NEAR(get(724, kEntry, QStringLiteral("left")).toInt(), 176, 3);
    EXPECT_NEAR(get(724, kEntry, QStringLiteral("top")).toInt(), 58, 3);
    EXPECT_NEAR(get(724, kEntry, QStringLiteral("width")).toInt(), 176, 3);
    EXPECT_NEAR(get(724, kEntry, QStringLiteral("height")).toInt(), 230, 3);
}

// Every text of the forms is one the language file knows, and reads on the white skin.
TEST_F(ObjectForms, FormsOpenWithTheirTextsKnown)
{
    seed({568, 707, 724}, kChannels);
    ASSERT_NO_FATAL_FAILURE(givenDevice(kChannels, analyticsDevice()));
    const struct
    {
        const char *pageId;
        const char *prefix;
    } forms[] = {{"GoodsLost_Legacy", "ObjectRule"},
                 {"People_Cross_Counting", "CountRule"},
                 {"Alarm_SOD", "ObjectAlarm"},
                 {"Alarm_CC", "CountAlarm"},
                 {"Meter_Recognition", "Meter"}};
    for (const auto &f : forms) {
        SCOPED_TRACE(f.pageId);
        ASSERT_NO_FATAL_FAILURE(openAnalytics(QString::fromLatin1(f.pageId), QString::fromLatin1(f.prefix)));
        EXPECT_EQ(unknownTexts(), QString());
        int checked = 0;
        EXPECT_EQ(illegibleTexts(&checked), QStringList());
        EXPECT_GE(checked, 5);
    }
}
