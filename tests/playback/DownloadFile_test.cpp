// Downloads by file: the list's checks, sizes and marks on made-up segments, and whole downloads from a
// devsim recording found by the page's own day search, read back by ffprobe, with the device's failures,
// a stop half way and the reveal of a downloaded file's folder through a launcher of the test's own.
#include <QApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QUrl>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "widgets/CXmlLanguage.h"
#include "widgets/Dialog_Base.h"
#include "settings/KXAppSettingItemBase.h"
#include "playback/KXPBDownloadFileDelegate.h"
#include "playback/KXPBDownloadFileModel.h"
#include "settings/KXSharedSettings.h"
#include "shell/Model_ServiceLocator.h"
#include "PlaybackPageSearchFixture.h"
#include "playback/Widget_Playback.h"
#include "playback/Widget_Playback_DownloadRecord_File.h"
#include "playback/Widget_Playback_TimeCtrl.h"
#include "devices/kxChannelData.h"
#include "support/Pictures.h"
#include "support/PopupWatch.h"
#include <QSignalSpy>

namespace {

// Tests downloading by file at two levels. The first group drives the list model alone: ticks go
// in through setData or the header's state, and signals, cell texts and the marks in the record
// list are read back. The second drives the real dialog with mouse clicks over records from a page
// search, so that model, run and device all leave their results in the same records. A row's
// downloadState links the two: 0 is unticked, 1 ticked and waiting, 2 downloading, 3 done. The
// last test opens the dialog from the page's own button.
constexpr int kRunWaitMs = 180000;

// All times fall on one fixed day. The mark goes into reserved, from which the list takes its
// summer time prefix.
DateTime dt(int h, int m, int s, uint8_t mark = 0)
{
    DateTime t;
    t.year = 2026;
    t.month = 12;
    t.day = 14;
    t.hour = uint8_t(h);
    t.minute = uint8_t(m);
    t.second = uint8_t(s);
    t.reserved = mark;
    return t;
}

// One minute from h:m. The end is minute m + 1 without a carry into the hour, so m has to stay
// below 59. Only the begin time carries the mark.
_recfile_info_t segment(int h, int m, uint32_t bytes, uint8_t mark = 0)
{
    _recfile_info_t r;
    r.detail.begin = dt(h, m, 0, mark);
    r.detail.end = dt(h, m + 1, 0);
    r.detail.size = bytes;
    r.fileIndex = m;
    return r;
}

void setSetting(const char *key, const QVariant &value)
{
    KXAppSettingItemBase::settings()->setValue(QLatin1String(key), value);
}

QString text(int id)
{
    return LoadStringFromID(id);
}

using kxdev_test::ffprobe;
using kxdev_test::filesBelow;
using kxdev_test::Probe;

// ---- the list on made-up segments -------------------------------------------------------------------

class DownloadList : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // 1048576 bytes each, so a selection's size in M equals the number of ticked rows.
        for (int m = 0; m < 5; ++m)
            records << segment(10, m, 1048576);
        model.setRecfileInfo(&records);
    }
    void check(int row, bool on)
    {
        ASSERT_TRUE(model.setData(model.index(row, 0), on ? Qt::Checked : Qt::Unchecked,
                                  KXPBDownloadFileModel::CheckedRole));
    }
    QString cell(int row, int column) const { return model.index(row, column).data().toString(); }

    // Declared before the model and so destroyed after it: the model's end still writes to these
    // records.
    QList<_recfile_info_t> records;
    KXPBDownloadFileModel model;
};

