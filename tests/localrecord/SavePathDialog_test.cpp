// The save-path dialog driven as the operator does (double click on a row's folder, the Save button) with a
// chooser that answers for the operator: folders on the same and on another volume (a real tmpfs in a mount
// namespace of the test's own), a removed folder, a cancel, a refused store while recording, a policy no
// choice matches. What was stored is read back with python3's configparser.
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QHelpEvent>
#include <QProcess>
#include <QPushButton>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QToolTip>

#include <gtest/gtest.h>

// Readable failures; declared before any header instantiates gtest's printers.
inline void PrintTo(const QString &text, std::ostream *out)
{
    *out << '"' << text.toStdString() << '"';
}

#include <memory>
#include <sys/mount.h>

#include "devicemanagement/KXEquipmentHeadView.h"
#include "localrecord/KXLocalRecordHooks.h"
#include "localrecord/KXLocalRecordRegistration.h"
#include "localrecord/KXLocalRecorderState.h"
#include "localrecord/LocalRecOperatModel.h"
#include "localrecord/kxLocalRecDiskModel.h"
#include "localrecord/kxLocalRecManger.h"
#include "localrecord/kxLocalSetRecPath.h"
#include "settings/KXAppSettingItemBase.h"
#include "settings/KXAppSettings.h"
#include "settings/KXSharedSettings.h"
#include "shell/KXExtensionTable.h"
#include "support/AnsweringChooser.h"
#include "support/ClientStyleSheet.h"
#include "support/Eventually.h"
#include "support/FakeDiskSpace.h"
#include "support/MountNamespace.h"
#include "support/PageShot.h"
#include "support/PopupWatch.h"
#include "support/SavePathArray.h"
#include "support/SavePathFixture.h"
#include "widgets/CXmlLanguage.h"
#include "widgets/Dialog_Base.h"
#include "widgets/Dialog_TitleBar.h"
#include "widgets/KXKitServices.h"
#include "widgets/KXStyleSheet.h"
#include "widgets/Model_MsgHelper.h"

using namespace kxlocalrecord_test;

namespace {

// The fixture, the runner and the skip check all take this one name, so a process started inside
// the namespace can be told from the outer one.
const char kInNamespace[] = "KX_SAVEPATH_DIALOG_IN_MOUNT_NAMESPACE";
// Written straight into the settings before a dialog is made, so each case decides which policy
// its combo box starts from.
const QString kPolicyKey = QStringLiteral("localRecord/overwriteIndex");

// Works on whatever widget holds a table named m_pTableDisk, so the dialog and the page share it.
// A failed ASSERT here returns from this helper only, which is why callers wrap the call in
// ASSERT_NO_FATAL_FAILURE.
void doubleClickPath(QWidget *dialog, int row)
{
    auto *table = dialog->findChild<QTableView *>(QStringLiteral("m_pTableDisk"));
    ASSERT_NE(table, nullptr);
    // The rectangle is in viewport coordinates, so the clicks go to the viewport and not to the
    // table. It is empty for a hidden cell or a row that does not exist, and a click at its centre
    // would then prove nothing.
    const QRect cell = table->visualRect(table->model()->index(row, kxLocalRecDiskModel::ColPath));
    ASSERT_FALSE(cell.isEmpty());
    // An item view takes a double click only on the index its press went to.
    QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, cell.center());
    QTest::mouseDClick(table->viewport(), Qt::LeftButton, {}, cell.center());
}

// Runs inside the mount namespace that SavePathDialog.CasesWithAFolderOnAnotherVolume makes.
class SavePathDialogCases : public OtherVolumeFixture
{
protected:
    SavePathDialogCases() : OtherVolumeFixture(kInNamespace) {}
};

