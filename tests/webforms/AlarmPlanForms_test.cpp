// The PTZ linkage, alarm schedule and mail schedule forms against devsim: a link offers the presets the
// device reports for its PTZ channel, ticks of each kind reach their own bit, and the device-wide mail events
// edited on any channel reach the device's one schedule.
#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>

#include "FormFixture.h"

using namespace kxtest;

namespace {

constexpr int kChannels = 3;
constexpr int kGrid = 8; // day 0 slot 0 of a channel schedule

} // namespace

class AlarmPlanForms : public FormFixture
{
protected:
    QString get(int number, const QString &channel, const QString &key)
    {
        return store({QStringLiteral("get"), QString::number(number), channel, key});
    }
    void put(int number, const QString &channel, const QString &key, const QString &value)
    {
        ASSERT_EQ(store({QStringLiteral("set"), QString::number(number), channel, key, value}), QString())
            << number << " " << key.toStdString();
    }
    bool slotOn(const QString &prefix, int day, int slot)
    {
        return js(QStringLiteral("document.getElementById('%1_cell_%2_%3').className.indexOf('cfg_slot_on') >= 0")
                      .arg(prefix)
                      .arg(day)
                      .arg(slot))
            .toBool();
    }
    /** The elements of number now are before but for what change makes of each channel's bytes. */
    template <typename Change> void expectElements(int number, const QList<QByteArray> &before, Change change)
    {
        const QList<QByteArray> after = elementsOf(number);
        ASSERT_EQ(after.size(), before.size());
        for (int ch = 0; ch < after.size(); ++ch) {
            QByteArray want = before[ch];
            change(ch, want);
            EXPECT_EQ(after[ch].toHex(), want.toHex()) << number << " channel " << ch;
        }
    }
    /** The option texts of a select. */
    QString options(const QString &id)
    {
        return js(QStringLiteral("Array.prototype.map.call(document.getElementById('%1').options,"
                                 " function (o) { return o.value + ':' + o.textContent; }).join('|')")
                      .arg(id))
            .toString();
    }
};

// A link of channel 2's alarm set to preset 5 of PTZ channel 1: the preset list holds what the device's table
// says of channel 1 (row 1), and the save writes channel 2's record alone, the table untouched.
TEST_F(AlarmPlanForms, PtzLinkOffersTheChannelsPresetsAndSavesItsRecord)
{
    seed({814}, kChannels);
    QJsonArray table;
    for (int r = 0; r < 256; ++r) {
        QJsonArray row;
        for (int c = 0; c < 256; ++c)
            row.append((r == 1 && (c == 2 || c == 4)) || (r == 0 && c == 7) ? 1 : 0);
        table.append(row);
    }
    const QString tableFile = dev.path(QStringLiteral("presets.json"));
    ASSERT_TRUE(writeAll(tableFile, QJsonDocument(table).toJson(QJsonDocument::Compact)));
    ASSERT_NO_FATAL_FAILURE(put(814, QStringLiteral("main"), QStringLiteral("NoChData"), '@' + tableFile));
    ASSERT_EQ(store({QStringLiteral("get"), QStringLiteral("814"), QStringLiteral("main"), QStringLiteral("NoChData")})
                  .count(QLatin1Char('1')),
              3);
    const QString zeros = QStringLiteral("[%1]").arg(QStringLiteral("0,").repeated(31) + QLatin1Char('0'));
    for (const char *key : {"AlarmLinkagePtzChn", "LinkagePtzPointIndex", "AlarmLinkPtzEnable"})
        ASSERT_NO_FATAL_FAILURE(put(814, QStringLiteral("2"), QString::fromLatin1(key), zeros));
    ASSERT_NO_FATAL_FAILURE(givenDevice(kChannels));
    const QByteArray mainBefore = structOf(814);
    const QList<QByteArray> before = elementsOf(814);

    ASSERT_NO_FATAL_FAILURE(openForm(QStringLiteral("alarm_ptz")));
    ASSERT_NO_FATAL_FAILURE(selectChannel(QStringLiteral("AlarmPtz"), 2));
    // Links for the device's three channels only.
    EXPECT_EQ(shown(QStringLiteral("AlarmPtz_AlarmLinkPtzEnable_2")), QStringLiteral("0"));
    EXPECT_EQ(shown(QStringLiteral("AlarmPtz_AlarmLinkPtzEnable_3")), QStringLiteral("hidden"));
    EXPECT_EQ(options(QStringLiteral("AlarmPtz_LinkagePtzPointIndex_0")),
              QStringLiteral("0:%1|8:%2 8").arg(text(QStringLiteral("IDS_PTZLINK_NO_PRESET")),
                                                text(QStringLiteral("IDS_PTZLINK_PRESET"))));
    ASSERT_NO_FATAL_FAILURE(edit(QStringLiteral("AlarmPtz_AlarmLinkagePtzChn_0"), QStringLiteral("1")));
    const QString preset = text(QStringLiteral("IDS_PTZLINK_PRESET"));
    EXPECT_EQ(options(QStringLiteral("AlarmPtz_LinkagePtzPointIndex_0")),
              QStringLiteral("0:%1|3:%2 3|5:%2 5").arg(text(QStringLiteral("IDS_PTZLINK_NO_PRESET")), preset));
    ASSERT_NO_FATAL_FAILURE(edit(QStringLiteral("AlarmPtz_LinkagePtzPointIndex_0"), QStringLiteral("5")));
    ASSERT_NO_FATAL_FAILURE(edit(QStringLiteral("AlarmPtz_AlarmLinkPtzEnable_0"), QStringLiteral("1")));
    EXPECT_EQ(save(QStringLiteral("AlarmPtz")), text(QStringLiteral("IDS_SAVE_SUCCESS")));

    expectElements(814, before, [](int ch, QByteArray &want) {
        if (ch == 2) {
            want[16] = 1;
            want[48] = 5;
            want[80] = 1;
        }
    });
    EXPECT_EQ(structOf(814), mainBefore);
}