TEST_F(DownloadList, KeepsTheTickOrderAndTellsTheHeaderState)
{
    // The header is told Qt's check states as numbers: 0 for no row ticked, 1 for some, 2 for all.
    QSignalSpy header(&model, &KXPBDownloadFileModel::checkStateToHeaderView);
    check(4, true);
    check(1, true);
    check(2, true);
    // The order of ticking, not of rows; a run later downloads in this order.
    EXPECT_EQ(model.getChkFileLs(), (QList<int>{4, 1, 2}));
    EXPECT_EQ(records[4].downloadState, 1);
    EXPECT_EQ(cell(4, 4), text(836));
    EXPECT_EQ(cell(0, 4), text(835));
    ASSERT_EQ(header.count(), 3);
    EXPECT_EQ(header.last().at(0).toInt(), 1);

    QSignalSpy size(&model, &KXPBDownloadFileModel::updateSelectFileSizeReq);
    // Ticking through the header puts the list in row order, so 4, 1, 2 becomes 0 to 4. The size
    // is reported once for the whole change, not once per row.
    model.headerViewStateToTable(Qt::Checked);
    EXPECT_EQ(model.getChkFileLs(), (QList<int>{0, 1, 2, 3, 4}));
    ASSERT_EQ(size.count(), 1);
    EXPECT_DOUBLE_EQ(size.last().at(0).toDouble(), 5.0);
    header.clear();
    // Taking row 3 out keeps the others in order, and with four of five left the header falls from
    // 2 to 1.
    check(3, false);
    EXPECT_EQ(model.getChkFileLs(), (QList<int>{0, 1, 2, 4}));
    ASSERT_EQ(header.count(), 1);
    EXPECT_EQ(header.last().at(0).toInt(), 1);
    // The fifth tick completes the set, so the header returns to 2 without being clicked itself.
    check(3, true);
    EXPECT_EQ(header.last().at(0).toInt(), 2);

    model.headerViewStateToTable(Qt::Unchecked);
    EXPECT_TRUE(model.getChkFileLs().isEmpty());
    EXPECT_EQ(size.last().at(0).toDouble(), 0.0);
    // One tick on and off again: when the last one goes the header must reach 0 and not stay at 1.
    check(0, true);
    header.clear();
    check(0, false);
    ASSERT_EQ(header.count(), 1);
    EXPECT_EQ(header.last().at(0).toInt(), 0);
    EXPECT_TRUE(model.IsDownloadCompleted()) << "nothing checked is nothing left to do";
}

// A view or a test probe that walks the rows under each cell must find none: a flat list.
TEST_F(DownloadList, HasNoRowsUnderItsCells)
{
    // Called through the base interface, as a view does, so the model's overrides answer whatever
    // access they are declared with.
    const QAbstractItemModel &list = model;
    ASSERT_EQ(list.rowCount(), 5);
    for (const QModelIndex &cell : {list.index(0, 0), list.index(4, 5)}) {
        EXPECT_EQ(list.rowCount(cell), 0);
        EXPECT_EQ(list.columnCount(cell), 0);
        EXPECT_FALSE(list.hasChildren(cell));
        EXPECT_FALSE(list.index(0, 0, cell).isValid());
    }
}

TEST_F(DownloadList, ShowsTimesSizesProgressAndPaths)
{
    // Begin marks 1, 2 and 7: the first two get a prefix, 7 gets none. 943718 / 1048576 is just
    // under 0.9 and is rounded to 0.90M.
    records[0] = segment(10, 0, 1048576, 1);
    records[1] = segment(10, 1, 943718, 2);
    records[2] = segment(10, 2, 0, 7);
    model.setRecfileInfo(&records);
    EXPECT_EQ(cell(0, 1), QStringLiteral("2026-12-14 DST1-10:00:00"));
    EXPECT_EQ(cell(0, 2), QStringLiteral("2026-12-14 10:01:00"));
    EXPECT_EQ(cell(1, 1), QStringLiteral("2026-12-14 DST2-10:01:00"));
    EXPECT_EQ(cell(2, 1), QStringLiteral("2026-12-14 10:02:00"));
    EXPECT_EQ(cell(0, 3), QStringLiteral("1.00M"));
    EXPECT_EQ(cell(1, 3), QStringLiteral("0.90M"));

    const QModelIndex bar = model.index(0, 4);
    // The arguments are row, percent and state. A running row at 0 percent has neither a text nor
    // a percent value; at 37 the value comes through unchanged.
    model.updateDownloadState(0, 0, 2);
    EXPECT_EQ(cell(0, 4), QString());
    EXPECT_FALSE(bar.data(KXPBDownloadFileModel::PercentRole).isValid());
    model.updateDownloadState(0, 37, 2);
    EXPECT_EQ(bar.data(KXPBDownloadFileModel::PercentRole).toInt(), 37);
    model.updateDownloadState(9, 50, 2); // beyond the list: ignored

    check(0, true);
    model.updateDownloadState(0, 0, 3);
    model.updateDownloadFilePath(0, QStringLiteral("/tmp/a.mp4"));
    EXPECT_EQ(cell(0, 4), text(838));
    EXPECT_EQ(model.index(0, 5).data(KXPBDownloadFileModel::PathRole).toString(),
              QStringLiteral("/tmp/a.mp4"));
    EXPECT_FALSE(model.index(1, 5).data(KXPBDownloadFileModel::PathRole).isValid());
    // Only ticked rows count: row 0 is the one ticked and is done, so the run is complete although
    // rows 1 to 4 never started.
    EXPECT_TRUE(model.IsDownloadCompleted());
    // Unticking a finished row takes back its done text but keeps the path of the file.
    check(0, false);
    EXPECT_EQ(cell(0, 4), text(835));
    EXPECT_EQ(model.index(0, 5).data(KXPBDownloadFileModel::PathRole).toString(),
              QStringLiteral("/tmp/a.mp4"));
}

