// The analytics schedule and the analytics overview forms against devsim: ticks reach only the analytics
// bits of the record schedule block, and the overview's counts go into a workbook row for row as shown.
#include <gtest/gtest.h>

#include <QDir>

#include "FormFixture.h"

#include <iterator>

using namespace kxtest;

namespace {

constexpr int kChannels = 2;
constexpr int kEntry = kChannels - 1;
constexpr int kByteGrid = 348, kWordGrid = 732;

quint32 wordAt(const QByteArray &e, int at)
{
    quint32 v = 0;
    for (int i = 3; i >= 0; --i)
        v = v << 8 | quint8(e[at + i]);
    return v;
}

} // namespace

class AnalyticsForms : public FormFixture
{
protected:
    /** Channels online with the analytics ability (16) whose status report marks the counting page (bit 5):
     *  the overview shows only such channels. */
    void givenAnalyticsChannels()
    {
        constexpr int kStatusSize = 2220, kPageBits = 768;
        std::string status(2 * kStatusSize, '0');
        std::vector<std::string> extra;
        for (int ch = 0; ch < kChannels; ++ch) {
            status.replace(size_t(2 * (kPageBits + ch)), 2, "20");
            extra.insert(extra.end(), {"--channel-caps", std::to_string(ch) + ":2:0:0x10000:0"});
        }
        extra.insert(extra.end(), {"--status-answer", "610=" + status});
        ASSERT_NO_FATAL_FAILURE(givenDevice(kChannels, extra));
    }
};

// Where a device keeps the kind the form edits: the kind chosen in the form (none: the form offers one
// kind only), and the bit of each slot (slot s of day d at grid + dayStride * d + width * s).
struct ScheduleCase
{
    const char *name;
    std::vector<std::string> devsim;
    const char *kind;
    int grid;
    int dayStride;
    int width;
    quint8 bit;
};

const ScheduleCase kScheduleCases[] = {
    {"FaceDetection", {}, "AI_FD", kWordGrid, 192, 4, 0x02},
    {"AnalyticsInTheByteGrid", {"--kind", "hdvr"}, "Intelligent", kByteGrid, 48, 1, 0x08},
    {"AnalyticsOnlyOnClass4", {"--kind", "ipc"}, nullptr, kWordGrid, 192, 4, 0x01},
};

class AnalyticsSchedule : public FormFixture, public ::testing::WithParamInterface<size_t>
{
};

// A tick sets or clears the kind's bit of its slot and nothing else of the block: the record kinds, the
// other analytics kinds and the other channel stay as the device holds them.
TEST_P(AnalyticsSchedule, TicksReachOnlyTheirKindsBit)
{
    const ScheduleCase &c = kScheduleCases[GetParam()];
    constexpr int kDay = 3;
    const int halfHours[] = {0, 31, 32, 47};
    seed({520}, kChannels);
    ASSERT_NO_FATAL_FAILURE(givenDevice(kChannels, c.devsim));
    const QList<QByteArray> before = elementsOf(520);
    ASSERT_EQ(before.size(), kChannels);

    ASSERT_NO_FATAL_FAILURE(openForm(QStringLiteral("Intelligent_jh")));
    EXPECT_EQ(unknownTexts(), QString());
    ASSERT_NO_FATAL_FAILURE(selectChannel(QStringLiteral("IntelPlan"), kEntry));
    if (c.kind)
        ASSERT_NO_FATAL_FAILURE(edit(QStringLiteral("IntelPlan_kind"), QString::fromLatin1(c.kind)));
    else
        EXPECT_FALSE(js(QStringLiteral("!!document.getElementById('IntelPlan_kind')")).toBool())
            << "a device without detection schedules is offered a choice of kinds";
    QByteArray want = before[kEntry];
    for (int s : halfHours) {
        const int at = c.grid + c.dayStride * kDay + c.width * s;
        const bool on = quint8(before[kEntry][at]) & c.bit;
        EXPECT_EQ(
            js(QStringLiteral(
                   "document.getElementById('IntelPlan_cell_%1_%2').className.indexOf('cfg_slot_on') >= 0")
                   .arg(kDay)
                   .arg(s))
                .toBool(),
            on)
            << "slot " << s;
        ASSERT_NO_FATAL_FAILURE(click(QStringLiteral("IntelPlan_cell_%1_%2").arg(kDay).arg(s)));
        want[at] = char(quint8(want[at]) ^ c.bit);
    }
    EXPECT_EQ(save(QStringLiteral("IntelPlan")), text(QStringLiteral("IDS_SAVE_SUCCESS")));

    const QList<QByteArray> after = elementsOf(520);
    ASSERT_EQ(after.size(), kChannels);
    EXPECT_EQ(after[kEntry].toHex().toStdString(), want.toHex().toStdString());
    EXPECT_EQ(after[0], before[0]);
}

