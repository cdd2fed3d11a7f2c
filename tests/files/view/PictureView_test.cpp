// The thumbnail grid of the local files page as the operator works it: pages of pictures and records,
// cells picked with the X pointer (click, control-click, dragged bands, right-click and its menu), tool
// tips, and "Show in folder" reaching a stand-in file manager; what the grid draws read from grabs.
#include <QApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDir>
#include <QFile>
#include <QHelpEvent>
#include <QJsonArray>
#include <QJsonDocument>
#include <QMenu>
#include <QPainter>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QToolTip>
#include <QUrl>

#include <gtest/gtest.h>

#include <memory>

#include "ViewFixture.h"
#include "files/KXPictureView.h"
#include "shell/FileSearch.h"
#include "support/ClientStyleSheet.h"
#include "support/EventSink.h"
#include "support/PageShot.h"
#include "support/Pictures.h"
#include "support/XPointer.h"
#include "widgets/CXmlLanguage.h"
#include "widgets/KXCheckingMode.h"
#include "widgets/ResFun.h"

using kxfiles_test::cellRect;
using kxfiles_test::gridSize;
using kxfiles_test::meanColour;
using kxfiles_test::near;

namespace {

// An upper limit for a wait, not a fixed delay: the helpers poll a condition, so raising it only
// makes failing steps slower.
constexpr int kWaitMs = 20000;
const QPoint kViewAt(40, 40);

QString number(int n)
{
    return QString::number(n);
}

// Neighbouring indices give clearly different colours, so a picture in the wrong cell is noticed:
// 0 gives (40, 230, 17), 1 gives (49, 223, 48) and 24 gives (0, 62, 249). Keep i at 32 or below,
// since from 33 the green part turns negative and QColor becomes invalid.
QColor colourOf(int i)
{
    return QColor((40 + 9 * i) % 256, (230 - 7 * i) % 256, (17 + 31 * i) % 256);
}

QString text(const QStringList &lines)
{
    return lines.join(QLatin1Char('\n'));
}

/** The middle of a cell, where a picture's colour shows (a record's play mark lies over it). */
QRect middleOf(const QRect &cell)
{
    // The patch covers 20 to 59 across and 20 to 49 down from the cell's corner. The 38 x 38 play
    // mark drawn in the records test starts 74 across, so the patch stays clear of it.
    return QRect(cell.left() + 20, cell.top() + 20, 40, 30);
}

// Owns the view, the pointer and a temporary folder for one test. A test calls makeView() before
// global(), centreOf(), showsColours() or selects(), because they all work on m_view.
class PictureView : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        ASSERT_TRUE(m_sheet.loaded());
        // The checking mode is shared by the whole process, so entries left by an earlier test are
        // cleared first. The records test expects an empty report at its end.
        KXCheckingMode::clear();
        KXCheckingMode::enable();
    }

    void TearDown() override
    {
        m_pointer.stop();
        // The view is destroyed here rather than with the members, so its destructor still runs
        // while checking is enabled.
        m_view.reset();
        KXCheckingMode::disable();
    }

    /** count pictures named like the client's captures, picture i of colour i, in a day folder. */
    QStringList makePictures(int count, const QString &folder = QString())
    {
        const QString dir =
            folder.isEmpty() ? m_dir.filePath(QStringLiteral("Manual Capture/20210305")) : folder;
        QDir().mkpath(dir);
        QList<kxfiles_test::PictureSpec> specs;
        QStringList files;
        for (int i = 0; i < count; ++i) {
            // The index becomes the seconds of the time in the name, so names repeat after 60
            // files. Here arg() applies to the literal alone, so a percent sign in dir is left
            // untouched.
            const QString path =
                dir + QStringLiteral("/12_0_Gate_1_202103051407%1.png").arg(i % 60, 2, 10, QLatin1Char('0'));
            // From the 61st picture on, the index goes in before the extension to keep names
            // distinct: picture 61 ends in "01_61.png" where picture 1 ends in "01.png".
            const QString unique =
                i < 60 ? path : path.left(path.size() - 4) + QStringLiteral("_%1.png").arg(i);
            specs << kxfiles_test::PictureSpec{unique, QSize(372, 274), colourOf(i)};
            files << unique;
        }
        // EXPECT and not ASSERT, because ASSERT returns without a value and this method has to
        // return the list. The names come back even when writing failed.
        EXPECT_TRUE(kxfiles_test::writePictures(specs));
        return files;
    }

    /** A view of rows x columns cells, shown on the display. */
    KXPictureView *makeView(int rows, int columns)
    {
        // A second call replaces the earlier view, so a pointer returned before is dead after it.
        // The fixture keeps ownership; tests must not delete the view.
        m_view = std::make_unique<KXPictureView>();
        m_view->setWindowFlag(Qt::FramelessWindowHint);
        m_view->move(kViewAt);
        m_view->resize(gridSize(rows, columns));
        m_view->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(m_view.get()));
        // The page's window is the active one (tool tips show only there).
        m_view->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(m_view.get()));
        // centreOf() and the drawing checks find cells through this number. A test that resizes
        // the view to other columns has to set it again before using them.
        m_columns = columns;
        return m_view.get();
    }

    QPoint global(const QPoint &local) const { return m_view->mapToGlobal(local); }
    QPoint centreOf(int cell) const { return global(cellRect(cell, m_columns).center()); }

    /** Waits until the view draws colour in the middle of each cell of cells. */
    bool showsColours(const QList<QPair<int, QColor>> &cells)
    {
        return kxdev_test::waitFor(
            [&] {
                // Each try takes a new grab, so a thumbnail that is drawn late only costs another
                // try.
                const QImage shot = m_view->grab().toImage();
                for (const auto &c : cells)
                    if (!near(meanColour(shot, middleOf(cellRect(c.first, m_columns))), c.second))
                        return false;
                return true;
            },
            kWaitMs);
    }

    /** Waits until the selection holds exactly these files, in this order. */
    bool selects(const QStringList &files)
    {
        // The lists are compared with their order, which is the order of selection. With an empty
        // list this returns at once if nothing is selected yet, so it cannot show by itself that a
        // later event had no effect.
        return kxdev_test::waitFor([&] { return m_view->getSelectedFiles() == files; }, kWaitMs);
    }

    /** Whether the view draws the selection frame at the left edge of cell. */
    bool framed(const QImage &shot, int cell) const
    {
        const QRect r = cellRect(cell, m_columns);
        // The pixel lies two to the left of the cell, outside the thumbnail, so a picture's own
        // colour cannot be taken for the orange frame.
        return near(shot.pixelColor(r.left() - 2, r.center().y()), QColor(255, 85, 0), 8);
    }

    // Declared first and therefore destroyed last, so the files outlive the other members.
    QTemporaryDir m_dir;
    kxtest::ClientStyleSheet m_sheet;
    std::unique_ptr<KXPictureView> m_view;
    kxtest::XPointer m_pointer;
    int m_columns = 1;
};

