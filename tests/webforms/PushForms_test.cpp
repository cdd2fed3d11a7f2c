// The report server form (report_server) and the push form (push_set) against devsim, through the real page:
// what they show is the store's, and a save changes the edited field's bytes and nothing else, the push
// masks the form does not show included.
#include <gtest/gtest.h>

#include "FormFixture.h"

using namespace kxtest;

namespace {

constexpr int kChannels = 2;

} // namespace

using PushForms = FormFixture;

TEST_F(PushForms, EditsReachTheirFieldAlone)
{
    const BlockEdit cases[] = {
        {"report_server", "Report", 810, "ReportIpAddr1", 4, 64, "reports.example.test",
         "reports.example.test", "203.0.113.9"},
        {"report_server", "Report", 810, "Port2", 136, 4, "7071", "7071", "9000"},
        {"report_server", "Report", 810, "ReportPeriod", 148, 1, "10", "10", "30"},
        {"report_server", "Report", 810, "EnableReport", 149, 1, "0", "0", "1"},
        {"push_set", "Push", 728, "hddPush", 11, 1, "0", "0", "1"},
        {"push_set", "Push", 728, "intellect", 10, 1, "1", "1", "0"},
    };
    // The push block is rebuilt by every save: the bytes no key covers go as zeros.
    const QList<QPair<int, int>> pushRebuilt = {{4, 6}, {16, 60}, {268, 352}};
    ASSERT_NO_FATAL_FAILURE(seed({810, 728}, kChannels));
    for (const BlockEdit &c : cases) {
        if (c.start) {
            ASSERT_NO_FATAL_FAILURE(
                putMain(c.number, QString::fromLatin1(c.key), QString::fromLatin1(c.start)));
        }
    }
    ASSERT_NO_FATAL_FAILURE(givenDevice(kChannels, {"--devinfo", "188=01000000"}));
    for (const BlockEdit &c : cases) {
        SCOPED_TRACE(std::string(c.pageId) + " " + c.key + " -> \"" + c.edited + "\"");
        ASSERT_NO_FATAL_FAILURE(saveBlockEdit(c, c.number == 728 ? pushRebuilt : QList<QPair<int, int>>()));
    }
}

// Each report type the device offers is a box of its bit; a type it does not offer is not shown and its bit
// stays, as do the bits past the ten types.
TEST_F(PushForms, ReportTypesAreBoxesOfTheirBits)
{
    ASSERT_NO_FATAL_FAILURE(seed({810}, kChannels));
    ASSERT_NO_FATAL_FAILURE(putMain(810, QStringLiteral("ReportTypeMask"), QStringLiteral("511")));
    const uint32_t beyond = 0x80000000u | 1u << 9;
    ASSERT_NO_FATAL_FAILURE(putMain(810, QStringLiteral("ReportType"), QString::number(beyond | 5u)));
    ASSERT_NO_FATAL_FAILURE(givenDevice(kChannels, {"--devinfo", "188=01000000"}));
    ASSERT_NO_FATAL_FAILURE(openForm(QStringLiteral("report_server")));
    EXPECT_EQ(shown(QStringLiteral("Report_ReportTypeOn_0")), QStringLiteral("1")) << "online status";
    EXPECT_EQ(shown(QStringLiteral("Report_ReportTypeOn_1")), QStringLiteral("0"));
    EXPECT_EQ(shown(QStringLiteral("Report_ReportTypeOn_2")), QStringLiteral("1")) << "record status";
    EXPECT_EQ(shown(QStringLiteral("Report_ReportTypeOn_9")), QStringLiteral("hidden")) << "not offered";

    ASSERT_NO_FATAL_FAILURE(edit(QStringLiteral("Report_ReportTypeOn_0"), QStringLiteral("0")));
    ASSERT_NO_FATAL_FAILURE(edit(QStringLiteral("Report_ReportTypeOn_1"), QStringLiteral("1")));
    EXPECT_EQ(save(QStringLiteral("Report")), text(QStringLiteral("IDS_SAVE_SUCCESS")));
    EXPECT_EQ(getMain(810, QStringLiteral("ReportType")), QString::number(beyond | 6u));
    EXPECT_EQ(getMain(810, QStringLiteral("ReportTypeMask")), QStringLiteral("511"));

    ASSERT_NO_FATAL_FAILURE(openForm(QStringLiteral("report_server")));
    EXPECT_EQ(shown(QStringLiteral("Report_ReportTypeOn_1")), QStringLiteral("1")) << "the saved type shows";
}