// Each case stores two folders and a policy, opens a new dialog on them, double clicks row 0, may
// pick a policy and press Save, and then compares the pop-ups, the dialog's end and the stored
// text.
TEST_F(SavePathDialogCases, ChoosingAndSaving)
{
    struct Case
    {
        const char *why;
        QString row0;     // the current folder as stored
        int storedPolicy; // < -1: none stored
        int shownChoice;  // the text id shown as current, 0 none
        QString answer;   // the chooser's answer, empty: cancelled
        // What the recorder state answers when asked whether a recording runs.
        bool recording;
        int choosePolicy;  // the policy picked before saving; < -1: left alone
        QString start;     // where the chooser must open
        QString rowAfter;  // row 0 after the choice
        QList<int> popups; // text ids of the pop-ups after the choice and the save
        bool save;         // Save pressed
        // True when the dialog must end with ResultAccepted and close; false when it must stay
        // open without having ended.
        bool accepted;
        // One line for the policy, then one line for each folder with its state: 2 for the current
        // folder, 0 for one that is off.
        QString stored; // what configparser reads afterwards
    };
    // Read the first case as: policy 30 is stored and shown as text 1104, the chooser answers c,
    // 90 is picked, and Save leaves "policy 90" with c as current. In the other-volume case pop-up
    // 1123 comes at the choice and row 0 keeps its folder, so the Save that follows stores the old
    // folders and still reports 1122.
    const Case cases[] = {
        {"a folder on the same volume, a new policy",
         a,
         30,
         1104,
         c,
         false,
         90,
         a,
         c,
         {1122},
         true,
         true,
         QStringLiteral("policy 90\n%1 2\n%2 0").arg(c, b)},
        {"a folder on another volume",
         a,
         0,
         1099,
         elsewhere,
         false,
         -2,
         a,
         a,
         {1123, 1122},
         true,
         true,
         QStringLiteral("policy 0\n%1 2\n%2 0").arg(a, b)},
        {"a row whose folder was removed",
         removed,
         7,
         1102,
         c,
         false,
         -2,
         a,
         c,
         {1122},
         true,
         true,
         QStringLiteral("policy 7\n%1 2\n%2 0").arg(c, b)},
        {"cancelled",
         a,
         3,
         1101,
         QString(),
         false,
         14,
         a,
         a,
         {},
         false,
         false,
         QStringLiteral("policy 3\n%1 2\n%2 0").arg(a, b)},
        {"a changed current folder while recording: the folders are refused, the policy is stored",
         a,
         1,
         1100,
         c,
         true,
         365,
         a,
         c,
         {1121},
         true,
         false,
         QStringLiteral("policy 365\n%1 2\n%2 0").arg(a, b)},
        {"a stored policy no choice matches",
         a,
         5,
         0,
         QString(),
         false,
         -2,
         a,
         a,
         {1122},
         true,
         true,
         QStringLiteral("policy 5\n%1 2\n%2 0").arg(a, b)},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.why);
        // The settings are filled before the model and the dialog are made, so that both start
        // from this case's values.
        givenSavePaths({{k.row0, SavePathInfo::Current}, {b, SavePathInfo::Off}});
        settings()->setValue(kPolicyKey, k.storedPolicy);
        // The recorder state belongs to the whole process, so each case installs its own answer
        // and does not inherit the previous one's.
        KXLocalRecorderState::instance().isRecord = [&k] { return k.recording; };
        // A new model for each case keeps a folder chosen but not saved, as in the cancelled or
        // refused cases, from reaching the next.
        kxLocalRecDiskModel model(m_space);
        AnsweringChooser chooser;
        chooser.answer = k.answer;
        auto *dialog = new kxLocalSetRecPath(&model, chooser);
        // Declared after the model and the chooser and therefore destroyed before them, since the
        // dialog shown in this frame uses both.
        Dialog_Base frame(dialog, LoadStringFromID(1181), nullptr, false, 0);
        // Three outcomes: 0 while the dialog has not ended, 1 when it was accepted, -1 for any
        // other end. A refused save must leave 0, which a plain flag could not tell from a
        // rejection.
        int ended = 0;
        QObject::connect(dialog, &kxLocalSetRecPath::doneRequest, dialog,
                         [&ended](ResultType r, QObject *) { ended = r == ResultAccepted ? 1 : -1; });
        frame.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&frame));
        auto *policy = dialog->findChild<QComboBox *>(QStringLiteral("m_pComOverWrite"));
        ASSERT_NE(policy, nullptr);
        // A stored policy without a matching choice, such as 5, must leave the combo box without a
        // current text and not fall back to some other choice.
        EXPECT_EQ(policy->currentText(), k.shownChoice ? LoadStringFromID(k.shownChoice) : QString());
        // Started before the double click, because the choice of a folder can raise a pop-up of
        // its own ahead of the one from Save.
        kxtest::popupWatch().start();

        ASSERT_NO_FATAL_FAILURE(doubleClickPath(dialog, 0));
        // Comparing the whole list also proves that the chooser opened exactly once, so the single
        // click before the double click opened nothing.
        EXPECT_EQ(chooser.starts, QStringList{k.start});
        // The row changes at the choice, before any Save. In the recording case it therefore shows
        // c although storing the folders is refused later.
        EXPECT_EQ(model.rows().at(0).path, k.rowAfter);
        EXPECT_EQ(model.rows().at(1).path, b) << "the other row stays";
        // The policy value is the item's data, not its position, hence findData. The cases use -2
        // to leave the box as it is.
        if (k.choosePolicy >= -1)
            policy->setCurrentIndex(policy->findData(k.choosePolicy));
        // The cancelled case picks 14 but skips this click, and its stored policy must still be 3:
        // picking alone stores nothing.
        if (k.save)
            QTest::mouseClick(dialog->findChild<QPushButton *>(QStringLiteral("tablebtn")), Qt::LeftButton);

        QStringList expected;
        for (int id : k.popups)
            expected << LoadStringFromID(id);
        // Waits only until enough pop-ups have come; the exact comparison below then catches a
        // wrong text, a wrong order or one too many. With none expected the wait ends at once.
        EXPECT_TRUE(
            kxtest::eventually([&] { return kxtest::popupWatch().texts().size() >= expected.size(); }));
        EXPECT_EQ(kxtest::popupWatch().texts(), expected);
        EXPECT_EQ(ended, k.accepted ? 1 : 0) << "the dialog ends accepted only once the folders are stored";
        EXPECT_EQ(frame.isVisible(), !k.accepted) << "a refused or unsaved dialog stays";
        // In the recording case the two parts differ: the policy becomes 365 while the folder
        // lines stay as they were.
        EXPECT_EQ(storedPolicyAndFolders(), k.stored);
        frame.hide();
    }
}

