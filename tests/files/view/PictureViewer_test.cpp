// The picture viewer: pictures of every local picture kind (TIFF through Qt's image formats plugins) fitted
// to 800 wide or 550 high, names it must drop, its chooser worked with the X pointer and keyboard, and
// the viewer in its dialog frame as the operator sees it.
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <memory>

#include "ViewFixture.h"
#include "files/Widget_Menu_OpenPicture.h"
#include "support/ClientStyleSheet.h"
#include "support/EventSink.h"
#include "support/PageShot.h"
#include "support/XPointer.h"
#include "widgets/CXmlLanguage.h"
#include "widgets/Dialog_Base.h"
#include "widgets/KXCheckingMode.h"
#include "widgets/KXKitServices.h"
#include "widgets/KXStyleSheet.h"
#include "widgets/KxFileComboBox.h"

using kxfiles_test::meanColour;
using kxfiles_test::near;

namespace {

// Upper limit in milliseconds for the new picture to appear and for the typing program to end, and
// the moment at which a dialog still open is rejected.
constexpr int kWaitMs = 20000;

QString text(const QStringList &lines)
{
    return lines.join(QLatin1Char('\n'));
}

class PictureViewer : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Without a folder no picture can be written, so the test stops here. The checking mode is
        // cleared before it is enabled, so that the report read at the end of the pointer test
        // starts empty.
        ASSERT_TRUE(m_dir.isValid());
        KXCheckingMode::clear();
        KXCheckingMode::enable();
    }
    void TearDown() override { KXCheckingMode::disable(); }

    QString path(const QString &name) const { return m_dir.filePath(name); }
    // Finds the label by its object name, so the test depends on the name the viewer gives it;
    // findChild returns null when name or type does not match.
    static QLabel *pictureArea(Widget_Menu_OpenPicture *viewer)
    {
        return viewer->findChild<QLabel *>(QStringLiteral("showPictureLabel"));
    }
    static KxFileComboBox *chooser(Widget_Menu_OpenPicture *viewer)
    {
        return viewer->findChild<KxFileComboBox *>(QStringLiteral("m_pSelectPicture"));
    }
    // Keeps the order of the list, so a comparison with the result checks the positions of the
    // entries as well as their presence.
    static QStringList entries(KxFileComboBox *box)
    {
        QStringList list;
        for (int i = 0; i < box->count(); ++i)
            list << box->itemText(i);
        return list;
    }

    // Googletest builds a new fixture for each test, so each one starts with an empty folder,
    // which is removed with the fixture.
    QTemporaryDir m_dir;
};

