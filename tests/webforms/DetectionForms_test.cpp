// The motion and PIR forms against devsim: the channel's stored area is drawn over its picture, a drag on
// the picture reaches the store as grid bits (or as a rectangle where the device keeps rectangles), and an
// edited sensitivity as its code; nothing else of the page changes.
#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include "FormFixture.h"

using namespace kxtest;

namespace {

constexpr int kChannels = 3;
constexpr int kLastChannel = kChannels - 1;

} // namespace

class DetectionForms : public FormFixture
{
protected:
    QJsonArray area(int number)
    {
        return QJsonDocument::fromJson(get(number, kLastChannel, QStringLiteral("BlockRegion")).toUtf8())
            .array();
    }
    // Online channels with motion detection (ability bit 7), two alarm outputs.
    void givenCameras()
    {
        std::vector<std::string> extra{"--devinfo", "169=02"};
        for (int ch = 0; ch < kChannels; ++ch)
            extra.insert(extra.end(), {"--channel-caps", std::to_string(ch) + ":2:0:0x8CF:0"});
        givenDevice(kChannels, extra);
    }
};

// A 4 x 4 grid with one cell marked: the drag from the first cell over two rows and three columns marks six
// cells; a sensitivity is shown as 8 less its code.
TEST_F(DetectionForms, DraggedCellsAndSensitivityReachTheStore)
{
    struct Case
    {
        const char *pageId;
        const char *prefix;
        int number;
        int overlay;
        int cellsBefore, cellsAfter; // byte 0 of the area
        const char *code, *shownAs, *edited;
    };
    // The second motion form finds what the first saved: its drag starts on a marked cell and clears.
    const Case cases[] = {{"alarm_motion", "Motion", 516, 6, 0x80, 0xF7, "0", "8", "5"},
                          {"alarm_mv", "Motion", 516, 6, 0xF7, 0x80, "5", "3", "2"},
                          {"alarm_pir", "Pir", 723, 16, 0x80, 0xF7, "0", "8", "5"}};
    seed({516, 723}, kChannels);
    QJsonArray cells;
    for (int i = 0; i < 200; ++i)
        cells.append(i == 0 ? 0x80 : 0); // one cell marked: the second row's last
    for (int number : {516, 723}) {
        ASSERT_NO_FATAL_FAILURE(put(number, kLastChannel, QStringLiteral("BlockRegion"),
                                    QString::fromUtf8(QJsonDocument(cells).toJson(QJsonDocument::Compact))));
        ASSERT_NO_FATAL_FAILURE(put(number, kLastChannel, QStringLiteral("MbRow"), QStringLiteral("4")));
        ASSERT_NO_FATAL_FAILURE(put(number, kLastChannel, QStringLiteral("MbCol"), QStringLiteral("4")));
        ASSERT_NO_FATAL_FAILURE(
            put(number, kLastChannel, QStringLiteral("Sensitivity"), QStringLiteral("0")));
    }
    ASSERT_NO_FATAL_FAILURE(givenCameras());

    for (const Case &c : cases) {
        SCOPED_TRACE(c.pageId);
        const QString prefix = QString::fromLatin1(c.prefix);
        const QList<QJsonObject> before = decodedAll(c.number, kChannels);

        ASSERT_NO_FATAL_FAILURE(openForm(QString::fromLatin1(c.pageId)));
        ASSERT_NO_FATAL_FAILURE(selectChannel(prefix, kLastChannel));
        EXPECT_EQ(unknownTexts(), QString());
        int checked = 0;
        EXPECT_EQ(illegibleTexts(&checked), QStringList());
        EXPECT_GE(checked, 10);
        EXPECT_EQ(shown(prefix + "_Sensitivity"), QString::fromLatin1(c.code));
        EXPECT_EQ(js(QStringLiteral("$id('%1_Sensitivity').options[$id('%1_Sensitivity').selectedIndex].text")
                         .arg(prefix))
                      .toString(),
                  QString::fromLatin1(c.shownAs));
        // The stored grid is what the overlay draws.
        ASSERT_TRUE(
            waitJs(QStringLiteral("(function () { var d = JSON.parse(GetVideoParam(%1) || 'null');"
                                  " return !!d && d.rows === 4 && d.cols === 4 && d.cells[0] === %2; })()")
                       .arg(c.overlay)
                       .arg(c.cellsBefore)))
            << js(QStringLiteral("GetVideoParam(%1)").arg(c.overlay)).toString().toStdString();
        ASSERT_NO_FATAL_FAILURE(dragOnOverlay(QPoint(10, 10), QPoint(160, 70)));
        ASSERT_NO_FATAL_FAILURE(edit(prefix + "_Sensitivity", QString::fromLatin1(c.edited)));
        EXPECT_EQ(save(prefix), text(QStringLiteral("IDS_SAVE_SUCCESS")));

        const QJsonArray after = area(c.number);
        ASSERT_EQ(after.size(), 200);
        EXPECT_EQ(after.at(0).toInt(), c.cellsAfter);
        EXPECT_EQ(after.at(1).toInt(), 0);
        EXPECT_EQ(get(c.number, kLastChannel, QStringLiteral("Sensitivity")), QString::fromLatin1(c.edited));
        const QList<QJsonObject> now = decodedAll(c.number, kChannels);
        for (int ch = 0; ch < kChannels; ++ch) {
            QJsonObject was = before[ch], is = now[ch];
            if (ch == kLastChannel) {
                for (const char *key : {"BlockRegion", "Sensitivity"}) {
                    was.remove(QLatin1String(key));
                    is.remove(QLatin1String(key));
                }
            }
            EXPECT_EQ(is, was) << "channel " << ch;
        }
    }
}

