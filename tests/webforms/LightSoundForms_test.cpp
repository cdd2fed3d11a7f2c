// The deterrence light, its schedule and the sound detection forms against devsim: edits, ticks and areas
// drawn on the picture reach the store, and what a form does not show goes back as the device holds it.
#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>

#include "FormFixture.h"

using namespace kxtest;

namespace {

constexpr int kChannels = 2;
constexpr int kEntry = kChannels - 1;
// Channel abilities 26 (deterrence light) and 31 (sound detection).
constexpr const char *kAbilities = "0x84000000";

QString jsonArray(const QByteArray &bytes)
{
    QJsonArray a;
    for (char b : bytes)
        a.append(int(quint8(b)));
    return QString::fromUtf8(QJsonDocument(a).toJson(QJsonDocument::Compact));
}

} // namespace

class LightSoundForms : public FormFixture
{
protected:
    void givenCameras(std::vector<std::string> extra = {})
    {
        for (int ch = 0; ch < kChannels; ++ch)
            extra.insert(extra.end(), {"--channel-caps", std::to_string(ch) + ":2:0:" + kAbilities + ":0"});
        ASSERT_NO_FATAL_FAILURE(givenDevice(kChannels, extra));
    }
    /** The region bytes of the entry, as the store holds them. */
    QByteArray region(int channel) { return elementsOf(838).value(channel).mid(400, 200); }
};

// Ticks reach bit 0 of their slots, the day's first and last half hour; the device's other slot bits go,
// as every save writes a slot as 0 or 1.
TEST_F(LightSoundForms, ScheduleTicksReachTheirSlots)
{
    constexpr int kDay = 2;
    const int halfHours[] = {0, 47};
    seed({838}, kChannels);
    ASSERT_NO_FATAL_FAILURE(givenCameras());
    const QList<QByteArray> before = elementsOf(838);
    ASSERT_EQ(before.size(), kChannels);

    ASSERT_NO_FATAL_FAILURE(openForm(QStringLiteral("flood_light_schedule")));
    ASSERT_NO_FATAL_FAILURE(selectChannel(QStringLiteral("FloodPlan"), kEntry));
    for (int s : halfHours) {
        const bool on = quint8(before[kEntry][16 + 48 * kDay + s]) & 1;
        EXPECT_EQ(js(QStringLiteral("document.getElementById('FloodPlan_cell_%1_%2').className.indexOf('cfg_slot_on') >= 0")
                         .arg(kDay)
                         .arg(s))
                      .toBool(),
                  on)
            << "slot " << s;
        ASSERT_NO_FATAL_FAILURE(click(QStringLiteral("FloodPlan_cell_%1_%2").arg(kDay).arg(s)));
    }
    EXPECT_EQ(save(QStringLiteral("FloodPlan")), text(QStringLiteral("IDS_SAVE_SUCCESS")));

    const QList<QByteArray> after = elementsOf(838);
    ASSERT_EQ(after.size(), kChannels);
    for (int ch = 0; ch < kChannels; ++ch) {
        QByteArray want = before[ch];
        for (int i = 16; i < 16 + 7 * 48; ++i)
            want[i] = char(quint8(want[i]) & 1);
        if (ch == kEntry) {
            for (int s : halfHours)
                want[16 + 48 * kDay + s] = char(quint8(want[16 + 48 * kDay + s]) ^ 1);
        }
        EXPECT_EQ(after[ch].toHex(), want.toHex()) << "channel " << ch;
    }
}

// Each field of the two forms shows the store's value of the selected channel and saves the edit into it
// alone.
TEST_F(LightSoundForms, FieldFormsShowAndSaveTheirPage)
{
    const FieldEdit cases[] = {
        {"flood_light", "FloodLight", 838, "FloodLightSwitch", "0", "1"},
        {"flood_light", "FloodLight", 838, "FloodLightMode", "1", "0"},
        {"flood_light", "FloodLight", 838, "SirenTime", "10", "60"},
        {"flood_light", "FloodLight", 838, "AlarmOutTime", "0", "3"},
        {"sound_detection", "SoundAlarm", 861, "RiseSwitch", "0", "1"},
        {"sound_detection", "SoundAlarm", 861, "SoundIntensity", "20", "70"},
        {"sound_detection", "SoundAlarm", 861, "BuzzerMooTime", "1", "4"},
    };
    seed({838, 861}, kChannels);
    ASSERT_NO_FATAL_FAILURE(put(838, kEntry, QStringLiteral("SirenSwitch"), QStringLiteral("1")));
    ASSERT_NO_FATAL_FAILURE(put(861, kEntry, QStringLiteral("AlarmOutManager"), QString(QStringLiteral("[%1]"))
                                                                                    .arg(QStringLiteral("0,").repeated(15) + QLatin1Char('0'))));
    for (const FieldEdit &c : cases)
        ASSERT_NO_FATAL_FAILURE(put(c.number, kEntry, QString::fromLatin1(c.key), QString::fromLatin1(c.start)));
    ASSERT_NO_FATAL_FAILURE(givenCameras({"--devinfo", "169=02"}));

    for (const FieldEdit &c : cases) {
        SCOPED_TRACE(std::string(c.pageId) + " " + c.key);
        const QList<QByteArray> before = elementsOf(c.number);
        ASSERT_NO_FATAL_FAILURE(openForm(QString::fromLatin1(c.pageId)));
        ASSERT_NO_FATAL_FAILURE(saveFieldEdit(c, kEntry));
        const QList<QByteArray> after = elementsOf(c.number);
        ASSERT_EQ(after.size(), before.size());
        // The other channel goes back as it was, but that a save writes each schedule slot as 0 or 1.
        QByteArray want = before[0];
        const int week = c.number == 838 ? 16 : 24;
        for (int i = week; i < week + 7 * 48; ++i)
            want[i] = char(quint8(want[i]) & 1);
        EXPECT_EQ(after[0].toHex(), want.toHex()) << "another channel changed";
    }

    // Two alarm outputs: their rows show and drive the outputs, the rows of outputs the device lacks do not.
    ASSERT_NO_FATAL_FAILURE(openForm(QStringLiteral("sound_detection")));
    ASSERT_NO_FATAL_FAILURE(selectChannel(QStringLiteral("SoundAlarm"), kEntry));
    EXPECT_EQ(shown(QStringLiteral("SoundAlarm_AlarmOutManager_2")), QStringLiteral("hidden"));
    ASSERT_NO_FATAL_FAILURE(edit(QStringLiteral("SoundAlarm_AlarmOutManager_1"), QStringLiteral("1")));
    EXPECT_EQ(save(QStringLiteral("SoundAlarm")), text(QStringLiteral("IDS_SAVE_SUCCESS")));
    EXPECT_EQ(get(861, kEntry, QStringLiteral("AlarmOutManager")),
              QStringLiteral("[0,1,0,0,0,0,0,0,0,0,0,0,0,0,0,0]"));
}