TEST(SavePathDialog, CasesWithAFolderOnAnotherVolume)
{
    // The variable is set only for the inner run, which must not start a namespace run of its own.
    if (qEnvironmentVariableIsSet(kInNamespace))
        GTEST_SKIP() << "already inside the mount namespace";
    kxtest::runInMountNamespace(kInNamespace, QStringLiteral("SavePathDialogCases.*"), 1);
}

using SavePathLeftUnsaved = SavePathFixture;

// The dialog and the page share the save-path rows: a folder chosen in one and left unsaved (the frame
// closed, the page closed) must not be stored by the other's Save.
TEST_F(SavePathLeftUnsaved, TheOtherSaveStoresTheStoredFolders)
{
    const QString a = folder(QStringLiteral("a")), b = folder(QStringLiteral("b")),
                  c = folder(QStringLiteral("c"));
    // The ways to abandon a choice. The first two leave the dialog and save on the page; the last
    // leaves the page and saves in the dialog.
    enum class Leave
    {
        DialogEscape,
        DialogCloseButton,
        PageClosed,
    };
    const struct
    {
        const char *why;
        Leave leave;
    } cases[] = {
        {"the dialog cancelled with Escape, then Save on the page", Leave::DialogEscape},
        {"the dialog closed by its title bar, then Save on the page", Leave::DialogCloseButton},
        {"the page closed unsaved, then Save in the dialog", Leave::PageClosed},
    };
    for (const auto &k : cases) {
        SCOPED_TRACE(k.why);
        givenSavePaths({{a, SavePathInfo::Current}, {b, SavePathInfo::Off}});
        // One model serves both widgets, which is what could let an unsaved choice in one leak
        // into the other's Save.
        kxLocalRecDiskModel model(m_space);
        LocalRecOperatModel channels;
        AnsweringChooser chooser;
        chooser.answer = c;
        auto *dialog = new kxLocalSetRecPath(&model, chooser);
        Dialog_Base frame(dialog, LoadStringFromID(1181), nullptr, false, 0);
        // Held by pointer so that a case can destroy the page halfway, which is how closing it is
        // played. It is built before the choice is made, so it already exists while the dialog
        // changes the shared rows.
        auto page = std::make_unique<kxLocalRecManger>(&model, &channels, chooser);
        page->resize(1004, 600);

        if (k.leave == Leave::PageClosed) {
            page->show();
            ASSERT_TRUE(QTest::qWaitForWindowExposed(page.get()));
            ASSERT_NO_FATAL_FAILURE(doubleClickPath(page.get(), 0));
            // Proves that the choice reached the shared rows; without this the later check for the
            // stored folder would pass even if nothing had been chosen.
            ASSERT_EQ(model.rows().at(0).path, c);
            page.reset();
            frame.show();
            ASSERT_TRUE(QTest::qWaitForWindowExposed(&frame));
            // Row 0 went from the stored folder to the chosen one and must be back by the time the
            // dialog is visible.
            EXPECT_EQ(model.rows().at(0).path, a) << "the dialog shows the stored folder";
            QTest::mouseClick(dialog->findChild<QPushButton *>(QStringLiteral("tablebtn")), Qt::LeftButton);
            EXPECT_EQ(frame.result(), int(ResultAccepted));
        } else {
            frame.show();
            ASSERT_TRUE(QTest::qWaitForWindowExposed(&frame));
            ASSERT_NO_FATAL_FAILURE(doubleClickPath(dialog, 0));
            ASSERT_EQ(model.rows().at(0).path, c);
            if (k.leave == Leave::DialogEscape) {
                // The key goes to the frame, the top-level window, and not to the dialog inside
                // it.
                QTest::keyClick(&frame, Qt::Key_Escape);
            } else {
                auto *close = frame.getDialogTitle()->findChild<QToolButton *>(QStringLiteral("toolbutton"));
                ASSERT_NE(close, nullptr);
                QTest::mouseClick(close, Qt::LeftButton);
            }
            EXPECT_FALSE(frame.isVisible());
            // Escape and the title bar's button must give the same result, distinct from the
            // accepted one.
            EXPECT_EQ(frame.result(), int(ResultClosed));
            page->show();
            ASSERT_TRUE(QTest::qWaitForWindowExposed(page.get()));
            EXPECT_EQ(model.rows().at(0).path, a) << "the page shows the stored folder";
            QPushButton *save = nullptr;
            // The page's Save button is found by its caption; if several buttons carried it, the
            // last one would be used.
            for (QPushButton *candidate : page->findChildren<QPushButton *>())
                save = candidate->text() == LoadStringFromID(224) ? candidate : save;
            ASSERT_NE(save, nullptr);
            QTest::mouseClick(save, Qt::LeftButton);
        }
        // Dropping the text before the first line break removes the policy line, which these cases
        // do not set, and leaves the two folder lines.
        EXPECT_EQ(storedPolicyAndFolders().section(QLatin1Char('\n'), 1),
                  QStringLiteral("%1 2\n%2 0").arg(a, b));
        page.reset();
    }
}

