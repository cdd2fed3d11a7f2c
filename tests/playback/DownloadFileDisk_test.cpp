// The download-by-file dialog as the operator sees it (a page shot), and a target folder on a volume too
// small for the files: refused before anything starts. The small volume is a tmpfs that only a mount
// namespace of the test's own can give (kxplayback_download_tiny_disk); elsewhere that case is left out.
#include <QCoreApplication>
#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

#include "widgets/CXmlLanguage.h"
#include "settings/KXAppSettingItemBase.h"
#include "playback/KXPBDownloadFileDelegate.h"
#include "settings/KXSharedSettings.h"
#include "PlaybackPageSearchFixture.h"
#include "playback/Widget_Playback.h"
#include "playback/Widget_Playback_DownloadRecord_File.h"
#include "playback/Widget_Playback_TimeCtrl.h"
#include "support/PageShot.h"
#include "support/Pictures.h"
#include "support/PopupWatch.h"

namespace kxtest {

// Drives the by-file download dialog on its own over records that a real page search has found.
// givenDialog builds the chain from device simulator to page, search, record list and dialog, and
// has to run before tickRow and button, which use the pointers it sets. The dialog changes the
// page's records in place, so a test acts through the widgets and reads a row's state back through
// records. One test judges a picture of the dialog, the other presses download where the run must
// be turned down.
class DownloadFileDialog : public PlaybackPageSearchTest
{
protected:
    void TearDown() override
    {
        // The dialog works on records taken from the page and its model clears their marks when it
        // ends, so it has to go before the base fixture is torn down.
        dialog.reset();
        PlaybackPageSearchTest::TearDown();
    }
    /** The dialog over four one-minute files of channel 0 found by the page, downloading into folder. */
    void givenDialog(const QString &folder)
    {
        // Both settings are written before the dialog is built, because it takes its folder from
        // them when it opens.
        KXAppSettingItemBase::settings()->setValue(QStringLiteral("file/video"), folder);
        KXAppSettingItemBase::settings()->setValue(QStringLiteral("file/RecordType"), 2);
        ASSERT_TRUE(givenDevsim(
            {"--record-file-minutes", "1", "--record", "0=2026-12-14T10:00:00..2026-12-14T10:04:00"}, 1));
        givenPage();
        ASSERT_TRUE(tickAndWaitForMarks(0));
        ASSERT_TRUE(search());
        records = page->timeCtrl()->getAllRecFiles(0);
        ASSERT_NE(records, nullptr);
        ASSERT_EQ(records->size(), 4);
        // Hidden, not destroyed: the records handed to the dialog come from this page's time
        // control.
        page->hide();
        dialog = std::make_unique<Widget_Playback_DownloadRecord_File>();
        dialog->SetChannelInfo(channels.at(0), records);
        dialog->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog.get()));
        table = dialog->findChild<QTableView *>(QStringLiteral("tableWiew"));
        ASSERT_NE(table, nullptr);
    }
    void tickRow(int row)
    {
        // Only rect is filled in, and the check box is worked out from it. visualRect gives
        // viewport coordinates, which is what a click on the viewport expects.
        QStyleOptionViewItem option;
        option.rect = table->visualRect(table->model()->index(row, 0));
        QTest::mouseClick(table->viewport(), Qt::LeftButton, {},
                          KXPBDownloadFileDelegate::getCheckBoxRect(option).center());
    }
    QPushButton *button(int textId) const
    {
        // Buttons are found by their caption from the loaded string table; null when none carries
        // it.
        for (QPushButton *b : dialog->findChildren<QPushButton *>())
            if (b->text() == LoadStringFromID(textId))
                return b;
        return nullptr;
    }

    QList<_recfile_info_t> *records = nullptr;
    std::unique_ptr<Widget_Playback_DownloadRecord_File> dialog;
    QTableView *table = nullptr;
};