// Finds the sizes at which a row or column more fits by reading page counts one pixel to either
// side, then checks what a view too small for one cell does, and which resizes keep the selection.
TEST_F(PictureView, CellsThatFitTheSize)
{
    const QStringList files = makePictures(1);
    QStringList hundred;
    // One path a hundred times is enough: equal entries count separately, as the 100 pages at one
    // cell a page show.
    for (int i = 0; i < 100; ++i)
        hundred << files.first();
    KXPictureView *view = makeView(1, 1);
    EXPECT_EQ(view->minimumSizeHint(), QSize(204, 155));
    // A later step makes the view 203 pixels wide, one less than the hint asks for, so the minimum
    // is lowered first.
    view->setMinimumSize(1, 1);
    view->addFiles(hundred);

    // Page counts of 100 files: the cells of a page are rows x columns.
    struct Case
    {
        QSize size;
        int pages;
    };
    // Columns are gained at widths 204, 399 and so on, 195 apart, and rows at heights 155, 301 and
    // 447, 146 apart. So 789 x 447 holds 4 x 3 = 12 cells and 100 files need 9 pages. One pixel
    // narrower leaves 3 x 3 = 9 cells and 12 pages; one pixel lower leaves 4 x 2 = 8 cells and 13
    // pages.
    const Case cases[] = {
        {{398, 300}, 100}, {{399, 300}, 50}, {{399, 301}, 25}, {{204, 155}, 100},
        {{789, 447}, 9},   {{788, 447}, 12}, {{789, 446}, 13},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(::testing::Message() << c.size.width() << "x" << c.size.height());
        view->resize(c.size);
        ASSERT_TRUE(kxdev_test::waitFor([&] { return view->size() == c.size; }, kWaitMs));
        EXPECT_EQ(view->pageCount(), c.pages);
        EXPECT_EQ(view->curPage(), 0);
    }

    // Too small for a cell: the page count stays as it was, and nothing is drawn or hit.
    view->resize(203, 300);
    ASSERT_TRUE(kxdev_test::waitFor([&] { return view->size() == QSize(203, 300); }, kWaitMs));
    // 13 is the count left from the last case, 789 x 446.
    EXPECT_EQ(view->pageCount(), 13);
    const QImage empty = view->grab().toImage();
    EXPECT_EQ(meanColour(empty, empty.rect()), view->palette().color(QPalette::Window));
    QSignalSpy clicked(view, &KXPictureView::mouseClicked);
    ASSERT_TRUE(m_pointer.clickAt(global(QPoint(100, 70))));
    // A signal that must not come cannot be waited for, so pending events are run before the count
    // is read.
    kxdev_test::drainEvents();
    EXPECT_EQ(clicked.count(), 0);
    // The list now has 101 entries, but without a cell to divide by the count still stays at 13.
    // The next size that fits cells takes the new entry in: 101 files on 2 x 2 cells make 26
    // pages, where 100 would make 25.
    view->addFiles(files);
    EXPECT_EQ(view->pageCount(), 13);

    // A resize that keeps rows and columns keeps the selection; one that changes them drops it.
    view->resize(gridSize(2, 2));
    ASSERT_TRUE(kxdev_test::waitFor([&] { return view->pageCount() == 26; }, kWaitMs));
    m_columns = 2;
    ASSERT_TRUE(m_pointer.clickAt(centreOf(1)));
    // Every entry has the same path, so this shows that something is selected, not which cell.
    ASSERT_TRUE(selects({files.first()}));
    // Ten pixels more each way are far from the 195 and 146 another column or row needs, so the
    // grid stays 2 x 2.
    view->resize(gridSize(2, 2) + QSize(10, 10));
    ASSERT_TRUE(kxdev_test::waitFor([&] { return view->size() == gridSize(2, 2) + QSize(10, 10); }, kWaitMs));
    EXPECT_EQ(view->getSelectedFiles(), QStringList{files.first()});
    view->resize(gridSize(2, 3));
    ASSERT_TRUE(kxdev_test::waitFor([&] { return view->size() == gridSize(2, 3); }, kWaitMs));
    EXPECT_TRUE(view->getSelectedFiles().isEmpty());
}

