// The face and person detection forms and their alarm forms against devsim: the stored rules are drawn over
// the picture, a drag becomes an area in the first free pair of area entries, unused rules stay unused, and
// an edited value reaches the store; nothing else of the page changes.
#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include "FormFixture.h"

using namespace kxtest;

namespace {

constexpr int kChannels = 3;
constexpr int kLastChannel = kChannels - 1;
constexpr int kRules = 16;

QString compactText(const QJsonArray &array)
{
    return QString::fromUtf8(QJsonDocument(array).toJson(QJsonDocument::Compact));
}

// The whole-status answer: every channel offers face detection (page bit 4 of its analytics).
std::string wholeStatusHex()
{
    QByteArray status(2220, '\0');
    status[36] = 1;
    for (int ch = 0; ch < kChannels; ++ch)
        status[768 + ch] = 0x10;
    return status.toHex().toStdString();
}

} // namespace

class FaceForms : public FormFixture
{
protected:
    QJsonArray members(int number, const char *rules, const char *member)
    {
        return QJsonDocument::fromJson(
                   get(number, kLastChannel, QLatin1String(rules) + QLatin1Char('.') + QLatin1String(member))
                       .toUtf8())
            .array();
    }
    // Online channels with analytics (ability 16) and person detection (extended ability 18).
    void givenCameras()
    {
        std::vector<std::string> extra{"--status-answer", "610=" + wholeStatusHex()};
        for (int ch = 0; ch < kChannels; ++ch)
            extra.insert(extra.end(), {"--channel-caps", std::to_string(ch) + ":2:0:0x10007:0x40000"});
        givenDevice(kChannels, extra);
    }
    // The last channel: one area (entries 0 and 1), the other rules unused, the area rules applied.
    void givenRules(int number)
    {
        const int area[4][2] = {{100, 300}, {100, 300}, {300, 100}, {100, 300}}; // x1, y1, x2, y2 of 0 and 1
        const char *names[] = {"x1", "y1", "x2", "y2"};
        for (int m = 0; m < 4; ++m) {
            QJsonArray rects, lines;
            for (int k = 0; k < kRules; ++k) {
                rects.append(k < 2 ? area[m][k] : (m == 0 ? -1 : 7));
                lines.append(m == 0 ? -1 : 9);
            }
            ASSERT_NO_FATAL_FAILURE(
                put(number, kLastChannel, QStringLiteral("RuleRect.") + names[m], compactText(rects)));
            ASSERT_NO_FATAL_FAILURE(
                put(number, kLastChannel, QStringLiteral("RuleLine.") + names[m], compactText(lines)));
        }
        ASSERT_NO_FATAL_FAILURE(put(number, kLastChannel, QStringLiteral("RuleKind"), QStringLiteral("0")));
        ASSERT_NO_FATAL_FAILURE(put(number, kLastChannel, QStringLiteral("Sensitive"), QStringLiteral("0")));
    }
    // Opens the form on the last channel; its texts are all in the language file and readable.
    void openOnLastChannel(const char *pageId, const QString &prefix)
    {
        ASSERT_NO_FATAL_FAILURE(openForm(QString::fromLatin1(pageId)));
        ASSERT_NO_FATAL_FAILURE(selectChannel(prefix, kLastChannel));
        EXPECT_EQ(unknownTexts(), QString());
        int checked = 0;
        EXPECT_EQ(illegibleTexts(&checked), QStringList());
        EXPECT_GE(checked, 10);
    }
    void expectOnlyLastChannelChanged(int number, const QList<QJsonObject> &before, const QStringList &keys)
    {
        const QList<QJsonObject> now = decodedAll(number, kChannels);
        for (int ch = 0; ch < kChannels; ++ch) {
            QJsonObject was = before[ch], is = now[ch];
            if (ch == kLastChannel) {
                for (const QString &key : keys) {
                    was.remove(key);
                    is.remove(key);
                }
            }
            EXPECT_EQ(is, was) << number << " channel " << ch;
        }
    }
};