TEST_F(DownloadFileDialog, ShowsTheFilesTheirTicksAndTheControls)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    givenDialog(folder.path());
    // Rows 0 and 2 stay unticked, to be compared with the ticked ones.
    for (int row : {3, 1})
        tickRow(row);
    const PageShot shot = PageShot::take(dialog.get());
    const QString dir = QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("shots"));
    ASSERT_TRUE(QDir().mkpath(dir));
    const QStringList faults = shot.check(
        dir, QStringLiteral("download-by-file"),
        {QStringLiteral("tableWiew"), QStringLiteral("m_pLabTitle"), QStringLiteral("m_pLabSelectSize"),
         QStringLiteral("m_pLineEditDownload"), QStringLiteral("tablebtn")});
    EXPECT_TRUE(faults.isEmpty()) << faults.join('\n').toStdString();
    // The download, stop and folder buttons, each legible.
    EXPECT_EQ(shot.named(QStringLiteral("tablebtn")).size(), 3);
    for (const char *name : {"m_pLabTitle", "m_pLabSelectSize"}) {
        SCOPED_TRACE(name);
        const QList<ShotWidget> found = shot.named(QLatin1String(name));
        ASSERT_EQ(found.size(), 1);
        const TextContrast contrast = textContrast(shot.region(found.first().globalRect));
        EXPECT_GE(contrast.ratio, 3.0);
        EXPECT_GT(contrast.inkRuns, 1);
    }
    // Bytes divided by 1048576, with two decimals: two ticked files of 1048576 bytes each would
    // read 2.00M.
    EXPECT_EQ(
        dialog->findChild<QLabel *>(QStringLiteral("m_pLabSelectSize"))->text(),
        QString::asprintf("%0.2fM", (records->at(3).detail.size + records->at(1).detail.size) / 1048576.0));
    // A ticked row's status reads otherwise than an unticked one's as soon as it is ticked.
    const auto statusCell = [this](int row) {
        // The cell goes into global coordinates, as the shot's regions are addressed, and loses 2
        // px on each side so that whatever is drawn at its edge does not count.
        const QRect cell = table->visualRect(table->model()->index(row, 4));
        return QRect(table->viewport()->mapToGlobal(cell.topLeft()), cell.size()).adjusted(2, 2, -2, -2);
    };
    EXPECT_NE(shot.region(statusCell(1)), shot.region(statusCell(0)));
    // A second ticked row with the same picture shows that the difference comes from the tick and
    // not from the row.
    EXPECT_EQ(shot.region(statusCell(1)), shot.region(statusCell(3)));
    // Every row of the list lies inside the shot's table.
    const QRect tableArea = shot.named(QStringLiteral("tableWiew")).first().globalRect;
    for (int row = 0; row < 4; ++row) {
        const QRect cell = table->visualRect(table->model()->index(row, 1));
        EXPECT_TRUE(tableArea.contains(QRect(table->viewport()->mapToGlobal(cell.topLeft()), cell.size())))
            << row;
    }
}

TEST_F(DownloadFileDialog, ATargetTooSmallIsRefusedAndNothingStarts)
{
    const QByteArray tiny = qgetenv("KX_TINY_DISK");
    // qgetenv gives an empty array for an unset variable too, so both cases skip.
    if (tiny.isEmpty())
        GTEST_SKIP() << "runs in a mount namespace with a small tmpfs (kxplayback_download_tiny_disk)";
    const QString folder = QString::fromLocal8Bit(tiny);
    givenDialog(folder);
    // Ties the case to a mount of this size; a larger one fails here, and the files might then fit
    // on it.
    EXPECT_EQ(dialog->findChild<QLabel *>(QStringLiteral("m_pLabFreeSize"))->text(), QStringLiteral("02M"));
    tickRow(0);
    button(833)->click();
    EXPECT_EQ(popupTexts().last(), LoadStringFromID(1169));
    EXPECT_FALSE(dialog->isRunning());
    // A ticked row is in state 1. The refusal keeps the tick and does not put the row back to 0.
    EXPECT_EQ(records->at(0).downloadState, 1) << "still waiting";
    EXPECT_TRUE(button(833)->isEnabled());
    EXPECT_EQ(kxdev_test::filesBelow(folder), QStringList());
    // Runs whatever the click has queued, since a start put off to the event loop would show only
    // now.
    QCoreApplication::processEvents();
    EXPECT_FALSE(dialog->isRunning()) << "no tick starts a file either";
}

} // namespace kxtest