// Twelve cells a page put files 0 to 11 and 12 to 23 on two full pages and file 24 alone on the
// third. The test follows the current page and its signals through adding, paging, removing and
// clearing.
TEST_F(PictureView, TwentyFivePicturesOnThreePages)
{
    KXPictureView *view = makeView(3, 4);
    EXPECT_EQ(view->pageCount(), 0);
    EXPECT_EQ(view->curPage(), -1);
    // Both signals write into one list, so the checks below also fix their order: the page is
    // announced before the count.
    QStringList emitted;
    QObject::connect(view, &KXPictureView::curPageChanged,
                     [&](int p) { emitted << QStringLiteral("page %1").arg(p); });
    QObject::connect(view, &KXPictureView::pageCountChanged,
                     [&](int n) { emitted << QStringLiteral("count %1").arg(n); });

    const QStringList files = makePictures(25);
    view->addFiles(files);
    EXPECT_EQ(emitted, (QStringList{"page 0", "count 3"}));
    EXPECT_EQ(view->pageCount(), 3);
    QList<QPair<int, QColor>> firstPage;
    for (int i = 0; i < 12; ++i)
        firstPage << qMakePair(i, colourOf(i));
    EXPECT_TRUE(showsColours(firstPage));

    // Page 2 holds file 24 alone: its other cells are background and take no click.
    emitted.clear();
    view->setCurPage(2);
    EXPECT_EQ(emitted, QStringList{"page 2"});
    ASSERT_TRUE(showsColours({{0, colourOf(24)}}));
    const kxtest::PageShot shot = kxtest::PageShot::take(view);
    const QColor ground = view->palette().color(QPalette::Window);
    EXPECT_TRUE(near(meanColour(shot.image, cellRect(0, 4)), colourOf(24)));
    for (int i = 1; i < 12; ++i)
        EXPECT_EQ(meanColour(shot.image, cellRect(i, 4)), ground) << "cell " << i;
    EXPECT_TRUE(shot.faults({}).isEmpty()) << text(shot.faults({})).toStdString();
    shot.save(QStringLiteral(KX_BINARY_DIR "/shots/files"), QStringLiteral("picture-view-last-page"));

    QSignalSpy clicked(view, &KXPictureView::mouseClicked);
    // The empty cell is clicked first and the filled one second. Once the second click is reported
    // the first has had its turn, so a single signal carrying file 24 shows that the empty cell
    // reported nothing.
    ASSERT_TRUE(m_pointer.clickAt(centreOf(1)));
    ASSERT_TRUE(m_pointer.clickAt(centreOf(0)));
    ASSERT_TRUE(kxdev_test::waitFor([&] { return clicked.count() > 0; }, kWaitMs));
    EXPECT_EQ(clicked.count(), 1);
    EXPECT_EQ(clicked.first().first().toString(), files.at(24));

    // Beyond the last page shows the last one (no change, no signal); below zero shows none.
    struct Case
    {
        int asked;
        int shown;
        QStringList emitted;
    };
    // The cases build on each other, starting from page 2: 9 is held at 2 without a signal, 1
    // moves and signals, asking for 1 again is silent, -5 becomes -1, and 0 comes back from there.
    const Case cases[] = {
        {9, 2, {}}, {1, 1, {"page 1"}}, {1, 1, {}}, {-5, -1, {"page -1"}}, {0, 0, {"page 0"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(::testing::Message() << "setCurPage(" << c.asked << ")");
        emitted.clear();
        view->setCurPage(c.asked);
        EXPECT_EQ(view->curPage(), c.shown);
        EXPECT_EQ(emitted, c.emitted);
    }
    // The click on file 24 had selected it on page 2.
    EXPECT_TRUE(view->getSelectedFiles().isEmpty()) << "a page change drops the selection";

    // Removing the last page's file moves the page back; names not listed are ignored.
    view->setCurPage(2);
    emitted.clear();
    view->removePictures({files.at(24), m_dir.filePath(QStringLiteral("none.png"))});
    // 24 files fill exactly two pages of 12, so page 2 no longer exists and the view falls back to
    // page 1.
    EXPECT_EQ(emitted, (QStringList{"page 1", "count 2"}));
    view->clear();
    EXPECT_EQ(view->pageCount(), 0);
    EXPECT_EQ(view->curPage(), -1);
}

// Starts with 10 files on a page of 12 cells, so that removing and adding both change cells that
// are on show without a call to setCurPage().
TEST_F(PictureView, ChangesToTheListRedrawTheShownPage)
{
    KXPictureView *view = makeView(3, 4);
    const QStringList files = makePictures(16);
    view->addFiles(files.mid(0, 10));
    ASSERT_TRUE(showsColours({{9, colourOf(9)}}));
    ASSERT_TRUE(m_pointer.clickAt(centreOf(3)));
    ASSERT_TRUE(selects({files.at(3)}));

    // The first equal entry goes, the selection and the drawn thumbnails with it.
    view->removePictures({files.at(1), files.at(1), m_dir.filePath(QStringLiteral("none.png"))});
    EXPECT_TRUE(view->getSelectedFiles().isEmpty());
    // The files behind the removed one move up a cell: file 2 is now in cell 1 and file 9 in cell
    // 8. Nine files remain, so cell 9 turns to background.
    EXPECT_TRUE(showsColours({{0, colourOf(0)}, {1, colourOf(2)}, {7, colourOf(8)}, {8, colourOf(9)}}));
    EXPECT_EQ(meanColour(view->grab().toImage(), cellRect(9, 4)), view->palette().color(QPalette::Window));

    // Appending to a partly filled page shows the new cells at once, also when the last lands on page 2.
    QSignalSpy counts(view, &KXPictureView::pageCountChanged);
    // Six files join nine: files 10 to 12 fill cells 9 to 11 of the shown page and the other three
    // go to the second page. The count changes once for the whole batch.
    view->addFiles(files.mid(10, 6));
    EXPECT_EQ(counts.count(), 1);
    EXPECT_EQ(view->pageCount(), 2);
    EXPECT_TRUE(showsColours({{9, colourOf(10)}, {10, colourOf(11)}, {11, colourOf(12)}}));
}

// Runs a chain of pointer actions and compares, after each one, the ordered selection and the
// frame of each cell on the page.
TEST_F(PictureView, PointerSelection)
{
    KXPictureView *view = makeView(3, 4);
    const QStringList files = makePictures(12);
    view->addFiles(files);
    ASSERT_TRUE(showsColours({{11, colourOf(11)}}));
    const int d = QApplication::startDragDistance();
    // The gap between cells 4 and 5, and a point in cell 5 less than the start-drag distance from it.
    ASSERT_GT(d, 6);
    // right() is the cell's last pixel column, so adding 5 lands in the space between the two
    // cells and not on either.
    const QPoint gap = global(QPoint(cellRect(4, 4).right() + 5, cellRect(4, 4).center().y()));
    const QStringList ctrl = {"keydown", "ctrl"};
    const QStringList unctrl = {"keyup", "ctrl"};
    // Control is pressed before the button and let go after it, so it is held for the whole band.
    // The short sleep leaves the view time to handle the move before the release.
    auto drag = [&](QPoint from, QPoint to, bool control) {
        QStringList steps = control ? ctrl : QStringList();
        steps += QStringList{"mousedown", "1",       "mousemove", number(to.x()), number(to.y()), "sleep",
                             "0.2",       "mouseup", "1"};
        if (control)
            steps += unctrl;
        return m_pointer.pointTo(from, steps);
    };
    auto controlClick = [&](int cell) {
        return m_pointer.pointTo(centreOf(cell), ctrl + QStringList{"click", "1"} + unctrl);
    };

    struct Case
    {
        const char *what;
        std::function<bool()> act;
        QList<int> selected; ///< cells, in selection order
    };
    // Each case starts from the selection the one before it left, so their order matters. A band
    // yields its cells in grid order whatever its direction: from cell 9 to cell 0 it covers two
    // columns of three rows and gives 0, 1, 4, 5, 8, 9. A control-band then appends 2 and 3 behind
    // them. With a start distance of 10, the two drags from the gap are 9 and 16 pixels long; both
    // end in cell 5, but only the longer one selects it.
    const Case cases[] = {
        {"click", [&] { return m_pointer.clickAt(centreOf(1)); }, {1}},
        {"control-click adds", [&] { return controlClick(6); }, {1, 6}},
        {"control-click adds in its order", [&] { return controlClick(3); }, {1, 6, 3}},
        {"control-click on a selected cell drops it", [&] { return controlClick(6); }, {1, 3}},
        {"click replaces", [&] { return m_pointer.clickAt(centreOf(10)); }, {10}},
        {"band replaces with the touched cells",
         [&] { return drag(centreOf(4), centreOf(6), false); },
         {4, 5, 6}},
        {"band over two rows", [&] { return drag(centreOf(9), centreOf(0), false); }, {0, 1, 4, 5, 8, 9}},
        {"control-band adds", [&] { return drag(centreOf(2), centreOf(3), true); }, {0, 1, 4, 5, 8, 9, 2, 3}},
        {"a press in a gap selects nothing",
         [&] { return m_pointer.clickAt(gap); },
         {0, 1, 4, 5, 8, 9, 2, 3}},
        {"a drag shorter than the start distance selects nothing",
         [&] { return drag(gap, gap + QPoint(d - 1, 0), false); },
         {0, 1, 4, 5, 8, 9, 2, 3}},
        {"a longer drag from the gap", [&] { return drag(gap, gap + QPoint(d + 6, 0), false); }, {5}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(c.act());
        QStringList expected;
        for (const int cell : c.selected)
            expected << files.at(cell);
        EXPECT_TRUE(selects(expected)) << text(view->getSelectedFiles()).toStdString();
        const QImage shot = view->grab().toImage();
        // Cells outside the selection are checked too, so a frame left over from the case before
        // fails here.
        for (int cell = 0; cell < 12; ++cell)
            EXPECT_EQ(framed(shot, cell), c.selected.contains(cell)) << "frame of cell " << cell;
    }

    // A double click reports its cell's file.
    QSignalSpy doubled(view, &KXPictureView::mouseDoubleClicked);
    // The two presses come 80 ms apart, to count as one double click.
    ASSERT_TRUE(m_pointer.pointTo(centreOf(7), {"click", "--repeat", "2", "--delay", "80", "1"}));
    ASSERT_TRUE(kxdev_test::waitFor([&] { return doubled.count() > 0; }, kWaitMs));
    EXPECT_EQ(doubled.first().first().toString(), files.at(7));
    EXPECT_EQ(view->getSelectedFiles(), QStringList{files.at(7)});
}

// Opens the menu on an unselected cell, beside the cells and with nothing selected, and follows
// its actions to the signals they raise.
TEST_F(PictureView, RightClickMenu)
{
    KXPictureView *view = makeView(3, 4);
    const QStringList files = makePictures(12);
    view->addFiles(files);
    ASSERT_TRUE(showsColours({{11, colourOf(11)}}));
    // Gives null when no popup is open, or when the open one is not a menu.
    auto menu = [] { return qobject_cast<QMenu *>(QApplication::activePopupWidget()); };
    auto rightClick = [&](QPoint at, bool control = false) {
        return m_pointer.pointTo(at, control ? QStringList{"keydown", "ctrl", "click", "3", "keyup", "ctrl"}
                                             : QStringList{"click", "3"});
    };

    // On an unselected cell: it is selected and the menu opens there.
    ASSERT_TRUE(m_pointer.clickAt(centreOf(1)));
    ASSERT_TRUE(rightClick(centreOf(2)));
    ASSERT_TRUE(kxdev_test::waitFor([&] { return menu() != nullptr && menu()->isVisible(); }, kWaitMs));
    EXPECT_EQ(view->getSelectedFiles(), QStringList{files.at(2)});
    QMenu *m = menu();
    QStringList texts;
    for (QAction *a : m->actions())
        texts << (a->isSeparator() ? QStringLiteral("-") : a->text());
    // The texts are compared twice: with the string table's entries for these ids, and below with
    // the English words. A wrong id fails the first and a wrong table text the second.
    EXPECT_EQ(texts,
              (QStringList{LoadStringFromID(1166), "-", LoadStringFromID(1141), LoadStringFromID(1164)}));
    EXPECT_EQ(texts, (QStringList{"Show in Folder", "-", "Delete", "Copy"}));
    EXPECT_TRUE(m->geometry().contains(centreOf(2) + QPoint(1, 1)) || m->pos() == centreOf(2));
    const kxtest::PageShot shot = kxtest::PageShot::take(m);
    const QStringList faults =
        shot.check(QStringLiteral(KX_BINARY_DIR "/shots/files"), QStringLiteral("picture-view-menu"), {},
                   kxtest::PageShot::Checks::ShownAndLegible);
    EXPECT_TRUE(faults.isEmpty()) << text(faults).toStdString();
    // Each action's text, weighed where the menu draws it.
    for (QAction *a : m->actions()) {
        if (a->isSeparator())
            continue;
        SCOPED_TRACE(a->text().toStdString());
        const QRect r = m->actionGeometry(a).adjusted(4, 1, -4, -1);
        const kxtest::TextContrast c = kxtest::weighText(shot.image.copy(r));
        EXPECT_GE(c.inkPixels, kxtest::kMinTextPixels);
        EXPECT_GE(c.ratio, kxtest::kMinTextContrast) << kxtest::describe(c).toStdString();
    }

    // Delete and Copy ask the page; the menu closes.
    QSignalSpy deletes(view, &KXPictureView::ActionDelFileTrigger);
    QSignalSpy copies(view, &KXPictureView::ActionCopyFileTrigger);
    // The separator counts as an action, so Delete is number 2 and Copy number 3. actionGeometry()
    // is in the menu's own coordinates and has to be mapped to the screen for the pointer.
    ASSERT_TRUE(m_pointer.clickAt(m->mapToGlobal(m->actionGeometry(m->actions().at(2)).center())));
    ASSERT_TRUE(kxdev_test::waitFor([&] { return deletes.count() == 1; }, kWaitMs));
    EXPECT_EQ(copies.count(), 0);
    // The menu must be gone before the next right-click, or the wait after it could find this one
    // still open.
    ASSERT_TRUE(kxdev_test::waitFor([&] { return menu() == nullptr; }, kWaitMs));

    // Outside every cell the menu opens for the selection there is.
    ASSERT_TRUE(rightClick(global(QPoint(4, 4))));
    ASSERT_TRUE(kxdev_test::waitFor([&] { return menu() != nullptr && menu()->isVisible(); }, kWaitMs));
    // Fetched again, because the earlier pointer belongs to the menu that has closed.
    m = menu();
    ASSERT_TRUE(m_pointer.clickAt(m->mapToGlobal(m->actionGeometry(m->actions().at(3)).center())));
    ASSERT_TRUE(kxdev_test::waitFor([&] { return copies.count() == 1; }, kWaitMs));
    EXPECT_EQ(view->getSelectedFiles(), QStringList{files.at(2)});

    // Control-right-click on the only selected cell drops it, and no menu opens for an empty selection.
    ASSERT_TRUE(kxdev_test::waitFor([&] { return menu() == nullptr; }, kWaitMs));
    ASSERT_TRUE(rightClick(centreOf(2), true));
    // Waiting for the empty selection first makes sure the click has been handled; only then does
    // a missing menu mean anything.
    ASSERT_TRUE(selects({}));
    kxdev_test::drainEvents();
    EXPECT_EQ(menu(), nullptr);
    ASSERT_TRUE(rightClick(global(QPoint(4, 4))));
    kxdev_test::drainEvents();
    EXPECT_EQ(menu(), nullptr);
}

// Hovers over two records and compares the whole tip text, then checks how the tip looks and that
// the margin gives none.
TEST_F(PictureView, ToolTipTellsKindAndTime)
{
    KXPictureView *view = makeView(3, 4);
    const QString dir = m_dir.filePath(QStringLiteral("Alarm Record/20210305"));
    QDir().mkpath(dir);
    // The names differ in the second field and in how the time is written. Both spellings must
    // give the same time line, while 6 gives a kind's name and 99 has none.
    const QStringList files = {dir + QStringLiteral("/12_6_Gate_1_2021-03-05-14-07-09.mp4"),
                               dir + QStringLiteral("/12_99_Gate_1_20210305140709.mp4")};
    for (const QString &f : files)
        ASSERT_TRUE(kxfiles_test::writeRecord(f));
    view->setViewType(1, 2);
    view->addFiles(files);

    struct Case
    {
        int cell;
        QStringList lines;
    };
    const Case cases[] = {
        {0,
         {"Type:Alarm Record", "Time:2021-03-05 14:07:09", "Path:" + dir,
          "File:12_6_Gate_1_2021-03-05-14-07-09.mp4", "Sharding:false"}},
        {1,
         {"Type:UNKNOWN_TYPE", "Time:2021-03-05 14:07:09", "Path:" + dir,
          "File:12_99_Gate_1_20210305140709.mp4", "Sharding:false"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.cell);
        ASSERT_TRUE(m_pointer.pointTo(centreOf(c.cell)));
        // The text is part of the condition, so the tip still showing for the cell before does not
        // pass.
        EXPECT_TRUE(kxdev_test::waitFor(
            [&] { return QToolTip::isVisible() && QToolTip::text() == c.lines.join(QLatin1Char('\n')); },
            kWaitMs))
            << QToolTip::text().toStdString();
    }
    QWidget *tip = nullptr;
    // QTipLabel is private to Qt, so the tip's window is looked up by class name among the
    // top-level widgets.
    for (QWidget *w : QApplication::topLevelWidgets())
        if (w->inherits("QTipLabel") && w->isVisible())
            tip = w;
    ASSERT_NE(tip, nullptr);
    const kxtest::PageShot shot = kxtest::PageShot::take(tip);
    const QStringList faults =
        shot.check(QStringLiteral(KX_BINARY_DIR "/shots/files"), QStringLiteral("picture-view-tooltip"), {},
                   kxtest::PageShot::Checks::ShownAndLegible);
    EXPECT_TRUE(faults.isEmpty()) << text(faults).toStdString();

    // Between cells the view has nothing to tell: the event goes on unhandled.
    QToolTip::hideText();
    // hideText() takes effect after a short delay, and a tip still fading would be taken for a new
    // one below.
    ASSERT_TRUE(kxdev_test::waitFor([] { return !QToolTip::isVisible(); }, kWaitMs));
    // The event is sent straight to the view, which avoids the hover delay: the result can be read
    // right after the call.
    QHelpEvent gap(QEvent::ToolTip, QPoint(4, 4), global(QPoint(4, 4)));
    QApplication::sendEvent(view, &gap);
    EXPECT_FALSE(QToolTip::isVisible());
}

// Compares three records with pictures built here from the same resources: one with a snapshot
// beside it, one without, and one whose snapshot cannot be loaded.
TEST_F(PictureView, RecordsShowTheirSnapshotOrTheCover)
{
    KXPictureView *view = makeView(1, 3);
    const QString dir = m_dir.filePath(QStringLiteral("Manual Record/20210305"));
    QDir().mkpath(dir);
    const QString withSnapshot = dir + QStringLiteral("/12_1_Gate_1_20210305140709.mp4");
    const QString without = dir + QStringLiteral("/12_1_Gate_1_20210305140710.mp4");
    const QString unreadable = dir + QStringLiteral("/12_1_Gate_1_20210305140711.mp4");
    for (const QString &f : {withSnapshot, without, unreadable})
        ASSERT_TRUE(kxfiles_test::writeRecord(f));
    const QColor green(20, 200, 60);
    // The snapshot has the record's path with .png for .mp4. One plain colour stays the same when
    // scaled, so a filled image can stand for the thumbnail below.
    ASSERT_TRUE(kxfiles_test::writePictures(
        {{dir + QStringLiteral("/12_1_Gate_1_20210305140709.png"), QSize(640, 480), green}}));
    // A snapshot that is no picture leaves its cell empty.
    {
        QFile bad(dir + QStringLiteral("/12_1_Gate_1_20210305140711.png"));
        ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
        bad.write("not a picture");
    }
    view->setViewType(1, 5);
    view->addFiles({withSnapshot, without, unreadable});

    // What each cell must show: its thumbnail with the play mark centred on it.
    const QImage mark = QImage(ResFun::GetPngResUrlByName(QStringLiteral("file/video_playBtn"), true))
                            .scaled(38, 38, Qt::IgnoreAspectRatio, Qt::FastTransformation);
    const QImage cover = QImage(ResFun::GetPngResUrlByName(QStringLiteral("file/video_comm_cover"), true))
                             .scaled(186, 137, Qt::IgnoreAspectRatio, Qt::FastTransformation);
    ASSERT_FALSE(mark.isNull());
    ASSERT_FALSE(cover.isNull());
    auto withMark = [&](QImage thumbnail) {
        thumbnail = thumbnail.convertToFormat(QImage::Format_RGB32);
        QPainter p(&thumbnail);
        // The cell is 186 x 137, so its middle is at (93, 68). Taking off half of the 38 pixel
        // mark puts its corner at (74, 49).
        p.drawImage(QPoint(93 - 19, 68 - 19), mark);
        return thumbnail;
    };
    QImage plainGreen(186, 137, QImage::Format_RGB32);
    plainGreen.fill(green);
    const QImage expected[] = {withMark(plainGreen), withMark(cover)};
    // Declared outside the wait so that the last grab is still there afterwards, for the saved
    // file and for the check of the third cell.
    QImage shot;
    const bool drawn = kxdev_test::waitFor(
        [&] {
            shot = kxtest::PageShot::take(view).image;
            for (int i = 0; i < 2; ++i)
                if (kxdev_test::psnr(shot.copy(cellRect(i, 3)).convertToFormat(QImage::Format_RGB888),
                                     expected[i].convertToFormat(QImage::Format_RGB888)) < 35)
                    return false;
            return true;
        },
        kWaitMs);
    EXPECT_TRUE(drawn) << "cells as drawn in " << KX_BINARY_DIR << "/shots/files/record-view.png";
    QDir().mkpath(QStringLiteral(KX_BINARY_DIR "/shots/files"));
    shot.save(QStringLiteral(KX_BINARY_DIR "/shots/files/record-view.png"));
    EXPECT_EQ(view->createSnapImage(withSnapshot), dir + QStringLiteral("/12_1_Gate_1_20210305140709.png"));
    EXPECT_EQ(view->createSnapImage(without),
              ResFun::GetPngResUrlByName(QStringLiteral("file/video_comm_cover"), true));
    // A missing snapshot gives the cover, but one that exists and cannot be read gives plain
    // background, without cover or mark.
    EXPECT_EQ(meanColour(shot, cellRect(2, 3)), view->palette().color(QPalette::Window));

    // The empty cell is still picked and framed.
    ASSERT_TRUE(m_pointer.clickAt(centreOf(2)));
    ASSERT_TRUE(selects({unreadable}));
    EXPECT_TRUE(framed(view->grab().toImage(), 2));

    // A picture view of the same snapshot draws no mark: the middle is the picture's colour.
    view->clear();
    view->setViewType(0, 2);
    view->addFiles({dir + QStringLiteral("/12_1_Gate_1_20210305140709.png")});
    EXPECT_TRUE(showsColours({{0, green}}));
    const QImage plain = view->grab().toImage();
    // showsColours() samples a patch beside the mark's place, so the 38 x 38 pixels in the middle,
    // where the mark would be, are measured separately.
    EXPECT_TRUE(
        near(meanColour(plain, QRect(cellRect(0, 3).center() - QPoint(19, 19), QSize(38, 38))), green));
    EXPECT_TRUE(KXCheckingMode::report().isEmpty()) << text(KXCheckingMode::report()).toStdString();
}

/** Show in folder as the operator finds it: a stand-in file manager that writes down what it was given, and
 *  a folder whose name a shell would run. */
class ShowInFolder : public PictureView
{
protected:
    void SetUp() override
    {
        PictureView::SetUp();
        // The desktop's opener, on the path: it writes down its arguments, one a line.
        const QString bin = m_dir.filePath(QStringLiteral("bin"));
        QDir().mkpath(bin);
        QFile script(bin + QStringLiteral("/xdg-open"));
        ASSERT_TRUE(script.open(QIODevice::WriteOnly));
        const QByteArray log = openerLog().toUtf8();
        // The script writes the number of arguments and then each argument on its own line. It
        // fills a .part file and renames it, so once the log exists it is complete and a test may
        // wait for its existence alone. The single quotes suit the log's path, which does not lie
        // under folder().
        script.write("#!/bin/sh\n{ echo \"$#\"; for a in \"$@\"; do printf '%s\\n' \"$a\"; done; } > '" +
                     log + ".part'\nmv '" + log + ".part' '" + log + "'\n");
        // Closing writes out the buffered text before anything can start the script.
        script.close();
        script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        m_path = qgetenv("PATH");
        // The folder goes in front of the old path, so this xdg-open is found before an installed
        // one. Processes the test starts inherit the setting.
        qputenv("PATH", bin.toUtf8() + ':' + m_path);
        // Where a shell would have run "touch x".
        m_cwd = QDir::currentPath();
        QDir().mkpath(work());
        QDir::setCurrent(work());
    }
    void TearDown() override
    {
        // Directory and path belong to the whole process, so they are put back for the next test.
        // This also leaves the work folder before the temporary folder is deleted.
        QDir::setCurrent(m_cwd);
        qputenv("PATH", m_path);
        PictureView::TearDown();
    }

    QString openerLog() const { return m_dir.filePath(QStringLiteral("opener.log")); }
    QString work() const { return m_dir.filePath(QStringLiteral("work")); }
    // The spaces would split an unquoted name into several arguments, the $(...) would run even
    // inside double quotes, and the name's own quotes would end single ones.
    QString folder() const { return m_dir.filePath(QStringLiteral("rec $(touch x) 'q'")); }

    /** Shows two pictures of folder() and picks "Show in Folder" for the second from its menu. */
    QString showSecondInFolder()
    {
        const QStringList files = makePictures(2, folder());
        KXPictureView *view = makeView(1, 2);
        view->addFiles(files);
        EXPECT_TRUE(showsColours({{1, colourOf(1)}}));
        EXPECT_TRUE(m_pointer.pointTo(centreOf(1), {"click", "3"}));
        QMenu *menu = nullptr;
        EXPECT_TRUE(kxdev_test::waitFor(
            [&] {
                // The assignment keeps the menu found by the last try for the click below; it is
                // null if no menu ever opened, and the click is then left out.
                return (menu = qobject_cast<QMenu *>(QApplication::activePopupWidget())) && menu->isVisible();
            },
            kWaitMs));
        if (menu) {
            EXPECT_TRUE(
                m_pointer.clickAt(menu->mapToGlobal(menu->actionGeometry(menu->actions().at(0)).center())));
        }
        return files.at(1);
    }

    /** No file x anywhere a shell could have made it. */
    void expectNoCommandRan()
    {
        // A relative "touch x" writes to the current directory of whatever runs it, so each folder
        // that might be that directory is looked at. Call this after the opener or file manager
        // has reported, since an earlier look would prove little.
        for (const QString &where : {work(), folder(), m_dir.path(), m_dir.filePath(QStringLiteral("bin"))})
            EXPECT_FALSE(QFile::exists(where + QStringLiteral("/x"))) << where.toStdString();
    }

    static QStringList linesOf(const QString &path)
    {
        QFile f(path);
        if (!f.open(QIODevice::ReadOnly))
            return {};
        // Dropping empty parts removes the one after the last newline. It would hide an empty
        // argument too, which is why the script writes the count first.
        return QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }

    QByteArray m_path;
    QString m_cwd;
};

// Without a file manager on the session bus, the desktop's opener gets the file's folder.
TEST_F(ShowInFolder, TheOpenerGetsTheFolderAsOneArgument)
{
    showSecondInFolder();
    ASSERT_TRUE(kxdev_test::waitFor([&] { return QFile::exists(openerLog()); }, kWaitMs));
    const QStringList lines = linesOf(openerLog());
    // One line for the count and one for the single argument. The argument is a URL, so it is
    // turned back into a path before it is compared with the folder.
    ASSERT_EQ(lines.size(), 2) << text(lines).toStdString();
    EXPECT_EQ(lines.at(0), QStringLiteral("1"));
    EXPECT_EQ(QUrl(lines.at(1)).toLocalFile(), folder());
    expectNoCommandRan();
}

// A file manager on the session bus is asked to show the file itself; the opener is not started.
// Runs on a session bus of its own (kxfiles_view_reveal_bus).
TEST_F(ShowInFolder, OnBusTheFileManagerShowsTheFile)
{
    ASSERT_TRUE(QDBusConnection::sessionBus().isConnected()) << "needs a session bus of its own";
    const QString log = m_dir.filePath(QStringLiteral("filemanager.log"));
    QProcess manager;
    manager.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // With -c the log path arrives as sys.argv[1]. The script takes the place of a file manager:
    // it writes the list of URIs from ShowItems as JSON, again through a .part file and a rename,
    // and then answers the call.
    manager.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), QString::fromLatin1(R"(
import json, os, sys
from gi.repository import Gio, GLib
log = sys.argv[1]
node = Gio.DBusNodeInfo.new_for_xml(
    '<node><interface name="org.freedesktop.FileManager1"><method name="ShowItems">'
    '<arg type="as" name="uris" direction="in"/><arg type="s" name="startup" direction="in"/>'
    '</method></interface></node>')
def call(connection, sender, path, interface, method, parameters, invocation):
    with open(log + ".part", "w") as f:
        json.dump(parameters.unpack()[0], f)
    os.rename(log + ".part", log)
    invocation.return_value(None)
def acquired(connection, name):
    connection.register_object("/org/freedesktop/FileManager1", node.interfaces[0], call, None, None)
Gio.bus_own_name(Gio.BusType.SESSION, "org.freedesktop.FileManager1", Gio.BusNameOwnerFlags.NONE,
                 acquired, None, None)
GLib.MainLoop().run()
)"),
                                                       log});
    ASSERT_TRUE(manager.waitForStarted(10000));
    // The object is registered when the bus connection is ready, before the name is owned, so once
    // the name is visible calls are answered. Picking the menu entry earlier could send the view
    // to the opener instead.
    ASSERT_TRUE(kxdev_test::waitFor(
        [] {
            return QDBusConnection::sessionBus().interface()->isServiceRegistered(
                QStringLiteral("org.freedesktop.FileManager1"));
        },
        kWaitMs));

    const QString file = showSecondInFolder();
    // The result is kept instead of asserted at once, so the helper process is ended before a
    // failure leaves the test.
    const bool shown = kxdev_test::waitFor([&] { return QFile::exists(log); }, kWaitMs);
    manager.kill();
    manager.waitForFinished(10000);
    ASSERT_TRUE(shown);
    QFile written(log);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    const QJsonArray uris = QJsonDocument::fromJson(written.readAll()).array();
    ASSERT_EQ(uris.size(), 1);
    // The bus receives the picture's own URI, whereas the opener in the test above gets its
    // folder.
    EXPECT_EQ(QUrl(uris.at(0).toString()).toLocalFile(), file);
    // Pending events are run first, so that a fallback still waiting in the queue would get its
    // chance to start the opener.
    kxdev_test::drainEvents();
    EXPECT_FALSE(QFile::exists(openerLog())) << "the opener is the fallback only";
    expectNoCommandRan();
}

} // namespace
