// The two download dialogs as the playback page shows them (in their frame, under the application's style
// sheet, on the X server): every text and picture legible by the page-shot check, the by-file list with
// more files than it shows, its times whole and its columns all in view.
#include <QApplication>
#include <QFile>
#include <QHeaderView>
#include <QScrollBar>
#include <QTableView>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

#include "widgets/CXmlLanguage.h"
#include "widgets/Dialog_Base.h"
#include "widgets/KXKitServices.h"
#include "widgets/KXStyleSheet.h"
#include "widgets/ResFun.h"
#include "playback/Widget_Playback_DownloadRecord_Cut.h"
#include "playback/Widget_Playback_DownloadRecord_File.h"
#include "support/PageShot.h"

namespace kxtest {
namespace {

DateTime at(int h, int m, uint8_t mark = 0)
{
    DateTime t;
    t.year = 2026;
    t.month = 12;
    t.day = 14;
    t.hour = uint8_t(h);
    t.minute = uint8_t(m);
    t.second = 0;
    t.reserved = mark;
    return t;
}

// Ten-minute files from 00:00, 18 MiB each, as a day search of run.sh's devsim finds them; the first one
// begins in summer time, which its begin cell marks.
QList<_recfile_info_t> tenMinuteFiles(int count)
{
    QList<_recfile_info_t> files;
    for (int k = 0; k < count; ++k) {
        _recfile_info_t r;
        r.detail.begin = at(k / 6, k % 6 * 10, k == 0 ? 1 : 0);
        r.detail.end = at((k + 1) / 6, (k + 1) % 6 * 10);
        r.detail.size = 18u << 20;
        r.fileIndex = k;
        files << r;
    }
    return files;
}

class StyledDownloads : public ::testing::Test
{
protected:
    void SetUp() override
    {
        QFile sheet(ResFun::GetResUrlByName(QStringLiteral("Kestrova_gray1"), ResFun::Qss, true));
        ASSERT_TRUE(sheet.open(QIODevice::ReadOnly));
        qApp->setStyleSheet(QString::fromUtf8(sheet.readAll()));
        // The frames' title bars take their look from the kit's style service, as in the client.
        KXKitServices::setWidgetStyleSheet(&m_frameStyle);
    }
    void TearDown() override
    {
        KXKitServices::setWidgetStyleSheet(nullptr);
        qApp->setStyleSheet(QString());
    }

    /** The dialog in its frame, shown and laid out, and its shot's legibility faults. */
    static QStringList shownFaults(Dialog_Base &frame)
    {
        frame.show();
        if (!QTest::qWaitForWindowExposed(&frame))
            return {QStringLiteral("the frame does not show")};
        QTest::qWait(200);
        const PageShot shot = PageShot::take(&frame);
        return shot.faults({}) + shot.legibilityFaults();
    }

    KXStyleSheet m_frameStyle;
};

TEST_F(StyledDownloads, ByFileShowsWholeRowsWholeTimesAndEveryColumn)
{
    QList<_recfile_info_t> files = tenMinuteFiles(20);
    auto *content = new Widget_Playback_DownloadRecord_File;
    content->SetChannelInfo(nullptr, &files);
    Dialog_Base frame(content, LoadStringFromID(72));
    const QStringList faults = shownFaults(frame);
    EXPECT_TRUE(faults.isEmpty()) << faults.join(QLatin1Char('\n')).toStdString();

    auto *table = content->findChild<QTableView *>(QStringLiteral("tableWiew"));
    ASSERT_NE(table, nullptr);
    EXPECT_GT(table->verticalScrollBar()->maximum(), 0) << "more files than rows: the list scrolls";
    EXPECT_EQ(table->horizontalScrollBar()->maximum(), 0) << "every column in view";
    const int row = table->verticalHeader()->defaultSectionSize();
    EXPECT_EQ(table->viewport()->height() % row, 0)
        << "a whole number of rows: " << table->viewport()->height() << " px of " << row << " px rows";
    for (int column : {1, 2}) {
        for (int r : {0, 1}) {
            const QString text = table->model()->index(r, column).data().toString();
            SCOPED_TRACE(text.toStdString());
            EXPECT_LE(table->fontMetrics().horizontalAdvance(text) + 8, table->columnWidth(column))
                << "the whole time shows";
        }
    }
    const int lastX = table->horizontalHeader()->sectionViewportPosition(5) + table->columnWidth(5);
    EXPECT_LE(lastX, table->viewport()->width()) << "the path column ends inside the list";
}

TEST_F(StyledDownloads, ByTimeReadsWithItsRevealButtons)
{
    QList<_recfile_info_t> files = tenMinuteFiles(6);
    auto *content = new Widget_Playback_DownloadRecord_Cut;
    KXDownload_Cut cut{};
    cut.window = 0;
    cut.beginTime = at(0, 10);
    cut.endTime = at(0, 40);
    cut.recFiles = &files;
    content->SetCutInfo(cut);
    content->InitDownloadWnd();
    Dialog_Base frame(content, LoadStringFromID(72));
    for (bool enabled : {false, true}) {
        SCOPED_TRACE(enabled ? "reveal enabled" : "reveal disabled");
        content->SetBtnPathEnable(enabled);
        const QStringList faults = shownFaults(frame);
        EXPECT_TRUE(faults.isEmpty()) << faults.join(QLatin1Char('\n')).toStdString();
    }
}

} // namespace
} // namespace kxtest