// A device that keeps rectangles: a drag becomes the first rectangle not in use, the cells' bytes past the
// rectangles stay, and the PIR line goes back as it came.
TEST_F(DetectionForms, DraggedRectangleTakesTheFirstFreeSlot)
{
    seed({723}, kChannels);
    QJsonArray bytes;
    for (int i = 0; i < 200; ++i)
        bytes.append(i < 40 ? 0 : (i * 7) & 255);
    bytes[0] = 1; // rectangle 0 in use, at (0, 0) size 0 x 0
    ASSERT_NO_FATAL_FAILURE(put(723, kLastChannel, QStringLiteral("BlockRegion"),
                                QString::fromUtf8(QJsonDocument(bytes).toJson(QJsonDocument::Compact))));
    ASSERT_NO_FATAL_FAILURE(put(723, kLastChannel, QStringLiteral("MbRow"), QStringLiteral("200")));
    const QString line = get(723, kLastChannel, QStringLiteral("DetectArea"));
    ASSERT_NO_FATAL_FAILURE(givenCameras());

    ASSERT_NO_FATAL_FAILURE(openForm(QStringLiteral("alarm_pir")));
    ASSERT_NO_FATAL_FAILURE(selectChannel(QStringLiteral("Pir"), kLastChannel));
    ASSERT_TRUE(waitJs(QStringLiteral("(function () { var d = JSON.parse(GetVideoParam(16) || 'null');"
                                      " return !!d && d.max === 4 && d.line.length === 8; })()")));
    ASSERT_NO_FATAL_FAILURE(dragOnOverlay(QPoint(60, 50), QPoint(160, 130)));
    EXPECT_EQ(save(QStringLiteral("Pir")), text(QStringLiteral("IDS_SAVE_SUCCESS")));

    const QJsonArray after = area(723);
    ASSERT_EQ(after.size(), 200);
    EXPECT_EQ(after.at(0).toInt(), 1);
    EXPECT_EQ(after.at(1).toInt(), 1) << "rectangle 1 now in use";
    const auto word = [&after](int at) {
        return int(qint16(after.at(at).toInt() | after.at(at + 1).toInt() << 8));
    };
    EXPECT_NEAR(word(12), 60 * 704.0 / 300, 3);
    EXPECT_NEAR(word(14), 50 * 576.0 / 250, 3);
    EXPECT_NEAR(word(16), 100 * 704.0 / 300, 3);
    EXPECT_NEAR(word(18), 80 * 576.0 / 250, 3);
    for (int i = 40; i < 200; ++i)
        ASSERT_EQ(after.at(i).toInt(), (i * 7) & 255) << "byte " << i << " is no rectangle's";
    EXPECT_EQ(get(723, kLastChannel, QStringLiteral("DetectArea")), line);
}