TEST_F(PictureViewer, FitsEightHundredWideOrFiveHundredFiftyHigh)
{
    const QColor blue(30, 60, 200);
    // "nodot" holds valid PNG data, because the writer falls back to that format for a name
    // without a dot. Only its name can therefore be the reason for the viewer to drop it.
    ASSERT_TRUE(kxfiles_test::writePictures({
        {path("wide.png"), QSize(1600, 900), blue},
        {path("wide.tiff"), QSize(1600, 900), blue},
        {path("square.png"), QSize(1000, 1000), blue},
        {path("small.bmp"), QSize(400, 200), blue},
        {path("CAPS.JPG"), QSize(1600, 900), blue},
        {path("nodot"), QSize(300, 300), blue},
    }));
    ASSERT_TRUE(kxfiles_test::writeRecord(path("clip.mp4")));
    {
        // The inner scope ends the life of the QFile, which closes it and flushes the text to disk
        // before a viewer opens the file.
        QFile broken(path("broken.png"));
        ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
        broken.write("no picture here");
    }

    struct Case
    {
        const char *name;
        QSize shown;     ///< empty: no picture shown
        bool keptInList; ///< the chooser still lists the file
    };
    // The expected size is the source times the smaller of 800/width and 550/height, enlarging
    // too. 1600x900 gives min(0.5, 0.61) and so 800x450; 1000x1000 gives min(0.8, 0.55) and so
    // 550x550; 400x200 gives min(2, 2.75) and so 800x400. A name without a picture suffix is
    // dropped from the list, while broken.png has a good name and stays listed although nothing
    // can be shown.
    const Case cases[] = {
        {"wide.png", {800, 450}, true},
        {"wide.tiff", {800, 450}, true},
        {"square.png", {550, 550}, true},
        {"small.bmp", {800, 400}, true},
        {"CAPS.JPG", {800, 450}, true},
        {"clip.mp4", {}, false},
        {"nodot", {}, false},
        {"broken.png", {}, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString file = path(QString::fromLatin1(c.name));
        // Each case gets a new viewer, so the list compared below can hold no entry from an
        // earlier case.
        Widget_Menu_OpenPicture viewer(nullptr, nullptr);
        KxFileComboBox *box = chooser(&viewer);
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(box->width(), 550);
        viewer.openNewPicture(file);
        // Expected for every case: the chooser moves to the file's folder even when the name
        // itself is dropped.
        EXPECT_EQ(box->currentDir(), m_dir.path());
        EXPECT_EQ(entries(box), c.keptInList ? QStringList{file} : QStringList());
        const QPixmap shown = pictureArea(&viewer)->pixmap(Qt::ReturnByValue);
        if (c.shown.isEmpty()) {
            EXPECT_TRUE(shown.isNull());
            continue;
        }
        EXPECT_EQ(shown.size(), c.shown);
        const QImage image = shown.toImage();
        // The ten pixel margin keeps scaled edges out of the mean, and the tolerance of 4 leaves
        // room for JPEG loss.
        EXPECT_TRUE(near(meanColour(image, image.rect().adjusted(10, 10, -10, -10)), blue, 4));
    }
}

TEST_F(PictureViewer, ChoosingAnotherPictureWithThePointer)
{
    const QColor red(210, 40, 30), green(30, 170, 60);
    const QString other = m_dir.filePath(QStringLiteral("other"));
    // PIL does not create folders, so this one must exist before the pictures are written.
    QDir().mkpath(other);
    // The two shapes fit to different sizes, 800x450 and 550x550, so the size of the shown pixmap
    // alone tells which picture is up.
    ASSERT_TRUE(kxfiles_test::writePictures(
        {{path("first.png"), QSize(1600, 900), red},
         {other + QStringLiteral("/second.tiff"), QSize(1000, 1000), green, Qt::white}}));
    // As the client runs: its style sheet, and the title bar styled by the kit.
    const kxtest::ClientStyleSheet sheet;
    ASSERT_TRUE(sheet.loaded());
    KXStyleSheet titleStyles;
    KXKitServices::setWidgetStyleSheet(&titleStyles);

    auto *viewer = new Widget_Menu_OpenPicture(nullptr, nullptr);
    viewer->openNewPicture(path("first.png"));
    Dialog_Base frame(viewer, LoadStringFromID(168), nullptr, false, 0);
    frame.move(20, 20);
    frame.show();
    // The pointer and xdotool act on the real X display, so the window has to be exposed and
    // active before any input is sent.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&frame));
    frame.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&frame));
    KxFileComboBox *box = chooser(viewer);

    // While the chooser's dialog runs (modally, inside the press), the operator types the other picture's
    // path into its name field and confirms.
    QString dialogFolder;
    // Filled in by the timer while the dialog is open and checked after it has closed.
    QStringList dialogFilters;
    QProcess typing;
    QTimer watch;
    watch.setInterval(50);
    int returns = 0; // Return presses after the typing: one may first close the name field's completion list
    QObject::connect(&watch, &QTimer::timeout, [&] {
        auto *dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
        // A tick does nothing while xdotool still runs, so typing and Return never overlap. The
        // count allows at most four Return presses.
        if (!dialog || !dialog->isVisible() || typing.state() != QProcess::NotRunning || returns > 3)
            return;
        auto *name = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
        if (!name || !name->isVisible())
            return;
        // The field's text decides the step: once it holds the whole path the tick confirms,
        // otherwise it goes on to click the field and type.
        if (name->text() == other + QStringLiteral("/second.tiff")) {
            ++returns;
            typing.start(QStringLiteral("xdotool"), {"key", "Return"});
            return;
        }
        dialog->activateWindow();
        dialogFolder = dialog->directory().absolutePath();
        dialogFilters = dialog->nameFilters();
        // xdotool takes screen coordinates, hence the mapping to global. The pause in the command
        // lets the pointer arrive before the click that gives the field the focus.
        const QPoint at = name->mapToGlobal(name->rect().center());
        typing.start(QStringLiteral("xdotool"),
                     {"mousemove", QString::number(at.x()), QString::number(at.y()), "sleep", "0.2", "click",
                      "1", "type", "--delay", "20", other + QStringLiteral("/second.tiff")});
    });
    watch.start();
    // A dialog still open after the wait is closed, so that the press returns and the test fails.
    QString leftOpen;
    QTimer::singleShot(kWaitMs, [&] {
        if (auto *dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget())) {
            auto *name = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
            leftOpen = QStringLiteral("the dialog was left open with the name \"%1\"; typing ended %2, %3")
                           .arg(name ? name->text() : QString())
                           .arg(typing.exitCode())
                           .arg(QString::fromLocal8Bit(typing.readAllStandardError()));
            dialog->reject();
        }
    });
    kxtest::XPointer pointer;
    ASSERT_TRUE(pointer.click(box));
    // Waits for the square picture's fitted size, since the first picture has another one. The
    // message is only put together on failure, after the rejecting timer may have filled it.
    ASSERT_TRUE(kxdev_test::waitFor(
        [&] { return pictureArea(viewer)->pixmap(Qt::ReturnByValue).size() == QSize(550, 550); }, kWaitMs))
        << leftOpen.toStdString();
    watch.stop();
    // Lets the last xdotool end by itself, as destroying a running QProcess kills it.
    typing.waitForFinished(kWaitMs);
    EXPECT_EQ(dialogFolder, m_dir.path());
    EXPECT_EQ(dialogFilters, QStringList{"*.jpg *.png *.bmp *.tiff"});
    // The new choice goes to the front of the list and becomes current, and the earlier picture
    // moves down to index 1.
    EXPECT_EQ(entries(box), (QStringList{other + QStringLiteral("/second.tiff"), path("first.png")}));
    EXPECT_EQ(box->currentIndex(), 0);
    const QImage shownGreen = pictureArea(viewer)->pixmap(Qt::ReturnByValue).toImage();
    // The white band covers source rows 333 to 665 of 1000, about 183 to 366 once scaled to 550.
    // Rows 10 to 159 are thus all green and rows 200 to 349 all white, both clear of the blurred
    // border.
    EXPECT_TRUE(near(meanColour(shownGreen, QRect(10, 10, 530, 150)), green, 4));
    EXPECT_TRUE(near(meanColour(shownGreen, QRect(10, 200, 530, 150)), Qt::white, 4));

    // The frame as the operator sees it: the picture in the area, the title and the chooser's path legible.
    const kxtest::PageShot shot = kxtest::PageShot::take(&frame);
    const QLabel *area = pictureArea(viewer);
    // Takes the fitted picture to start at the label's top left corner, in screen coordinates. The
    // areas sampled from it below lie within the same green and white parts as above.
    const QRect picture(area->mapToGlobal(QPoint(0, 0)), QSize(550, 550));
    const QImage shownArea = shot.region(picture);
    EXPECT_TRUE(near(meanColour(shownArea, QRect(20, 20, 510, 140)), green, 6));
    EXPECT_TRUE(near(meanColour(shownArea, QRect(20, 200, 510, 140)), Qt::white, 6));
    const QStringList faults =
        shot.check(QStringLiteral(KX_BINARY_DIR "/shots/files"), QStringLiteral("picture-viewer"),
                   {"m_pSelectPicture", "showPictureLabel"}, kxtest::PageShot::Checks::ShownAndLegible);
    EXPECT_TRUE(faults.isEmpty()) << text(faults).toStdString();
    // Counts the texts that were examined, so an empty list of illegible ones cannot pass merely
    // because nothing was looked at.
    int weighed = 0;
    const QStringList illegible = shot.illegibleTexts(&frame, &weighed);
    EXPECT_TRUE(illegible.isEmpty()) << text(illegible).toStdString();
    EXPECT_GE(weighed, 2) << "the title and the chooser's path";

    // An earlier entry chosen from the list shows that picture again.
    box->setCurrentIndex(1);
    EXPECT_EQ(pictureArea(viewer)->pixmap(Qt::ReturnByValue).size(), QSize(800, 450));
    EXPECT_TRUE(KXCheckingMode::report().isEmpty()) << text(KXCheckingMode::report()).toStdString();
    // titleStyles is a local of this test, so the kit's pointer to it is taken back before it is
    // destroyed.
    KXKitServices::setWidgetStyleSheet(nullptr);
}

} // namespace