INSTANTIATE_TEST_SUITE_P(Devices, AnalyticsSchedule, ::testing::Range(size_t(0), std::size(kScheduleCases)),
                         [](const ::testing::TestParamInfo<size_t> &info) {
                             return std::string(kScheduleCases[info.param].name);
                         });

// The overview shows each channel's values; its counts table holds an in and an out row per channel, and
// the export writes exactly those rows, read back with openpyxl.
TEST_F(AnalyticsForms, OverviewShowsTheChannelsAndExportsItsCounts)
{
    seed({708}, kChannels);
    ASSERT_NO_FATAL_FAILURE(givenAnalyticsChannels());
    const QList<QByteArray> overview = elementsOf(708);
    ASSERT_EQ(overview.size(), kChannels);
    ASSERT_TRUE(QDir().mkpath(dev.path(QStringLiteral("picked"))));

    ASSERT_NO_FATAL_FAILURE(openForm(QStringLiteral("sysinf_smart")));
    EXPECT_EQ(unknownTexts(), QString());
    for (int ch = 0; ch < kChannels; ++ch) {
        SCOPED_TRACE(ch);
        EXPECT_EQ(shown(QStringLiteral("SmartInfo_InCountDisplay_%1").arg(ch)),
                  QString::number(wordAt(overview[ch], 28)));
        EXPECT_EQ(shown(QStringLiteral("SmartInfo_OutCountDisplay_%1").arg(ch)),
                  QString::number(wordAt(overview[ch], 32)));
        EXPECT_EQ(shown(QStringLiteral("SmartInfo_SceneDisplay_%1").arg(ch)),
                  QString::number(quint8(overview[ch][36])));
        EXPECT_EQ(shown(QStringLiteral("SmartInfo_FunSwitchDisplay_%1").arg(ch)),
                  QStringLiteral("0x") + QString::number(wordAt(overview[ch], 8), 16).toUpper());
    }
    const int rows =
        js(QStringLiteral("document.getElementById('SmartExport_table').rows.length - 1")).toInt();
    ASSERT_EQ(rows, 2 * kChannels);
    EXPECT_EQ(shown(QStringLiteral("SmartExport_num_3")), QString::number(wordAt(overview[1], 32)));

    // Without a folder nothing is written.
    EXPECT_EQ(answered(QStringLiteral("document.getElementById('SmartExport_export').click()")),
              text(QStringLiteral("IDS_EXPORT_NO_FOLDER")));
    const QString folderPath = dev.path(QStringLiteral("picked"));
    ASSERT_NO_FATAL_FAILURE(browse(QStringLiteral("SmartExport_exportPath"), folderPath));
    EXPECT_EQ(answered(QStringLiteral("document.getElementById('SmartExport_export').click()")),
              text(QStringLiteral("IDS_EXPORT_SUCCESS")));

    const QStringList books = QDir(folderPath).entryList({QStringLiteral("smart_*.xlsx")});
    ASSERT_EQ(books.size(), 1);
    QList<QStringList> sheet;
    ASSERT_TRUE(workbookRows(QDir(folderPath).filePath(books.first()), sheet));
    ASSERT_EQ(sheet.size(), rows);
    for (int r = 0; r < rows; ++r) {
        EXPECT_EQ(sheet[r], (QStringList{shown(QStringLiteral("SmartExport_of_%1").arg(r)),
                                         shown(QStringLiteral("SmartExport_num_%1").arg(r))}))
            << "row " << r;
    }
}