TEST_F(FaceForms, DraggedAreaAndSensitivityReachTheStore)
{
    struct Case
    {
        const char *pageId;
        const char *prefix;
        int number;
        int overlay;
    };
    const Case cases[] = {{"Face_Detection", "Face", 706, 13}, {"Human_Detection", "Human", 705, 12}};
    seed({705, 706}, kChannels);
    for (const Case &c : cases)
        ASSERT_NO_FATAL_FAILURE(givenRules(c.number));
    ASSERT_NO_FATAL_FAILURE(givenCameras());

    for (const Case &c : cases) {
        SCOPED_TRACE(c.pageId);
        const QString prefix = QString::fromLatin1(c.prefix);
        const QList<QJsonObject> before = decodedAll(c.number, kChannels);

        ASSERT_NO_FATAL_FAILURE(openOnLastChannel(c.pageId, prefix));
        EXPECT_EQ(js(QStringLiteral("$id('%1_Sensitive').options[$id('%1_Sensitive').selectedIndex].text")
                         .arg(prefix))
                      .toString(),
                  text(QStringLiteral("IDS_FLOOD_LOW")));
        // The stored area, its four corners from two entries, is what the overlay draws; no line is in use.
        ASSERT_TRUE(waitJs(QStringLiteral("(function () { var d = JSON.parse(GetVideoParam(%1) || 'null');"
                                          " return !!d && d.rule === 0 && d.areas.length === 1 &&"
                                          " d.areas[0][1].x === 300 && d.areas[0][1].y === 100 &&"
                                          " d.lines.length === 0; })()")
                               .arg(c.overlay)))
            << js(QStringLiteral("GetVideoParam(%1)").arg(c.overlay)).toString().toStdString();
        ASSERT_NO_FATAL_FAILURE(dragOnOverlay(QPoint(60, 50), QPoint(160, 130)));
        ASSERT_NO_FATAL_FAILURE(edit(prefix + "_Sensitive", QStringLiteral("2")));
        EXPECT_EQ(save(prefix), text(QStringLiteral("IDS_SAVE_SUCCESS")));

        EXPECT_EQ(get(c.number, kLastChannel, QStringLiteral("Sensitive")), QStringLiteral("2"));
        const QJsonArray x1 = members(c.number, "RuleRect", "x1");
        const QJsonArray y1 = members(c.number, "RuleRect", "y1");
        const QJsonArray x2 = members(c.number, "RuleRect", "x2");
        const QJsonArray y2 = members(c.number, "RuleRect", "y2");
        ASSERT_EQ(x1.size(), kRules);
        EXPECT_EQ(x1.at(0).toInt(), 100) << "the stored area stays";
        EXPECT_EQ(x2.at(1).toInt(), 100);
        // The drag from (60, 50) to (160, 130) of the 300 x 250 canvas, in the 704 x 576 frame: corners
        // top left and top right in entry 2, bottom right and bottom left in entry 3.
        const double left = 60 * 704.0 / 300, top = 50 * 576.0 / 250;
        const double right = 160 * 704.0 / 300, bottom = 130 * 576.0 / 250;
        EXPECT_NEAR(x1.at(2).toInt(), left, 3);
        EXPECT_NEAR(y1.at(2).toInt(), top, 3);
        EXPECT_NEAR(x2.at(2).toInt(), right, 3);
        EXPECT_NEAR(y2.at(2).toInt(), top, 3);
        EXPECT_NEAR(x1.at(3).toInt(), right, 3);
        EXPECT_NEAR(y1.at(3).toInt(), bottom, 3);
        EXPECT_NEAR(x2.at(3).toInt(), left, 3);
        EXPECT_NEAR(y2.at(3).toInt(), bottom, 3);
        for (int k = 4; k < kRules; ++k) {
            EXPECT_EQ(x1.at(k).toInt(), -1) << "rule " << k << " stays unused";
            EXPECT_EQ(y2.at(k).toInt(), 7) << "rule " << k;
        }
        EXPECT_EQ(members(c.number, "RuleLine", "x1").at(0).toInt(), -1);
        expectOnlyLastChannelChanged(c.number, before, {QStringLiteral("RuleRect"), QStringLiteral("Sensitive")});
    }
}