using SavePathDialogShot = SavePathFixture;

// The content the shell shows in its "Record Folder" frame when no record folder is set, on a fresh program
// folder: ticking the folders in the header and saving gives the record folder the shell asks for.
TEST_F(SavePathDialogShot, TheRegisteredDialogSetsTheFirstRecordFolder)
{
    // As the client runs: its style sheet, and the title bar styled by the kit.
    const kxtest::ClientStyleSheet style;
    ASSERT_TRUE(style.loaded());
    KXStyleSheet titleStyles;
    // The kit is given the address of a local object, so it is reset to null before the test
    // returns.
    KXKitServices::setWidgetStyleSheet(&titleStyles);
    // Entries left by an earlier test would otherwise stand beside the ones registered next.
    KXExtensionTable::instance().clear();
    registerLocalRecord(KXExtensionTable::instance());
    // A copy of the hooks, asked for the record folder both before and after the save to show the
    // change.
    const KXRecordFolderSource folders = KXExtensionTable::instance().localRecordHooks().recordFolder;
    ASSERT_TRUE(bool(folders.makePathDialog));
    ASSERT_TRUE(bool(folders.recordDir));
    EXPECT_EQ(folders.recordDir(), QString()) << "a fresh program folder has no record folder yet";
    QWidget *content = folders.makePathDialog();
    ASSERT_NE(qobject_cast<kxLocalSetRecPath *>(content), nullptr);
    Dialog_Base frame(content, LoadStringFromID(1181), nullptr, false, 0);
    frame.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&frame));
    auto *table = content->findChild<QTableView *>(QStringLiteral("m_pTableDisk"));
    ASSERT_NE(table, nullptr);
    EXPECT_GE(table->model()->rowCount(), 1) << "at least the default folder";
    EXPECT_EQ(table->columnWidth(kxLocalRecDiskModel::ColPath), 150);
    {
        // The operator rests the pointer on the cut path: the tip shows it whole.
        const QModelIndex path = table->model()->index(0, kxLocalRecDiskModel::ColPath);
        const QString whole = path.data().toString();
        // A precondition of the tip check: a path that fitted into the 150 pixels of its column
        // would not be cut.
        ASSERT_GT(table->fontMetrics().horizontalAdvance(whole), 150) << "the cell cuts the path";
        // The event carries the same point twice, in viewport coordinates to find the cell and in
        // screen coordinates to place the tip.
        QHelpEvent hover(QEvent::ToolTip, table->visualRect(path).center(),
                         table->viewport()->mapToGlobal(table->visualRect(path).center()));
        QApplication::sendEvent(table->viewport(), &hover);
        EXPECT_TRUE(kxtest::eventually([] { return QToolTip::isVisible(); }));
        EXPECT_EQ(QToolTip::text(), whole);
        QToolTip::hideText();
        // An invalid QVariant means the model offers no tip for this column.
        EXPECT_EQ(table->model()->index(0, kxLocalRecDiskModel::ColTotal).data(Qt::ToolTipRole), QVariant())
            << "the figures need none";
    }

    const kxtest::PageShot shot = kxtest::PageShot::take(&frame);
    QTemporaryDir dir;
    const QStringList faults = shot.check(dir.path(), QStringLiteral("save-path-dialog"),
                                          {"m_pLabOverWrite", "m_pComOverWrite", "tablebtn", "m_pTableDisk"},
                                          kxtest::PageShot::Checks::ShownAndLegible);
    EXPECT_TRUE(faults.isEmpty()) << faults.join(';').toStdString();

    auto *header = qobject_cast<KXEquipmentHeadView *>(table->horizontalHeader());
    ASSERT_NE(header, nullptr);
    // One click on the header's check box must tick row 0 as well; the box's place comes from the
    // header itself, so the test does not depend on its layout.
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                      header->checkBoxRect(kxLocalRecDiskModel::ColCheck).center());
    const QString first = table->model()->index(0, kxLocalRecDiskModel::ColPath).data().toString();
    EXPECT_EQ(table->model()->index(0, kxLocalRecDiskModel::ColCheck).data(Qt::CheckStateRole).toInt(),
              int(Qt::Checked));
    QTest::mouseClick(content->findChild<QPushButton *>(QStringLiteral("tablebtn")), Qt::LeftButton);
    EXPECT_EQ(frame.result(), int(ResultAccepted));
    // The first row's folder, ticked through the header and then saved, must now be what the shell
    // gets from the hook that answered with an empty string before.
    EXPECT_EQ(folders.recordDir(), first);
    EXPECT_TRUE(storedPolicyAndFolders().contains(first + QStringLiteral(" 2")))
        << "stored as the current one";
    frame.hide();
    KXKitServices::setWidgetStyleSheet(nullptr);
    KXExtensionTable::instance().clear();
}

} // namespace
