// The PTZ form (line settings of every channel, tours of the shown one) and the PTZ task schedule against
// devsim: edits reach the store of their own channel only, a clash of two cruising addresses is named, and
// what a form does not show goes back as the device holds it.
#include <gtest/gtest.h>

#include "FormFixture.h"

using namespace kxtest;

namespace {

constexpr int kChannels = 3;
// Channel ability 10: the channel has a PTZ line.
constexpr const char *kAbilities = "0x400";
constexpr int kTours = 276;

} // namespace

class PtzForms : public FormFixture
{
protected:
    void givenCameras()
    {
        std::vector<std::string> extra = {"--devinfo", "245=03"};
        for (int ch = 0; ch < kChannels; ++ch)
            extra.insert(extra.end(), {"--channel-caps", std::to_string(ch) + ":2:0:" + kAbilities + ":0"});
        ASSERT_NO_FATAL_FAILURE(givenDevice(kChannels, extra));
    }
    /** Waits until the shown channel's tours have arrived. */
    void waitTours()
    {
        ASSERT_TRUE(waitJs(QStringLiteral("!document.getElementById('PtzLine_addPoint').disabled")));
    }
};

// Line settings go out for every channel together: two cruising channels at one address are refused and
// named, and nothing reaches the device; apart, the edits land on their channels.
TEST_F(PtzForms, LineSettingsSaveAndAnAddressClashIsNamed)
{
    seed({510}, kChannels);
    for (int ch = 0; ch < kChannels; ++ch)
        ASSERT_NO_FATAL_FAILURE(put(510, ch, QStringLiteral("EnablePtzCruise"), QStringLiteral("0")));
    ASSERT_NO_FATAL_FAILURE(givenCameras());
    const QList<QByteArray> before = elementsOf(510);

    // Each channel shown reads its tours; the page's mask keeps the operator from saving meanwhile.
    ASSERT_NO_FATAL_FAILURE(openForm(QStringLiteral("chn_yt")));
    ASSERT_NO_FATAL_FAILURE(waitTours());
    ASSERT_NO_FATAL_FAILURE(edit(QStringLiteral("PtzLine_Protocol"), QStringLiteral("1")));
    ASSERT_NO_FATAL_FAILURE(edit(QStringLiteral("PtzLine_Number"), QStringLiteral("3")));
    ASSERT_NO_FATAL_FAILURE(edit(QStringLiteral("PtzLine_EnablePtzCruise"), QStringLiteral("1")));
    ASSERT_NO_FATAL_FAILURE(selectChannel(QStringLiteral("PtzLine"), 2));
    ASSERT_NO_FATAL_FAILURE(waitTours());
    ASSERT_NO_FATAL_FAILURE(edit(QStringLiteral("PtzLine_Number"), QStringLiteral("3")));
    ASSERT_NO_FATAL_FAILURE(edit(QStringLiteral("PtzLine_EnablePtzCruise"), QStringLiteral("1")));
    const QString channel = text(QStringLiteral("IDS_CHANNEL"));
    EXPECT_EQ(save(QStringLiteral("PtzLine")), QStringLiteral("%1 1, %1 3 %2")
                                                   .arg(channel, text(QStringLiteral("IDS_CRUISE_VALUE"))));
    EXPECT_EQ(elementsOf(510), before);

    ASSERT_NO_FATAL_FAILURE(edit(QStringLiteral("PtzLine_Number"), QStringLiteral("4")));
    ASSERT_NO_FATAL_FAILURE(edit(QStringLiteral("PtzLine_Check"), QStringLiteral("2")));
    EXPECT_EQ(save(QStringLiteral("PtzLine")), text(QStringLiteral("IDS_SAVE_SUCCESS")));
    EXPECT_EQ(get(510, 0, QStringLiteral("Protocol")), QStringLiteral("1"));
    EXPECT_EQ(get(510, 0, QStringLiteral("Number")), QStringLiteral("3"));
    EXPECT_EQ(get(510, 0, QStringLiteral("EnablePtzCruise")), QStringLiteral("1"));
    EXPECT_EQ(get(510, 2, QStringLiteral("Number")), QStringLiteral("4"));
    EXPECT_EQ(get(510, 2, QStringLiteral("Check")), QStringLiteral("2"));
    const QList<QByteArray> after = elementsOf(510);
    ASSERT_EQ(after.size(), kChannels);
    EXPECT_EQ(after[1].toHex(), before[1].toHex()) << "a channel not edited changed";
    for (int ch : {0, 2})
        EXPECT_EQ(after[ch].mid(20).toHex(), before[ch].mid(20).toHex()) << "channel " << ch << "'s tours changed";
}

