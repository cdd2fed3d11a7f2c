// The snapshot, focus, lens occlusion and protocol forms against devsim: what the operator edits and saves
// reaches the store, and what a form does not show goes back as the device holds it.
#include <gtest/gtest.h>

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>

#include "FormFixture.h"

using namespace kxtest;

namespace {

constexpr int kChannels = 3;

} // namespace

class CaptureForms : public FormFixture
{
};

// Ticks on the capture schedule reach the trigger's bit of their slots, the last half hour of the day too.
// The device's slot bytes are rebuilt from the five triggers, so bits no trigger owns go with every save.
TEST_F(CaptureForms, ScheduleTicksReachTheirSlots)
{
    constexpr int kChannel = 1, kDay = 2;
    const int halfHours[] = {0, 31, 32, 47};
    seed({599}, kChannels);
    ASSERT_NO_FATAL_FAILURE(givenDevice(kChannels));
    const QList<QByteArray> before = elementsOf(599);
    ASSERT_EQ(before.size(), kChannels);

    ASSERT_NO_FATAL_FAILURE(openForm(QStringLiteral("Capture_Jh")));
    ASSERT_NO_FATAL_FAILURE(selectChannel(QStringLiteral("CaptureJh"), kChannel));
    ASSERT_NO_FATAL_FAILURE(edit(QStringLiteral("CaptureJh_kind"), QStringLiteral("Alarm")));
    // The grid shows the alarm bit of the channel's slots.
    for (int s : halfHours) {
        const bool on = quint8(before[kChannel][8 + 48 * kDay + s]) & 0x04;
        EXPECT_EQ(js(QStringLiteral("document.getElementById('CaptureJh_cell_%1_%2').className.indexOf('cfg_slot_on') >= 0")
                         .arg(kDay)
                         .arg(s))
                      .toBool(),
                  on)
            << "slot " << s;
    }
    for (int s : halfHours)
        ASSERT_NO_FATAL_FAILURE(click(QStringLiteral("CaptureJh_cell_%1_%2").arg(kDay).arg(s)));
    EXPECT_EQ(save(QStringLiteral("CaptureJh")), text(QStringLiteral("IDS_SAVE_SUCCESS")));

    const QList<QByteArray> after = elementsOf(599);
    ASSERT_EQ(after.size(), kChannels);
    for (int ch = 0; ch < kChannels; ++ch) {
        QByteArray want = before[ch];
        for (int i = 8; i < 8 + 7 * 48; ++i)
            want[i] = char(quint8(want[i]) & 0x8F);
        if (ch == kChannel) {
            for (int s : halfHours)
                want[8 + 48 * kDay + s] = char(quint8(want[8 + 48 * kDay + s]) ^ 0x04);
        }
        EXPECT_EQ(after[ch].toHex(), want.toHex()) << "channel " << ch;
    }
}

// The focus form saves the shown channel alone: the others' elements are not even sent.
TEST_F(CaptureForms, FocusSavesOneChannel)
{
    constexpr int kChannel = 2;
    seed({714}, kChannels);
    ASSERT_EQ(store({QStringLiteral("set"), QStringLiteral("714"), QString::number(kChannel), QStringLiteral("AFMode"),
                     QStringLiteral("1")}),
              QString());
    ASSERT_NO_FATAL_FAILURE(givenDevice(kChannels));
    const QList<QByteArray> before = elementsOf(714);
    ASSERT_EQ(before.size(), kChannels);

    ASSERT_NO_FATAL_FAILURE(openForm(QStringLiteral("Af_controls")));
    ASSERT_NO_FATAL_FAILURE(selectChannel(QStringLiteral("AfCtrl"), kChannel));
    EXPECT_EQ(shown(QStringLiteral("AfCtrl_AFMode")), QStringLiteral("1"));
    const int setsBefore = dev.requests(216).size();
    ASSERT_NO_FATAL_FAILURE(edit(QStringLiteral("AfCtrl_AFMode"), QStringLiteral("3")));
    EXPECT_EQ(save(QStringLiteral("AfCtrl")), text(QStringLiteral("IDS_SAVE_SUCCESS")));

    const QList<QByteArray> after = elementsOf(714);
    ASSERT_EQ(after.size(), kChannels);
    EXPECT_EQ(after[0], before[0]);
    EXPECT_EQ(after[1], before[1]);
    QByteArray want = before[kChannel];
    want[8] = 3;
    EXPECT_EQ(after[kChannel].toHex(), want.toHex());
    // One set, of one 32-byte element whose selector names the channel.
    const QStringList sets = dev.requests(216).mid(setsBefore);
    ASSERT_EQ(sets.size(), 1);
    const QStringList parts = sets[0].split(QLatin1Char(' '));
    ASSERT_EQ(parts.size(), 3);
    EXPECT_EQ(parts[1], QStringLiteral("714"));
    const QByteArray payload = QByteArray::fromHex(parts[2].toLatin1());
    EXPECT_TRUE(payload.contains(want)) << parts[2].toStdString();
    EXPECT_FALSE(payload.contains(before[0].mid(8))) << "another channel's element was sent";
}

