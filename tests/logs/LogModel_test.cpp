// The log table's model: pages of 30 rows numbered from 1, the columns of each layout, the records it owns.
#include <QAbstractItemModelTester>
#include <QPointer>

#include <gtest/gtest.h>

#include "widgets/CXmlLanguage.h"
#include "logs/KXLocalLogsModel.h"
#include "logs/KXLogRecords.h"

namespace {

// Each field holds a letter of its own and the record's number from 1, so a cell's text tells both
// its column and its record: the third record's device name is "d3". The records are on the heap
// because the model they are handed to deletes them.
QList<KXLogBaseClass *> records(int count)
{
    QList<KXLogBaseClass *> logs;
    for (int i = 0; i < count; ++i) {
        auto *log = new KXLogBaseClass;
        log->groupName = QStringLiteral("g%1").arg(i + 1);
        log->deviceName = QStringLiteral("d%1").arg(i + 1);
        log->channelName = QStringLiteral("c%1").arg(i + 1);
        log->typeName = QStringLiteral("t%1").arg(i + 1);
        log->happenTime = QStringLiteral("h%1").arg(i + 1);
        log->details = QStringLiteral("x%1").arg(i + 1);
        logs << log;
    }
    return logs;
}

struct PageCase
{
    int records;
    int page;
    int rows;
    const char *firstGroup; ///< column 1 of the first row, or empty
};

// gtest finds this by the argument's type and prints the case in words rather than as raw bytes.
void PrintTo(const PageCase &c, std::ostream *out)
{
    *out << c.records << " records, page " << c.page;
}

class LogModelPages : public ::testing::TestWithParam<PageCase>
{
};

TEST_P(LogModelPages, ShowsThePageNumberedFromOne)
{
    const PageCase c = GetParam();
    KXLocalLogsModel model;
    // Checks the model's consistency as it changes; in Warning mode a breach is logged and does
    // not fail the test by itself.
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Warning);
    model.setLogs(records(c.records));
    model.onePageLogs(c.page);
    EXPECT_EQ(model.itemCount(), c.records);
    ASSERT_EQ(model.rowCount(), c.rows);
    if (c.rows) {
        EXPECT_EQ(model.index(0, 0).data().toInt(), 1);
        // Column 0 counts within the page: page 2 of 60 records runs from 1 to 30 again, though
        // its first record is g31.
        EXPECT_EQ(model.index(c.rows - 1, 0).data().toInt(), c.rows);
        EXPECT_EQ(model.index(0, 1).data().toString(), QString::fromLatin1(c.firstGroup));
    }
    EXPECT_FALSE(model.index(c.rows, 0).isValid());
}

// 61 records make pages of 30, 30 and 1. Page 0 and pages past the end, such as 2 of 25 records,
// show nothing rather than the nearest page.
INSTANTIATE_TEST_SUITE_P(Pages, LogModelPages,
                         ::testing::Values(PageCase{0, 1, 0, ""}, PageCase{25, 1, 25, "g1"},
                                           PageCase{25, 2, 0, ""}, PageCase{60, 1, 30, "g1"},
                                           PageCase{60, 2, 30, "g31"}, PageCase{61, 3, 1, "g61"},
                                           PageCase{61, 0, 0, ""}, PageCase{61, 4, 0, ""}),
                         [](const ::testing::TestParamInfo<PageCase> &info) {
                             // gtest needs unique names without spaces or punctuation, so a pair
                             // of record count and page may be listed only once.
                             return "Records" + std::to_string(info.param.records) + "Page" +
                                    std::to_string(info.param.page);
                         });

// Local system logs have four columns with the type first; device logs six with the device name.
TEST(LogModel, LayoutsFollowKindAndPlace)
{
    KXLocalLogsModel model;
    model.updateHeaderData(2, true);
    model.setLogs(records(1));
    model.onePageLogs(1);
    ASSERT_EQ(model.columnCount(), 4);
    EXPECT_EQ(model.index(0, 1).data().toString(), QStringLiteral("t1"));
    EXPECT_EQ(model.index(0, 3).data().toString(), QStringLiteral("x1"));
    EXPECT_EQ(model.headerData(1, Qt::Horizontal).toString(), LoadStringFromID(492));
    // The records stay; only the layout changes, and the page is asked for again before the cells
    // are read.
    model.updateHeaderData(2, false);
    model.onePageLogs(1);
    ASSERT_EQ(model.columnCount(), 6);
    EXPECT_EQ(model.index(0, 1).data().toString(), QStringLiteral("d1"));
    EXPECT_EQ(model.headerData(1, Qt::Horizontal).toString(), LoadStringFromID(491));
    model.updateHeaderData(0, true);
    model.onePageLogs(1);
    EXPECT_EQ(model.index(0, 1).data().toString(), QStringLiteral("g1"));
    // The widest layout here has sections 0 to 5, so 6 is the first one outside it.
    EXPECT_FALSE(model.headerData(6, Qt::Horizontal).isValid());
    EXPECT_FALSE(model.headerData(0, Qt::Vertical).isValid());
}

// New records replace and delete the old ones; a page asked for afterwards shows only new ones.
TEST(LogModel, ReplacingDeletesThePreviousRecords)
{
    KXLocalLogsModel model;
    QList<KXLogBaseClass *> first = records(2);
    // A QPointer becomes null when its object is destroyed, so the deletion can be checked without
    // touching freed memory.
    QPointer<KXLogBaseClass> old = first[0];
    model.setLogs(first);
    model.onePageLogs(1);
    model.resetLogModel(records(1));
    EXPECT_TRUE(old.isNull());
    // Resetting shows no rows, although a new record is held, until a page is asked for.
    EXPECT_EQ(model.rowCount(), 0);
    model.onePageLogs(1);
    EXPECT_EQ(model.rowCount(), 1);
}

} // namespace