// A tour's points are edited, added and removed on the shown channel; the save sends that channel alone
// and keeps its line settings and cruise times.
TEST_F(PtzForms, TourEditsReachTheirChannelAlone)
{
    constexpr int kEntry = 1;
    seed({510}, kChannels);
    const QString noPoints = QStringLiteral("[%1]").arg(QStringLiteral("0,").repeated(31) + QLatin1Char('0'));
    for (const char *key : {"preset", "speed", "delay", "reservel"})
        ASSERT_NO_FATAL_FAILURE(put(510, kEntry, QStringLiteral("Tour2.") + QLatin1String(key), noPoints));
    ASSERT_NO_FATAL_FAILURE(givenCameras());
    const QList<QByteArray> before = elementsOf(510);

    ASSERT_NO_FATAL_FAILURE(openForm(QStringLiteral("chn_yt")));
    ASSERT_NO_FATAL_FAILURE(waitTours());
    ASSERT_NO_FATAL_FAILURE(selectChannel(QStringLiteral("PtzLine"), kEntry));
    ASSERT_NO_FATAL_FAILURE(waitTours());

    // Tour 8 holds 32 points of the seeded bytes: its last one is edited.
    ASSERT_NO_FATAL_FAILURE(edit(QStringLiteral("PtzLine_tour"), QStringLiteral("7")));
    const int last = kTours + 128 * 7 + 4 * 31;
    EXPECT_EQ(shown(QStringLiteral("PtzLine_point_31_preset")), QString::number(quint8(before[kEntry][last])));
    ASSERT_NO_FATAL_FAILURE(edit(QStringLiteral("PtzLine_point_31_preset"), QStringLiteral("200")));
    ASSERT_NO_FATAL_FAILURE(edit(QStringLiteral("PtzLine_point_31_delay"), QStringLiteral("256"))); // refused
    EXPECT_EQ(answered(QStringLiteral("document.getElementById('PtzLine_addPoint').click()")),
              text(QStringLiteral("IDS_PTZ_TOUR_FULL")));

    // Tour 3 is empty: three points added, the first removed.
    ASSERT_NO_FATAL_FAILURE(edit(QStringLiteral("PtzLine_tour"), QStringLiteral("2")));
    EXPECT_NE(shown(QStringLiteral("PtzLine_noPoints")), QStringLiteral("hidden"));
    for (int i = 0; i < 3; ++i)
        ASSERT_NO_FATAL_FAILURE(click(QStringLiteral("PtzLine_addPoint")));
    ASSERT_NO_FATAL_FAILURE(edit(QStringLiteral("PtzLine_point_1_speed"), QStringLiteral("9")));
    ASSERT_NO_FATAL_FAILURE(click(QStringLiteral("PtzLine_point_0_delete")));
    EXPECT_EQ(shown(QStringLiteral("PtzLine_point_2_preset")), QStringLiteral("missing"));

    EXPECT_EQ(answered(QStringLiteral("document.getElementById('PtzLine_saveTour').click()")),
              text(QStringLiteral("IDS_SAVE_SUCCESS")));
    const QList<QByteArray> after = elementsOf(510);
    ASSERT_EQ(after.size(), kChannels);
    QByteArray want = before[kEntry];
    want[last] = char(200);
    const int tour3 = kTours + 128 * 2;
    const char points[] = {2, 9, 10, 0, 3, 5, 10, 0};
    for (int i = 0; i < 8; ++i)
        want[tour3 + i] = points[i];
    EXPECT_EQ(after[kEntry].toHex().toStdString(), want.toHex().toStdString());
    for (int ch : {0, 2})
        EXPECT_EQ(after[ch].toHex(), before[ch].toHex()) << "channel " << ch;
}