TEST_F(DownloadList, ItsEndClearsTheMarksOfThePagesSegments)
{
    QList<_recfile_info_t> page{segment(9, 0, 10), segment(9, 1, 10)};
    {
        // The list has a block of its own so that it ends while page is still alive and the loop
        // below can see what it left behind.
        KXPBDownloadFileModel list;
        list.setRecfileInfo(&page);
        list.headerViewStateToTable(Qt::Checked);
        // One row waiting and one running at 40 percent, so that both state and percent have
        // something to clear.
        list.updateDownloadState(1, 40, 2);
        EXPECT_EQ(page[0].downloadState, 1);
    }
    for (const _recfile_info_t &r : page) {
        EXPECT_EQ(r.downloadState, 0);
        EXPECT_EQ(r.downloadPercent, 0);
    }
}

} // namespace

// ---- the dialog against devsim --------------------------------------------------------------------------

namespace kxtest {

// The usual order in a test is givenDialog, tickRow, pressDownload, waitForRunEnd. givenDialog
// sets records, dialog and table, and the other helpers rely on them.
class DownloadByFile : public PlaybackPageSearchTest
{
protected:
    void SetUp() override
    {
        PlaybackPageSearchTest::SetUp();
        ASSERT_TRUE(m_home.isValid());
        // Every character a shell would act on, and one beyond Latin-1.
        m_records = m_home.filePath(QStringLiteral("rec $(touch x) 'q' \"dq\" \u00e9"));
        ASSERT_TRUE(QDir().mkpath(m_records));
        setSetting("file/video", m_records);
        setSetting("file/RecordType", 2);
    }
    void TearDown() override
    {
        // The dialog's model still clears marks in the page's records as it ends, so it goes
        // before the base fixture is torn down.
        dialog.reset();
        PlaybackPageSearchTest::TearDown();
    }

    /** devsim with four one-minute files on channel 0 from 10:00, found by the page's search of window 0,
     *  and the dialog over them. */
    void givenDialog(std::vector<std::string> extra = {})
    {
        // Extra options follow the basic ones, so that a test can add faults or delays to the same
        // four files.
        std::vector<std::string> args{"--record-file-minutes", "1", "--record",
                                      "0=2026-12-14T10:00:00..2026-12-14T10:04:00"};
        args.insert(args.end(), extra.begin(), extra.end());
        ASSERT_TRUE(givenDevsim(args, 1));
        givenPage();
        ASSERT_TRUE(tickAndWaitForMarks(0));
        ASSERT_TRUE(search());
        records = page->timeCtrl()->getAllRecFiles(0);
        ASSERT_NE(records, nullptr);
        ASSERT_EQ(records->size(), 4);
        dialog = std::make_unique<Widget_Playback_DownloadRecord_File>();
        dialog->SetChannelInfo(channels.at(0), records);
        dialog->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog.get()));
        table = dialog->findChild<QTableView *>(QStringLiteral("tableWiew"));
        ASSERT_NE(table, nullptr);
    }
    /** Clicks the check image of a row as the operator does. */
    void tickRow(int row)
    {
        QStyleOptionViewItem option;
        option.rect = table->visualRect(table->model()->index(row, 0));
        QTest::mouseClick(table->viewport(), Qt::LeftButton, {},
                          KXPBDownloadFileDelegate::getCheckBoxRect(option).center());
    }
    // Null when no button has the caption. 833 is the download button, 834 the stop button.
    QPushButton *button(int textId) const
    {
        for (QPushButton *b : dialog->findChildren<QPushButton *>())
            if (b->text() == text(textId))
                return b;
        return nullptr;
    }
    void pressDownload() { button(833)->click(); }
    bool waitForRunEnd()
    {
        // qWaitFor keeps the event loop turning, so the run can go on meanwhile; it gives false
        // after 180000 ms, three minutes.
        return QTest::qWaitFor([this] { return !dialog->isRunning(); }, kRunWaitMs);
    }
    int state(int row) const { return records->at(row).downloadState; }
    // Asked from the model, so it needs a live dialog, while state reads the page's record and
    // works without one.
    QString path(int row) const
    {
        return table->model()->index(row, 5).data(KXPBDownloadFileModel::PathRole).toString();
    }
    // The day in the name is that of the recording.
    QString dayFolder() const { return QDir(m_records).filePath(QStringLiteral("Download Record/20261214")); }

    QTemporaryDir m_home;
    QString m_records;
    QList<_recfile_info_t> *records = nullptr;
    std::unique_ptr<Widget_Playback_DownloadRecord_File> dialog;
    // A child of the dialog: after dialog.reset() it must be looked up again before use.
    QTableView *table = nullptr;
};

