/*
 * Checks the switch, the volume control, the item delegate, the file combo box, the file dialog
 * wrapper and the sleep function. The widgets are driven by mouse events or setters and judged by
 * their pixels, signals and public state. Modal dialogs block the code that opens them, so a test
 * queues a zero timer first, and that timer answers the dialog from within the dialog's own event
 * loop. Refusals are reported as pop-ups, which the tests read from the fixture's message helper.
 */
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QPainter>
#include <QFileDialog>
#include <QLabel>
#include <QListView>
#include <QSignalSpy>
#include <QSlider>
#include <QStandardItemModel>
#include <QStorageInfo>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <functional>
#include <vector>

#include "widgets/KXFileDialog.h"
#include "widgets/KXSwitchControl.h"
#include "support/KitWidgetsFixture.h"
#include "widgets/KxFileComboBox.h"
#include "widgets/KxItemDelegate.h"
#include "widgets/KxVolumeWidget.h"
#include "widgets/my_sleep.h"

using kxtest::pixelAt;

namespace {

class SmallWidgetsTest : public kxtest::KitWidgetsTest
{
protected:
    // Answers the next modal file dialog: selects path and accepts, or cancels for an empty path.
    static void answerFileDialog(const QString &path)
    {
        // Queue this right before the action that opens the dialog; each call answers one dialog.
        // The path is captured by value because this function has returned long before the timer
        // fires.
        QTimer::singleShot(0, [path] {
            QFileDialog *dialog = nullptr;
            // The macro evaluates the assignment again on each try, so the pointer is set by the
            // pass that finds the dialog. If none appears within 5 seconds, the lambda ends there.
            QTRY_VERIFY_WITH_TIMEOUT((dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget())), 5000);
            if (path.isEmpty()) {
                dialog->reject();
                return;
            }
            dialog->selectFile(path);
            static_cast<QDialog *>(dialog)->accept(); // QFileDialog hides it; the override still runs
        });
    }
};

// A signal log of the volume widget: "sound:1", "volume:40" in emission order.
struct VolumeLog
{
    // The connections hold the address of this object, so it must not be copied or moved while the
    // widget can still emit.
    explicit VolumeLog(KxVolumeWidget &w)
    {
        QObject::connect(&w, &KxVolumeWidget::SoundControlReq, [this](bool on) { lines << QStringLiteral("sound:%1").arg(on); });
        QObject::connect(&w, &KxVolumeWidget::setVolumeReq, [this](int v) { lines << QStringLiteral("volume:%1").arg(v); });
    }
    QStringList lines;
};

} // namespace

TEST_F(SmallWidgetsTest, SwitchDrawsASmallPictureCentredAndToggles)
{
    KXSwitchControl sw;
    const QColor red(255, 0, 0), blue(0, 0, 255);
    sw.setImage(picture(red, 40, 20), picture(blue, 40, 20));
    sw.show();
    EXPECT_EQ(sw.size(), QSize(50, 25));
    // The 40 x 20 picture lies in the 50 x 25 switch at columns 4 to 43 and rows 2 to 21. The
    // spare 10 columns split into 4 and 6, the spare 5 rows into 2 and 3, so the pixels checked
    // here pin down the rounding as well.
    EXPECT_EQ(pixelAt(&sw, 4, 2), red);
    EXPECT_EQ(pixelAt(&sw, 43, 21), red);
    EXPECT_NE(pixelAt(&sw, 3, 2), red);
    EXPECT_NE(pixelAt(&sw, 44, 22), red);

    QSignalSpy changed(&sw, &KXSwitchControl::checkedChanged);
    // The second argument says whether to emit checkedChanged; the picture changes either way.
    sw.setChecked(true, false);
    EXPECT_EQ(pixelAt(&sw, 20, 10), blue);
    EXPECT_EQ(changed.count(), 0);
    sw.setChecked(true, true);
    EXPECT_EQ(changed.count(), 0) << "unchanged state";
    // The right button toggles the switch as well, and a click always reports, unlike the silent
    // setter above.
    QTest::mouseClick(&sw, Qt::RightButton);
    ASSERT_EQ(changed.count(), 1);
    // takeFirst() also empties the spy, so the next count of 1 refers to the following change
    // alone.
    EXPECT_FALSE(changed.takeFirst().at(0).toBool());
    EXPECT_EQ(pixelAt(&sw, 20, 10), red);
    sw.setChecked(true, true);
    EXPECT_EQ(changed.count(), 1);

    KXSwitchControl large;
    large.setImage(picture(red, 100, 50), QString());
    large.show();
    EXPECT_EQ(pixelAt(&large, 1, 1), red) << "a picture larger than the switch shrinks to fit";
}