// The alarm forms edit the linkage of the same elements: a record time by its code, one of four outputs.
TEST_F(FaceForms, AlarmFormsSaveTheirLinkage)
{
    struct Case
    {
        const char *pageId;
        const char *prefix;
        int number;
    };
    const Case cases[] = {{"Alarm_FD", "AlarmFd", 706}, {"Alarm_PD", "AlarmPd", 705}};
    seed({705, 706}, kChannels);
    for (const Case &c : cases) {
        ASSERT_NO_FATAL_FAILURE(
            put(c.number, kLastChannel, QStringLiteral("RecordDelayTime"), QStringLiteral("1")));
        ASSERT_NO_FATAL_FAILURE(
            put(c.number, kLastChannel, QStringLiteral("AlarmOutManager"), QStringLiteral("[0,0,0,0]")));
    }
    ASSERT_NO_FATAL_FAILURE(givenCameras());

    for (const Case &c : cases) {
        SCOPED_TRACE(c.pageId);
        const QString prefix = QString::fromLatin1(c.prefix);
        const QList<QJsonObject> before = decodedAll(c.number, kChannels);
        ASSERT_NO_FATAL_FAILURE(openOnLastChannel(c.pageId, prefix));
        EXPECT_EQ(js(QStringLiteral("$id('%1_RecordDelayTime').options[$id('%1_RecordDelayTime').selectedIndex]"
                                    ".text")
                         .arg(prefix))
                      .toString(),
                  text(QStringLiteral("IDS_AIO_10S")));
        ASSERT_NO_FATAL_FAILURE(edit(prefix + "_RecordDelayTime", QStringLiteral("3")));
        ASSERT_NO_FATAL_FAILURE(edit(prefix + "_AlarmOutManager_2", QStringLiteral("1")));
        EXPECT_EQ(save(prefix), text(QStringLiteral("IDS_SAVE_SUCCESS")));
        EXPECT_EQ(get(c.number, kLastChannel, QStringLiteral("RecordDelayTime")), QStringLiteral("3"));
        EXPECT_EQ(get(c.number, kLastChannel, QStringLiteral("AlarmOutManager")),
                  QStringLiteral("[0,0,1,0]"));
        expectOnlyLastChannelChanged(c.number, before,
                                     {QStringLiteral("RecordDelayTime"), QStringLiteral("AlarmOutManager")});
    }
}

// The factory rules of the kind the channel looks for (several angles here) replace its rules and face
// filters, not its linkage; they reach the device with the save.
TEST_F(FaceForms, FactoryRulesOfTheChannelsFaceKind)
{
    seed({706}, kChannels);
    ASSERT_NO_FATAL_FAILURE(givenRules(706));
    ASSERT_NO_FATAL_FAILURE(put(706, kLastChannel, QStringLiteral("FaceType"), QStringLiteral("1")));
    ASSERT_NO_FATAL_FAILURE(put(706, kLastChannel, QStringLiteral("RecordDelayTime"), QStringLiteral("2")));
    ASSERT_NO_FATAL_FAILURE(givenCameras());
    const QList<QJsonObject> before = decodedAll(706, kChannels);

    ASSERT_NO_FATAL_FAILURE(openForm(QStringLiteral("Face_Detection")));
    ASSERT_NO_FATAL_FAILURE(selectChannel(QStringLiteral("Face"), kLastChannel));
    EXPECT_EQ(shown(QStringLiteral("Face_factory")), text(QStringLiteral("IDS_RULE_FACTORY")));
    js(QStringLiteral("$id('Face_factory').click()"));
    // The whole picture as the one area, drawn once the answer is in.
    ASSERT_TRUE(waitJs(QStringLiteral("(function () { var d = JSON.parse(GetVideoParam(13) || 'null');"
                                      " return !!d && d.areas.length === 1 && d.areas[0][1].x === 703; })()")))
        << js(QStringLiteral("GetVideoParam(13)")).toString().toStdString();
    EXPECT_EQ(shown(QStringLiteral("Face_MinPixel")), QStringLiteral("48"));
    EXPECT_EQ(get(706, kLastChannel, QStringLiteral("YawRange")),
              before[kLastChannel].value(QStringLiteral("YawRange")).toVariant().toString())
        << "nothing stored before the save";
    EXPECT_EQ(save(QStringLiteral("Face")), text(QStringLiteral("IDS_SAVE_SUCCESS")));

    EXPECT_EQ(get(706, kLastChannel, QStringLiteral("YawRange")), QStringLiteral("60"));
    EXPECT_EQ(get(706, kLastChannel, QStringLiteral("RecordDelayTime")), QStringLiteral("2"));
    const QJsonArray x1 = members(706, "RuleRect", "x1");
    const QJsonArray x2 = members(706, "RuleRect", "x2");
    EXPECT_EQ(x1.at(0).toInt(), 0);
    EXPECT_EQ(x2.at(0).toInt(), 703);
    EXPECT_EQ(x1.at(2).toInt(), -1) << "the factory's unused rules stay unused";
    expectOnlyLastChannelChanged(706, before,
                                 {QStringLiteral("RuleRect"), QStringLiteral("RuleLine"), QStringLiteral("RuleSwitch"),
                                  QStringLiteral("RuleScene"), QStringLiteral("RuleType"),
                                  QStringLiteral("RuleTypeAdd"), QStringLiteral("RollRange"),
                                  QStringLiteral("PitchRange"), QStringLiteral("YawRange"),
                                  QStringLiteral("BlurStage"), QStringLiteral("MinPixel")});
}