// An area drawn on the picture reaches the view the device keeps: cells of its grid, or the next free
// rectangle; the bytes of the other view stay as they were.
TEST_F(LightSoundForms, AreasDrawnOnThePictureReachTheStore)
{
    seed({838}, kChannels);
    QByteArray grid(200, 0);
    grid[199] = char(0x5A);
    ASSERT_NO_FATAL_FAILURE(put(838, 0, QStringLiteral("MbRow"), QStringLiteral("18")));
    ASSERT_NO_FATAL_FAILURE(put(838, 0, QStringLiteral("MbCol"), QStringLiteral("22")));
    ASSERT_NO_FATAL_FAILURE(put(838, 0, QStringLiteral("BlockRegion"), jsonArray(grid)));
    // One rectangle in use, (8, 8) 16 x 16.
    QByteArray rects(200, 0);
    rects[0] = 1;
    rects[4] = rects[6] = 8;
    rects[8] = rects[10] = 16;
    rects[150] = char(0xA5);
    ASSERT_NO_FATAL_FAILURE(put(838, kEntry, QStringLiteral("MbRow"), QStringLiteral("200")));
    ASSERT_NO_FATAL_FAILURE(put(838, kEntry, QStringLiteral("BlockRegion"), jsonArray(rects)));
    ASSERT_NO_FATAL_FAILURE(givenCameras());

    ASSERT_NO_FATAL_FAILURE(openForm(QStringLiteral("flood_light")));
    ASSERT_NO_FATAL_FAILURE(selectChannel(QStringLiteral("FloodLight"), 0));
    // 22 x 18 cells of about 13.6 x 13.9 canvas pixels: the drag covers rows 0-2 and columns 0-2.
    ASSERT_NO_FATAL_FAILURE(dragOnOverlay(QPoint(5, 5), QPoint(40, 30)));
    EXPECT_EQ(save(QStringLiteral("FloodLight")), text(QStringLiteral("IDS_SAVE_SUCCESS")));
    QByteArray wantGrid = grid;
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) {
            const int i = r * 22 + c;
            wantGrid[i / 8] = char(quint8(wantGrid[i / 8]) | (1 << (i % 8)));
        }
    EXPECT_EQ(region(0).toHex(), wantGrid.toHex());

    ASSERT_NO_FATAL_FAILURE(selectChannel(QStringLiteral("FloodLight"), kEntry));
    ASSERT_NO_FATAL_FAILURE(dragOnOverlay(QPoint(60, 50), QPoint(160, 130)));
    EXPECT_EQ(save(QStringLiteral("FloodLight")), text(QStringLiteral("IDS_SAVE_SUCCESS")));
    const QByteArray after = region(kEntry);
    const auto at16 = [&after](int offset) { return int(qint16(quint8(after[offset]) | quint8(after[offset + 1]) << 8)); };
    EXPECT_EQ(after.left(4).toHex(), QByteArray("01010000"));
    EXPECT_EQ(at16(4), 8);
    EXPECT_NEAR(at16(12), 60 * 704.0 / 300, 3);
    EXPECT_NEAR(at16(14), 50 * 576.0 / 250, 3);
    EXPECT_NEAR(at16(16), 100 * 704.0 / 300, 3);
    EXPECT_NEAR(at16(18), 80 * 576.0 / 250, 3);
    EXPECT_EQ(after.mid(40).toHex(), rects.mid(40).toHex()) << "bytes past the rectangles changed";
}

// Every text of the forms is one the language file knows, and reads on the white skin.
TEST_F(LightSoundForms, FormsOpenWithTheirTextsKnown)
{
    seed({838, 861}, kChannels);
    ASSERT_NO_FATAL_FAILURE(givenCameras({"--devinfo", "169=04"}));
    for (const char *pageId : {"flood_light", "flood_light_schedule", "sound_detection"}) {
        SCOPED_TRACE(pageId);
        ASSERT_NO_FATAL_FAILURE(openForm(QString::fromLatin1(pageId)));
        EXPECT_EQ(unknownTexts(), QString());
        int checked = 0;
        EXPECT_EQ(illegibleTexts(&checked), QStringList());
        EXPECT_GE(checked, 5);
    }
}