TEST_F(SmallWidgetsTest, VolumeWidgetSignalsOnlyTheOperatorsActionsInOrder)
{
    struct Case
    {
        const char *why;
        std::function<void(KxVolumeWidget &, QToolButton *, QSlider *)> act;
        QStringList expected;
    };
    // A new widget starts muted at 25. Moving the slider to 40 therefore has to report the sound
    // first and the volume second, while moving it to 0 reports only the mute and no volume. The
    // repeated 0 is no change of value, so the slider itself stays quiet.
    const Case cases[] = {
        {"mute button twice", [](KxVolumeWidget &, QToolButton *b, QSlider *) { b->click(); b->click(); },
         {"sound:1", "sound:0"}},
        {"slider up while muted unmutes first", [](KxVolumeWidget &, QToolButton *, QSlider *s) { s->setValue(40); },
         {"sound:1", "volume:40"}},
        {"slider to 0 mutes, again to 0 does nothing",
         [](KxVolumeWidget &, QToolButton *b, QSlider *s) {
             b->click();
             s->setValue(0);
             s->setValue(0);
         },
         {"sound:1", "sound:0"}},
        {"reset and status changes are silent",
         [](KxVolumeWidget &w, QToolButton *, QSlider *s) {
             {
                 // Blocks only what the widget emits. The slider's own signal still reaches the
                 // widget and changes its state. The inner braces end the blocking before Reset(),
                 // so the silence of the next two calls is their own doing.
                 const QSignalBlocker quiet(&w);
                 s->setValue(70);
             }
             w.Reset();
             w.setBtnStatus(true);
         },
         {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.why);
        KxVolumeWidget w;
        // The parts are found by object name, so renaming them in the widget breaks the test at
        // the assertion below.
        auto *button = w.findChild<QToolButton *>(QStringLiteral("m_btnSound"));
        auto *slider = w.findChild<QSlider *>(QStringLiteral("m_sldVolume"));
        ASSERT_TRUE(button && slider);
        EXPECT_EQ(slider->value(), 25);
        // Attached after construction, so whatever the widget emits while setting itself up isn't
        // recorded.
        VolumeLog log(w);
        c.act(w, button, slider);
        EXPECT_EQ(log.lines, c.expected);
    }
    KxVolumeWidget w;
    auto *slider = w.findChild<QSlider *>(QStringLiteral("m_sldVolume"));
    auto *label = w.findChild<QLabel *>(QStringLiteral("m_LabValue"));
    // As the table shows, moving the slider also switches the sound on, so the last check proves
    // that Reset() mutes again and doesn't just restore the value.
    slider->setValue(70);
    EXPECT_EQ(label->text(), QStringLiteral("70"));
    w.Reset();
    EXPECT_EQ(slider->value(), 25);
    EXPECT_EQ(label->text(), QStringLiteral("25"));
    EXPECT_FALSE(w.isSoundOn());
}

TEST_F(SmallWidgetsTest, ItemDelegateDropsTheFocusFrameAndTakesItsPictureFromTheCustomRole)
{
    QStandardItemModel model(2, 1);
    model.setData(model.index(0, 0), QStringLiteral("focused"));
    // Only row 1 carries a value under the custom role; row 0 serves as the case without a
    // picture.
    model.setData(model.index(1, 0), QColor(0, 200, 0), KxItemDelegate::kDecorationRole);
    KxItemDelegate delegate;
    QListView view;
    view.setModel(&model);

    QStyleOptionViewItem option;
    option.initFrom(&view);
    option.rect = QRect(0, 0, 120, 20);
    option.state |= QStyle::State_HasFocus | QStyle::State_Enabled;
    option.decorationSize = QSize(12, 12);
    // Draws row 0 on a white image of the item's size, so two delegates or two states can be
    // compared pixel by pixel.
    auto paint = [&](const QStyledItemDelegate &d, QStyle::State state) {
        QImage image(120, 20, QImage::Format_ARGB32);
        image.fill(Qt::white);
        QPainter painter(&image);
        QStyleOptionViewItem o(option);
        o.state = state;
        d.paint(&painter, o, model.index(0, 0));
        return image;
    };
    QStyledItemDelegate standard;
    const QStyle::State withFocus = option.state;
    const QStyle::State withoutFocus = option.state & ~QStyle::State_HasFocus;
    // Without this precondition the next comparison would prove nothing, since a style without a
    // focus frame makes both images equal anyway.
    ASSERT_NE(paint(standard, withFocus), paint(standard, withoutFocus)) << "the style draws a focus frame";
    EXPECT_EQ(paint(delegate, withFocus), paint(standard, withoutFocus));
    // Only the frame may go: a selected item must keep its highlight.
    EXPECT_EQ(paint(delegate, withFocus | QStyle::State_Selected), paint(standard, withoutFocus | QStyle::State_Selected));

    QStyleOptionViewItem swatch(option);
    delegate.initStyleOption(&swatch, model.index(1, 0));
    EXPECT_TRUE(swatch.features & QStyleOptionViewItem::HasDecoration);
    // The role holds a plain colour, which has to arrive as an icon filled with it; (6, 6) is the
    // middle of the 12 x 12 decoration.
    EXPECT_EQ(swatch.icon.pixmap(12, 12).toImage().pixelColor(6, 6), QColor(0, 200, 0));

    QStyleOptionViewItem none(option);
    none.features = QStyleOptionViewItem::None;
    delegate.initStyleOption(&none, model.index(0, 0));
    EXPECT_FALSE(none.features & QStyleOptionViewItem::HasDecoration);
    EXPECT_TRUE(none.icon.isNull());
}

TEST_F(SmallWidgetsTest, FileComboPutsEachChoiceOnTopAndCancelChangesNothing)
{
    QDir(m_dir.path()).mkdir(QStringLiteral("rec"));
    const QString folder = m_dir.filePath(QStringLiteral("rec"));
    KxFileComboBox combo;
    combo.setFileMode(QFileDialog::Directory);
    combo.setFileOption(QFileDialog::ShowDirsOnly);
    combo.setCurrentDir(m_dir.path());
    QSignalSpy changed(&combo, &KxFileComboBox::currentTextChanged);

    answerFileDialog(QString());
    QTest::mouseClick(&combo, Qt::LeftButton);
    EXPECT_EQ(combo.count(), 0);
    EXPECT_EQ(changed.count(), 0);

    for (int i = 0; i < 2; ++i) {
        // Queued before the click, because the click doesn't return until the dialog is closed.
        answerFileDialog(folder);
        QTest::mouseClick(&combo, Qt::LeftButton);
    }
    // The same folder chosen twice gives two entries: choices are neither merged nor moved, and
    // the signal comes each time although the text is equal.
    ASSERT_EQ(combo.count(), 2);
    EXPECT_EQ(combo.itemText(0), folder);
    EXPECT_EQ(combo.itemText(1), folder);
    EXPECT_EQ(combo.currentIndex(), 0);
    // In directory mode the chosen folder itself becomes the place where the next dialog starts.
    EXPECT_EQ(combo.currentDir(), folder);
    EXPECT_EQ(changed.count(), 2);
}

TEST_F(SmallWidgetsTest, FileComboWithTheLocalFlagRefusesAnotherFileSystem)
{
    // On Linux this file belongs to the proc file system, which is mounted apart from the
    // temporary directory. The assertion stops the test where that doesn't hold.
    const QString other = QStringLiteral("/proc/version");
    ASSERT_NE(QStorageInfo(other).rootPath(), QStorageInfo(m_dir.path()).rootPath());
    QFile same(m_dir.filePath(QStringLiteral("here.txt")));
    ASSERT_TRUE(same.open(QIODevice::WriteOnly));
    same.close();

    KxFileComboBox combo;
    combo.setCurrentDir(m_dir.path());
    combo.setLocalFlag(true);
    answerFileDialog(other);
    QTest::mouseClick(&combo, Qt::LeftButton);
    // The refused file leaves the list empty, and the operator is told by a pop-up.
    EXPECT_EQ(combo.count(), 0);
    ASSERT_TRUE(m_msg->lastPopup());
    EXPECT_EQ(m_msg->lastPopup()->text(), QStringLiteral("T194"));

    answerFileDialog(same.fileName());
    QTest::mouseClick(&combo, Qt::LeftButton);
    ASSERT_EQ(combo.count(), 1);
    EXPECT_EQ(combo.itemText(0), same.fileName());
    // For a file the directory is the one that contains it, not the file path.
    EXPECT_EQ(combo.currentDir(), m_dir.path());
}

TEST_F(SmallWidgetsTest, FileDialogRunsOnceAndAppliesFiltersOnlyToFileModes)
{
    QFile file(m_dir.filePath(QStringLiteral("list.xml")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();

    KXFileDialog chooser;
    chooser.directory = m_dir.path();
    chooser.nameFilter = QStringLiteral("*.xml");
    chooser.nameFilters = QStringList{QStringLiteral("Lists (*.xml)"), QStringLiteral("Text (*.txt)")};
    QStringList offered;
    QTimer::singleShot(0, [&] {
        QTRY_VERIFY_WITH_TIMEOUT(chooser.dialog && chooser.dialog->isVisible(), 5000);
        // Read while the dialog is open, because the list belongs to the dialog. Capturing by
        // reference works since showDialog() returns only after the dialog has been answered.
        offered = chooser.dialog->nameFilters();
        chooser.dialog->selectFile(file.fileName());
        static_cast<QDialog *>(chooser.dialog.data())->accept();
    });
    chooser.showDialog();
    EXPECT_EQ(offered, chooser.nameFilters) << "the list wins over the single filter";
    EXPECT_EQ(chooser.selectedFile, file.fileName());
    EXPECT_EQ(chooser.selectedFiles, QStringList{file.fileName()});
    EXPECT_EQ(chooser.selectedNameFilter, QStringLiteral("Lists (*.xml)"));

    chooser.showDialog(); // a second call returns at once: no dialog answers it
    EXPECT_EQ(chooser.selectedFile, file.fileName());

    // A second object is needed because the first has already had its one run.
    KXFileDialog folders;
    folders.fileMode = QFileDialog::Directory;
    folders.directory = m_dir.path();
    folders.nameFilter = QStringLiteral("*.xml");
    QStringList folderFilters;
    QTimer::singleShot(0, [&] {
        QTRY_VERIFY_WITH_TIMEOUT(folders.dialog && folders.dialog->isVisible(), 5000);
        folderFilters = folders.dialog->nameFilters();
        folders.dialog->reject();
    });
    folders.showDialog();
    EXPECT_FALSE(folderFilters.contains(QStringLiteral("*.xml")));
    EXPECT_TRUE(folders.selectedFile.isEmpty()) << "cancelled";
}

TEST_F(SmallWidgetsTest, SuffixCheckClearsAChoiceOutsideTheFilter)
{
    struct Case
    {
        const char *why;
        QString filter;
        QString chosen;
        bool kept;
    };
    const Case cases[] = {
        {"wrong suffix", "*.xml", "/d/list.txt", false},
        {"right suffix", "*.xml", "/d/list.xml", true},
        {"no filter never complains", "", "/d/list.txt", true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.why);
        // No dialog is opened: the fields are filled as an accepted choice would leave them, and
        // verifySuffix() judges them alone.
        KXFileDialog chooser;
        chooser.nameFilter = c.filter;
        chooser.selectedFile = c.chosen;
        chooser.selectedFiles = QStringList{c.chosen};
        chooser.verifySuffix();
        EXPECT_EQ(!chooser.selectedFile.isEmpty(), c.kept);
        EXPECT_EQ(!chooser.selectedFiles.isEmpty(), c.kept);
        // The pop-up must appear exactly when the choice is dropped, so a kept choice with a
        // warning fails as well as a silent refusal.
        EXPECT_EQ(m_msg->lastPopup() && m_msg->lastPopup()->text() == QStringLiteral("T112"), !c.kept);
        if (m_msg->lastPopup())
            m_msg->lastPopup()->closeResponse();
        // No event loop runs between the rows, so pending deletions are carried out here and the
        // next row starts without the old pop-up.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

TEST_F(SmallWidgetsTest, SleepKeepsEventsRunning)
{
    bool fired = false;
    // Due after 5 ms, well within the 60 ms sleep, and able to fire only if my_sleep() processes
    // events; a plain blocking sleep would leave the flag false.
    QTimer::singleShot(5, [&] { fired = true; });
    QElapsedTimer elapsed;
    elapsed.start();
    my_sleep(60);
    EXPECT_GE(elapsed.elapsed(), 60);
    EXPECT_TRUE(fired);
}