// Slot 10 ticked for the alarm kind and slot 11 for the motion kind reach bits 0 and 1 of their own slots;
// every other bit of the channel, the six kinds the form does not show included, stays.
TEST_F(AlarmPlanForms, AlarmScheduleKindsReachTheirOwnBits)
{
    seed({716}, kChannels);
    ASSERT_NO_FATAL_FAILURE(givenDevice(kChannels));
    const QList<QByteArray> before = elementsOf(716);

    ASSERT_NO_FATAL_FAILURE(openForm(QStringLiteral("Alarm_schedule")));
    ASSERT_NO_FATAL_FAILURE(selectChannel(QStringLiteral("AlarmPlan"), 1));
    EXPECT_EQ(slotOn(QStringLiteral("AlarmPlan"), 0, 10), bool(quint8(before[1][kGrid + 10]) & 1));
    ASSERT_NO_FATAL_FAILURE(click(QStringLiteral("AlarmPlan_cell_0_10")));
    ASSERT_NO_FATAL_FAILURE(edit(QStringLiteral("AlarmPlan_kind"), QStringLiteral("Alarm2")));
    EXPECT_EQ(slotOn(QStringLiteral("AlarmPlan"), 0, 11), bool(quint8(before[1][kGrid + 11]) & 2));
    ASSERT_NO_FATAL_FAILURE(click(QStringLiteral("AlarmPlan_cell_0_11")));
    EXPECT_EQ(save(QStringLiteral("AlarmPlan")), text(QStringLiteral("IDS_SAVE_SUCCESS")));

    expectElements(716, before, [](int ch, QByteArray &want) {
        if (ch == 1) {
            want[kGrid + 10] = char(quint8(want[kGrid + 10]) ^ 1);
            want[kGrid + 11] = char(quint8(want[kGrid + 11]) ^ 2);
        }
    });
}

// The mail page's second form: a motion tick reaches its channel, a device-event tick made on channel 2
// reaches the device's one schedule (a whole byte, 0 or 1, per slot), and the mail settings stay.
TEST_F(AlarmPlanForms, MailScheduleSavesChannelKindsAndTheDeviceEvents)
{
    seed({514, 578}, kChannels);
    ASSERT_NO_FATAL_FAILURE(givenDevice(kChannels));
    const QList<QByteArray> before = elementsOf(578);
    const QByteArray mainBefore = structOf(578);
    const QByteArray settingsBefore = structOf(514) + elementsOf(514).value(0);

    ASSERT_NO_FATAL_FAILURE(openForm(QStringLiteral("email_jh")));
    ASSERT_TRUE(waitJs(QStringLiteral("(function (b) { return !!b && b.style.display !== 'none' &&"
                                      " !!document.getElementById('EmailPlan_kind'); })"
                                      "(document.getElementById('EmailPlan_body'))")))
        << "the schedule form did not load";
    EXPECT_EQ(shown(QStringLiteral("EmailServer_EmailSwitch")).size(), 1);
    ASSERT_NO_FATAL_FAILURE(selectChannel(QStringLiteral("EmailPlan"), 2));
    ASSERT_NO_FATAL_FAILURE(click(QStringLiteral("EmailPlan_cell_1_5")));
    ASSERT_NO_FATAL_FAILURE(edit(QStringLiteral("EmailPlan_kind"), QStringLiteral("Event")));
    EXPECT_EQ(slotOn(QStringLiteral("EmailPlan"), 3, 20), bool(quint8(mainBefore[4 + 48 * 3 + 20]) & 1));
    ASSERT_NO_FATAL_FAILURE(click(QStringLiteral("EmailPlan_cell_3_20")));
    EXPECT_EQ(save(QStringLiteral("EmailPlan")), text(QStringLiteral("IDS_SAVE_SUCCESS")));

    expectElements(578, before, [](int ch, QByteArray &want) {
        if (ch == 2)
            want[kGrid + 48 + 5] = char(quint8(want[kGrid + 48 + 5]) ^ 1);
    });
    QByteArray wantMain = mainBefore;
    for (int i = 4; i < 4 + 7 * 48; ++i)
        wantMain[i] = char(quint8(wantMain[i]) & 1);
    wantMain[4 + 48 * 3 + 20] = char(quint8(wantMain[4 + 48 * 3 + 20]) ^ 1);
    EXPECT_EQ(structOf(578).toHex(), wantMain.toHex());
    EXPECT_EQ(structOf(514) + elementsOf(514).value(0), settingsBefore);
}

// Every text of the three forms is one the language file knows, and reads on the white skin.
TEST_F(AlarmPlanForms, FormsOpenWithTheirTextsKnown)
{
    seed({814, 716, 514, 578}, kChannels);
    ASSERT_NO_FATAL_FAILURE(givenDevice(kChannels));
    for (const char *pageId : {"alarm_ptz", "Alarm_schedule", "email_jh"}) {
        SCOPED_TRACE(pageId);
        ASSERT_NO_FATAL_FAILURE(openForm(QString::fromLatin1(pageId)));
        if (QByteArray(pageId) == "email_jh") {
            ASSERT_TRUE(waitJs(QStringLiteral("!!document.getElementById('EmailPlan_kind')")));
        }
        EXPECT_EQ(unknownTexts(), QString());
        int checked = 0;
        EXPECT_EQ(illegibleTexts(&checked), QStringList());
        EXPECT_GT(checked, 0);
    }
}