TEST_F(DownloadByFile, TickedFilesDownloadOneByOneInTickOrderAndRevealTheirFolder)
{
    givenDialog();
    QList<int> finished;
    // Notes each row the first time a model reset shows it as done. Rows seen together are noted
    // in row order, so 2 comes first only if it ended before the others.
    QObject::connect(table->model(), &QAbstractItemModel::modelReset, [&] {
        for (int row = 0; row < records->size(); ++row)
            if (state(row) == 3 && !finished.contains(row))
                finished << row;
    });
    for (int row : {2, 0, 1})
        tickRow(row);
    pressDownload();
    EXPECT_TRUE(dialog->isRunning());
    EXPECT_FALSE(button(833)->isEnabled());
    ASSERT_TRUE(waitForRunEnd());
    EXPECT_EQ(finished, (QList<int>{2, 0, 1}));
    // Row 3 was never ticked and must stay untouched.
    EXPECT_EQ(state(3), 0);
    EXPECT_TRUE(path(3).isEmpty());
    for (int row : {2, 0, 1}) {
        SCOPED_TRACE(row);
        EXPECT_EQ(table->model()->index(row, 4).data().toString(), text(838));
        ASSERT_FALSE(path(row).isEmpty());
        EXPECT_EQ(QFileInfo(path(row)).absolutePath(), dayFolder());
        const Probe probe = ffprobe(path(row));
        EXPECT_EQ(probe.codec, QStringLiteral("h264"));
        EXPECT_NEAR(probe.seconds, 60.0, 1.0);
    }
    // Exactly the three results, with no temporary file left beside them.
    EXPECT_EQ(filesBelow(m_records).size(), 3);
    EXPECT_TRUE(button(833)->isEnabled());
    EXPECT_FALSE(button(834)->isEnabled());
    // The ticked rows are all done, which gives message 995; a press with no tick at all gives
    // 994.
    pressDownload();
    EXPECT_EQ(popupTexts().last(), text(995));

    // The reveal hands the folder to the desktop's launcher as one argument; a launcher of the test's own
    // stands first in PATH and notes what it was given.
    QTemporaryDir bin;
    ASSERT_TRUE(bin.isValid());
    const QString noted = bin.filePath(QStringLiteral("noted"));
    QFile launcher(bin.filePath(QStringLiteral("xdg-open")));
    ASSERT_TRUE(launcher.open(QIODevice::WriteOnly));
    // The script writes the argument count and the first argument to a .part file and then renames
    // it, so noted appears only once it is complete. The wait below looks for nothing but its
    // existence. arg fills in each %1 and leaves the %s of printf alone.
    launcher.write(
        QStringLiteral("#!/bin/sh\nprintf '%s\\n' \"$#\" \"$1\" > \"%1.part\"\nmv \"%1.part\" \"%1\"\n")
            .arg(noted)
            .toUtf8());
    launcher.close();
    launcher.setPermissions(launcher.permissions() | QFileDevice::ExeOwner);
    const QByteArray oldPath = qgetenv("PATH");
    // Put in front of the old value and not in its place, because the script itself still has to
    // find mv.
    qputenv("PATH", bin.path().toLocal8Bit() + ':' + oldPath);
    const QRect cell = table->visualRect(table->model()->index(2, 5));
    QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, cell.center());
    const bool launched = QTest::qWaitFor([&] { return QFile::exists(noted); }, 60000);
    // Restored before the assertion, which leaves the test at once if nothing was launched.
    qputenv("PATH", oldPath);
    ASSERT_TRUE(launched);
    QFile note(noted);
    ASSERT_TRUE(note.open(QIODevice::ReadOnly));
    const QStringList lines = QString::fromUtf8(note.readAll()).split(QLatin1Char('\n'));
    ASSERT_GE(lines.size(), 2);
    // A count of 1 shows that the folder's blanks and quotes did not split it into several
    // arguments.
    EXPECT_EQ(lines[0], QStringLiteral("1"));
    // The argument is a URL; toLocalFile undoes its encoding before the comparison.
    EXPECT_EQ(QUrl(lines[1]).toLocalFile(), dayFolder());
    // Had a shell expanded the $(touch x) in the folder's name, a file x would have been created;
    // the working folder, the launcher's folder and the home folder are looked at.
    EXPECT_FALSE(QFile::exists(QStringLiteral("x")));
    EXPECT_FALSE(QFile::exists(bin.filePath(QStringLiteral("x"))));
    EXPECT_FALSE(QFile::exists(m_home.filePath(QStringLiteral("x"))));
}