// Each field form shows the store's value of the selected entry and saves the edit into it alone.
TEST_F(CaptureForms, FieldFormsShowAndSaveTheirPage)
{
    const FieldEdit cases[] = {
        {"Capture_Set", "CaptureSet", 598, "ChnEnable", "0", "1"},
        {"Capture_Set", "CaptureSet", 598, "FileName", "pic", "gate-%Y"},
        {"Capture_Set", "CaptureSet", 598, "AlarmCapQuality", "1", "2"},
        {"Alarm_ODSwitch", "LensShade", 592, "ODSwitch", "0", "1"},
        {"Alarm_ODSwitch", "LensShade", 592, "LatchTime", "10", "30"},
        {"Protocol_manage", "ProManage", 589, "ProtocolName", "cam", "Dome 7"},
        {"Protocol_manage", "ProManage", 589, "MainSourcePath", "/a", "/live/ch01"},
    };
    seed({598, 592, 589}, kChannels);
    constexpr int kEntry = kChannels - 1;
    for (const FieldEdit &c : cases)
        ASSERT_EQ(store({QStringLiteral("set"), QString::number(c.number), QString::number(kEntry),
                         QString::fromLatin1(c.key), QString::fromLatin1(c.start)}),
                  QString());
    // Channels with the occlusion ability (ability word 2, bit 0); a protocol is listed as the device's.
    std::vector<std::string> caps;
    for (int ch = 0; ch < kChannels; ++ch)
        caps.insert(caps.end(), {"--channel-caps", std::to_string(ch) + ":2:0:7:1"});
    ASSERT_NO_FATAL_FAILURE(givenDevice(kChannels, caps));

    for (const FieldEdit &c : cases) {
        SCOPED_TRACE(std::string(c.pageId) + " " + c.key);
        const QList<QByteArray> before = elementsOf(c.number);
        ASSERT_NO_FATAL_FAILURE(openForm(QString::fromLatin1(c.pageId)));
        ASSERT_NO_FATAL_FAILURE(saveFieldEdit(c, kEntry));
        const QList<QByteArray> after = elementsOf(c.number);
        ASSERT_EQ(after.size(), before.size());
        for (int i = 0; i < kEntry; ++i)
            EXPECT_EQ(after[i].toHex(), before[i].toHex()) << "entry " << i;
    }
}

// The lens form shows one output row per alarm output the device reports, at most the 17 its block holds.
TEST_F(CaptureForms, LensFormShowsTheDevicesAlarmOutputs)
{
    seed({592}, kChannels);
    std::vector<std::string> extra{"--devinfo", "169=14"};
    for (int ch = 0; ch < kChannels; ++ch)
        extra.insert(extra.end(), {"--channel-caps", std::to_string(ch) + ":2:0:7:1"});
    ASSERT_NO_FATAL_FAILURE(givenDevice(kChannels, extra));
    ASSERT_NO_FATAL_FAILURE(openForm(QStringLiteral("Alarm_ODSwitch")));
    EXPECT_EQ(js(QStringLiteral("document.getElementById('LensShade_AlarmOutManager_16_row').style.display")).toString(),
              QString());
    EXPECT_EQ(shown(QStringLiteral("LensShade_AlarmOutManager_16")),
              QString::number(quint8(elementsOf(592)[0][56 + 16]) != 0 ? 1 : 0));
    EXPECT_EQ(shown(QStringLiteral("LensShade_AlarmOutManager_17")), QStringLiteral("missing"));
}

// Every text of the forms is one the language file knows, and reads on the white skin.
TEST_F(CaptureForms, FormsOpenWithTheirTextsKnown)
{
    seed({598, 599, 714, 589, 592}, kChannels);
    std::vector<std::string> extra{"--devinfo", "169=04"};
    for (int ch = 0; ch < kChannels; ++ch)
        extra.insert(extra.end(), {"--channel-caps", std::to_string(ch) + ":2:0:7:1"});
    ASSERT_NO_FATAL_FAILURE(givenDevice(kChannels, extra));
    for (const char *pageId : {"Capture_Set", "Capture_Jh", "Af_controls", "Protocol_manage", "Alarm_ODSwitch"}) {
        SCOPED_TRACE(pageId);
        ASSERT_NO_FATAL_FAILURE(openForm(QString::fromLatin1(pageId)));
        EXPECT_EQ(unknownTexts(), QString());
        int checked = 0;
        EXPECT_EQ(illegibleTexts(&checked), QStringList());
        EXPECT_GE(checked, 5);
    }
}