// Ticks of one task reach its bit of the slot words; the other tasks' bits stay and a slot word keeps
// nothing above the eight tasks.
TEST_F(PtzForms, ScheduleTicksReachTheirTaskBit)
{
    constexpr int kEntry = 2, kDay = 3, kTask = 4;
    const int halfHours[] = {0, 47};
    seed({868}, kChannels);
    ASSERT_NO_FATAL_FAILURE(givenCameras());
    const QList<QByteArray> before = elementsOf(868);
    ASSERT_EQ(before.size(), kChannels);
    const auto slot = [](int day, int s) { return 8 + 192 * day + 4 * s; };

    ASSERT_NO_FATAL_FAILURE(openForm(QStringLiteral("ptz_schedule")));
    ASSERT_NO_FATAL_FAILURE(selectChannel(QStringLiteral("PtzPlan"), kEntry));
    ASSERT_NO_FATAL_FAILURE(edit(QStringLiteral("PtzPlan_kind"), QStringLiteral("PTZ%1").arg(kTask)));
    for (int s : halfHours) {
        const bool on = quint8(before[kEntry][slot(kDay, s)]) >> kTask & 1;
        EXPECT_EQ(js(QStringLiteral("document.getElementById('PtzPlan_cell_%1_%2').className.indexOf('cfg_slot_on') >= 0")
                         .arg(kDay)
                         .arg(s))
                      .toBool(),
                  on)
            << "slot " << s;
        ASSERT_NO_FATAL_FAILURE(click(QStringLiteral("PtzPlan_cell_%1_%2").arg(kDay).arg(s)));
    }
    ASSERT_NO_FATAL_FAILURE(edit(QStringLiteral("PtzPlan_Recovertime"), QStringLiteral("90")));
    ASSERT_NO_FATAL_FAILURE(edit(QStringLiteral("PtzPlan_CruiseSwhich"), QStringLiteral("1")));
    EXPECT_EQ(save(QStringLiteral("PtzPlan")), text(QStringLiteral("IDS_SAVE_SUCCESS")));

    const QList<QByteArray> after = elementsOf(868);
    ASSERT_EQ(after.size(), kChannels);
    for (int ch = 0; ch < kChannels; ++ch) {
        QByteArray want = before[ch];
        for (int at = 8; at < 8 + 7 * 192; at += 4)
            want[at + 1] = want[at + 2] = want[at + 3] = 0;
        if (ch == kEntry) {
            for (int s : halfHours)
                want[slot(kDay, s)] = char(quint8(want[slot(kDay, s)]) ^ (1 << kTask));
            want[1544] = 90;
            want[1545] = want[1546] = want[1547] = 0;
            want[1548] = 1;
        }
        EXPECT_EQ(after[ch].toHex(), want.toHex()) << "channel " << ch;
    }
}

// Every text of the forms is one the language file knows, and reads on the white skin.
TEST_F(PtzForms, FormsOpenWithTheirTextsKnown)
{
    seed({510, 868}, kChannels);
    ASSERT_NO_FATAL_FAILURE(givenCameras());
    for (const char *pageId : {"chn_yt", "ptz_schedule"}) {
        SCOPED_TRACE(pageId);
        ASSERT_NO_FATAL_FAILURE(openForm(QString::fromLatin1(pageId)));
        if (QByteArray(pageId) == "chn_yt") {
            ASSERT_NO_FATAL_FAILURE(waitTours());
        }
        EXPECT_EQ(unknownTexts(), QString());
        int checked = 0;
        EXPECT_EQ(illegibleTexts(&checked), QStringList());
        EXPECT_GE(checked, 5);
    }
}