struct FailureCase
{
    const char *name;
    std::vector<std::string> devsim;
    bool downloaded;
};
// gtest finds this by its argument's namespace and prints a case by name, where it would otherwise
// dump the struct's bytes.
void PrintTo(const FailureCase &c, std::ostream *os)
{
    *os << c.name;
}

class DownloadFailure : public DownloadByFile, public ::testing::WithParamInterface<FailureCase>
{
};

// A failed row goes back to 1 and not to 0, so it keeps its tick and another press would try it
// again.
TEST_P(DownloadFailure, OnlyACleanCloseCountsAsDownloaded)
{
    const FailureCase &c = GetParam();
    givenDialog(c.devsim);
    tickRow(1);
    pressDownload();
    ASSERT_TRUE(waitForRunEnd());
    if (c.downloaded) {
        EXPECT_EQ(state(1), 3);
        // The full minute has to be there: a file that ended at the reset would be too short.
        EXPECT_NEAR(ffprobe(path(1)).seconds, 60.0, 1.0);
        EXPECT_FALSE(popupTexts().contains(text(1363)));
    } else {
        EXPECT_EQ(state(1), 1) << "the row waits for the next run";
        EXPECT_TRUE(path(1).isEmpty());
        EXPECT_EQ(filesBelow(m_records), QStringList()) << "the partial file is removed";
        EXPECT_TRUE(popupTexts().contains(text(1363)));
    }
    EXPECT_TRUE(button(833)->isEnabled());
}

// A single reset must be recovered from, while a close repeated up to 1000 times must end as a
// failure. The lambda puts the case's name into the test's name, so names must be unique and made
// of letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    Device, DownloadFailure,
    ::testing::Values(FailureCase{"Refused", {"--download-refuse", "50"}, false},
                      FailureCase{"ClosedEveryTime",
                                  {"--download-close-after", "100", "--download-close-times", "1000"},
                                  false},
                      FailureCase{"ResetOnceThenResumed", {"--download-reset-after", "200000"}, true}),
    [](const ::testing::TestParamInfo<FailureCase> &info) { return std::string(info.param.name); });

TEST_F(DownloadByFile, StopPutsOnlyTheRunningRowBackAndClosingStopsTheSession)
{
    // The delay per frame stretches each download, so that the wait below can catch row 1 half
    // way.
    givenDialog({"--download-frame-delay-ms", "3"});
    for (int row : {0, 1, 2})
        tickRow(row);
    pressDownload();
    // Waits until the three rows differ: 0 done, 1 running with some progress, 2 still waiting.
    // The stop may then change row 1 alone, from 2 back to 1 with its percent at 0.
    ASSERT_TRUE(QTest::qWaitFor(
        [this] { return state(0) == 3 && state(1) == 2 && records->at(1).downloadPercent > 0; }, kRunWaitMs));
    button(834)->click();
    EXPECT_FALSE(dialog->isRunning());
    EXPECT_EQ(state(0), 3);
    EXPECT_EQ(state(1), 1);
    EXPECT_EQ(records->at(1).downloadPercent, 0);
    EXPECT_EQ(state(2), 1);
    EXPECT_TRUE(button(833)->isEnabled());
    EXPECT_FALSE(button(834)->isEnabled());

    // A new run goes on with the rows still waiting; closing it half way stops the session and leaves the
    // page's segments without marks.
    pressDownload();
    ASSERT_TRUE(
        QTest::qWaitFor([this] { return state(1) == 2 && records->at(1).downloadPercent > 0; }, kRunWaitMs));
    // Destroyed in the middle of a run without a press on stop, so the end of the dialog has to
    // stop the run itself. The records belong to the page's side and can still be read.
    dialog.reset();
    for (int row = 0; row < records->size(); ++row)
        EXPECT_EQ(records->at(row).downloadState, 0) << row;
    EXPECT_TRUE(Model_ServiceLocator::getPlaybackVideoPath().isNull());
    // Handles what the stopped run may have left in the event queue while this test is still
    // running.
    QCoreApplication::sendPostedEvents();
}

TEST_F(DownloadByFile, ARunStartsOnlyWithFilesAndAFolder)
{
    givenDialog();
    pressDownload();
    EXPECT_EQ(popupTexts().last(), text(994));
    EXPECT_FALSE(dialog->isRunning());

    // The folder comes from the settings when the dialog opens; one removed since is refused.
    dialog.reset();
    ASSERT_TRUE(QDir(m_records).removeRecursively());
    // The records are still the page's and serve the second dialog too, but the table went with
    // the first one and is looked up anew.
    dialog = std::make_unique<Widget_Playback_DownloadRecord_File>();
    dialog->SetChannelInfo(channels.at(0), records);
    dialog->show();
    table = dialog->findChild<QTableView *>(QStringLiteral("tableWiew"));
    tickRow(0);
    pressDownload();
    EXPECT_EQ(popupTexts().last(), text(1168));
    EXPECT_FALSE(dialog->isRunning());
    // The refusal leaves the row ticked and waiting.
    EXPECT_EQ(state(0), 1);
}

} // namespace kxtest

namespace kxtest {

TEST_F(DownloadByFile, ThePagesDownloadButtonOpensTheListOfTheCurrentWindow)
{
    // Does without givenDialog, because here the page has to create the dialog itself. Three
    // minutes in one-minute files give three rows.
    ASSERT_TRUE(givenDevsim(
        {"--record-file-minutes", "1", "--record", "0=2026-12-14T10:00:00..2026-12-14T10:03:00"}, 1));
    givenPage();
    ASSERT_TRUE(tickAndWaitForMarks(0));
    ASSERT_TRUE(search());
    QAbstractButton *download = page->findChild<QAbstractButton *>(QStringLiteral("m_pBtnDownload"));
    ASSERT_NE(download, nullptr);
    ASSERT_TRUE(download->isEnabled());
    // The frame runs modally: a poller inside its event loop looks at it, then closes it.
    int rows = -1;
    QString title, folderLabel;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        for (QWidget *w : QApplication::topLevelWidgets()) {
            auto *frame = qobject_cast<Dialog_Base *>(w);
            auto *content = frame ? frame->findChild<Widget_Playback_DownloadRecord_File *>() : nullptr;
            // A found content implies a non-null frame, so the visibility test is reached only
            // with a valid pointer.
            if (!content || !frame->isVisible())
                continue;
            rows = content->findChild<QTableView *>(QStringLiteral("tableWiew"))->model()->rowCount();
            title = content->findChild<QLabel *>(QStringLiteral("m_pLabTitle"))->text();
            folderLabel = content->findChild<QLabel *>(QStringLiteral("m_pLabDownload"))->text();
            poll.stop();
            // Ends the frame's modal loop, which lets the click below return. The timer is stopped
            // first so that it does not fire again while the frame closes.
            frame->reject();
            return;
        }
    });
    // Started before the click, since the click does not return while the frame is open.
    poll.start(20);
    download->click(); // returns when the frame is closed
    poll.stop();
    // rows is still -1 if the poller never met a visible frame, so this also proves that the
    // dialog opened.
    EXPECT_EQ(rows, 3);
    EXPECT_EQ(title, channels.at(0)->itemName());
    EXPECT_EQ(folderLabel, QStringLiteral("Download directory:"));
    // Closing the dialog leaves the page's own list whole.
    EXPECT_EQ(page->timeCtrl()->getAllRecFiles(0)->size(), 3);
}

} // namespace kxtest
