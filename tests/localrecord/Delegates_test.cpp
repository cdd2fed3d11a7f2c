// The item delegates of the save-path table and of the local playback tree, driven by mouse events on real
// views under the test's display: which gestures report a path change or edit and which toggle a check,
// the edit button's looks, and the tree's decorations as they are painted.
#include <QApplication>
#include <QDir>
#include <QHeaderView>
#include <QSignalSpy>
#include <QStandardItemModel>
#include <QStyle>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeView>

#include <gtest/gtest.h>

// Readable failures; declared before any header instantiates gtest's printers.
inline void PrintTo(const QSize &size, std::ostream *out)
{
    *out << size.width() << 'x' << size.height();
}
// The cache key tells two images of one size apart in a message; it is no measure of equal pixels.
inline void PrintTo(const QImage &image, std::ostream *out)
{
    *out << "image " << image.width() << 'x' << image.height() << " key " << image.cacheKey();
}

#include <memory>

#include "localrecord/KXLocalPlayBackModelDelege.h"
#include "localrecord/kxLocalRecDiskModel.h"
#include "localrecord/kxlocaldiskdelegate.h"
#include "settings/KXAppSettingItemBase.h"
#include "settings/KXAppSettings.h"
#include "settings/KXSharedSettings.h"
#include "support/ClientStyleSheet.h"
#include "support/FakeDiskSpace.h"
#include "support/SavePathArray.h"

using namespace kxlocalrecord_test;

namespace {

/** The check indicator of a cell as the view's style places it for a checkable item. */
QRect indicatorRect(const QAbstractItemView &view, const QModelIndex &index)
{
    QStyleOptionViewItem option;
    // This also sets the option's rectangle to the whole viewport, so the cell's own is put in
    // afterwards.
    option.initFrom(view.viewport());
    option.rect = view.visualRect(index);
    // Without this feature the style reserves no room for an indicator, and there would be no
    // rectangle to click.
    option.features |= QStyleOptionViewItem::HasCheckIndicator;
    return view.style()->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &option, &view);
}

// ---- the save-path table ------------------------------------------------------------------------------

class DiskDelegate : public ::testing::Test
{
protected:
    // Prepares two save paths in real folders and shows them in a table. The paths are given
    // before the model is built, and the row count proves that it took both. A failed assertion
    // here skips the test body but not TearDown, which copes with a model or view that was never
    // made.
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        ASSERT_NE(KXAppSettings::instance(), nullptr);
        m_space.set(QStringLiteral("/"), 100000, 50000, 1);
        const QString first = m_dir.filePath(QStringLiteral("first"));
        const QString second = m_dir.filePath(QStringLiteral("second"));
        ASSERT_TRUE(QDir().mkpath(first) && QDir().mkpath(second));
        // Row 0 is the current path and starts checked, which the tests below rely on; row 1 is
        // the standby path.
        givenSavePaths({{first, SavePathInfo::Current}, {second, SavePathInfo::StandBy}});
        m_model = std::make_unique<kxLocalRecDiskModel>(m_space);
        ASSERT_EQ(m_model->rowCount(), 2);

        m_view = std::make_unique<QTableView>();
        // Moves with no button held reach the viewport only with tracking on, and the hover test
        // depends on them.
        m_view->setMouseTracking(true);
        m_view->setModel(m_model.get());
        m_view->setItemDelegate(&m_delegate);
        m_view->verticalHeader()->setDefaultSectionSize(32);
        // The width leaves free room to the right of the indicator, where the gesture test clicks
        // beside it.
        m_view->setColumnWidth(kxlocaldiskdelegate::kCheckColumn, 90);
        m_view->setColumnWidth(kxlocaldiskdelegate::kPathColumn, 200);
        m_view->setColumnWidth(kxlocaldiskdelegate::kEditColumn, 80);
        m_view->resize(800, 200);
        m_view->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(m_view.get()));
    }
    void TearDown() override
    {
        // The view goes before the model it shows; the saved paths are then removed so that the
        // next test does not start with them.
        m_view.reset();
        m_model.reset();
        KXAppSettingItemBase::settings()->remove(QLatin1String(kxLocalRecDiskModel::kArray));
    }

    QModelIndex cell(int row, int column) const { return m_model->index(row, column); }
    // Takes the rectangle from the delegate's own layout function, so the clicks follow the button
    // if its placing changes. The result is in viewport coordinates, like the cell's.
    QRect button(int row) const
    {
        return kxlocaldiskdelegate::buttonRect(
            m_view->visualRect(cell(row, kxlocaldiskdelegate::kEditColumn)));
    }
    int checkOf(int row) const
    {
        return cell(row, kxlocaldiskdelegate::kCheckColumn).data(Qt::CheckStateRole).toInt();
    }
    // Paints the button's area of the viewport into an image. One fixed format makes the
    // comparison depend on the pixels, since images of different formats are unequal.
    QImage shotOfButton(int row) const
    {
        return m_view->viewport()->grab(button(row)).toImage().convertToFormat(QImage::Format_RGB32);
    }

    QTemporaryDir m_dir;
    FakeDiskSpace m_space;
    std::unique_ptr<kxLocalRecDiskModel> m_model;
    // The view does not own its delegate, so this member has to outlive it.
    kxlocaldiskdelegate m_delegate;
    std::unique_ptr<QTableView> m_view;
};

// Plays each gesture as a list of steps on row 1 and counts the delegate's two signals. The cases
// share one view and model, so a check toggled by one case stays toggled for the next; each
// therefore compares with the state read at its own start.
TEST_F(DiskDelegate, GesturesOnTheTable)
{
    enum class Spot
    {
        Button,
        BesideButton,
        Path,
        Indicator,
        BesideIndicator
    };
    enum class Act
    {
        Press,
        Release,
        Move,
        DoubleClick
    };
    // The button is left unless a step names another; a Move step ignores it.
    struct Step
    {
        Act act;
        Spot spot;
        Qt::MouseButton button = Qt::LeftButton;
    };
    struct Case
    {
        const char *why;
        std::vector<Step> steps;
        int modified; ///< times ModifyPath(row) is expected
        int changed;  ///< times ChangePath(row) is expected
        // Whether the row's check state differs after the steps from what it was before them.
        bool toggles;
    };
    // An edit needs both press and release on the button with the left button, so leaving it or
    // arriving on it in between gives 0. In the double click case the first press and release
    // already make the one edit, and the double click after them must not raise the count to 2.
    const Case cases[] = {
        {"press and release on the edit button",
         {{Act::Press, Spot::Button}, {Act::Release, Spot::Button}},
         1,
         0,
         false},
        {"press on the button, release beside it",
         {{Act::Press, Spot::Button}, {Act::Move, Spot::BesideButton}, {Act::Release, Spot::BesideButton}},
         0,
         0,
         false},
        {"press beside the button, release on it",
         {{Act::Press, Spot::BesideButton}, {Act::Move, Spot::Button}, {Act::Release, Spot::Button}},
         0,
         0,
         false},
        {"right click on the button",
         {{Act::Press, Spot::Button, Qt::RightButton}, {Act::Release, Spot::Button, Qt::RightButton}},
         0,
         0,
         false},
        {"double click on the button is one edit",
         {{Act::Press, Spot::Button}, {Act::Release, Spot::Button}, {Act::DoubleClick, Spot::Button}},
         1,
         0,
         false},
        {"double click on the path",
         {{Act::Press, Spot::Path}, {Act::Release, Spot::Path}, {Act::DoubleClick, Spot::Path}},
         0,
         1,
         false},
        {"click on the path", {{Act::Press, Spot::Path}, {Act::Release, Spot::Path}}, 0, 0, false},
        {"click on the check indicator",
         {{Act::Press, Spot::Indicator}, {Act::Release, Spot::Indicator}},
         0,
         0,
         true},
        {"click beside the check indicator",
         {{Act::Press, Spot::BesideIndicator}, {Act::Release, Spot::BesideIndicator}},
         0,
         0,
         false},
        {"right click on the check indicator",
         {{Act::Press, Spot::Indicator, Qt::RightButton}, {Act::Release, Spot::Indicator, Qt::RightButton}},
         0,
         0,
         false},
    };
    const int row = 1;
    const QRect pathCell = m_view->visualRect(cell(row, kxlocaldiskdelegate::kPathColumn));
    const QRect checkCell = m_view->visualRect(cell(row, kxlocaldiskdelegate::kCheckColumn));
    const QRect indicator = indicatorRect(*m_view, cell(row, kxlocaldiskdelegate::kCheckColumn));
    ASSERT_TRUE(checkCell.contains(indicator));
    // Guards the BesideIndicator spot: it lies 5 pixels inside the cell's right edge, so with this
    // margin it is more than 5 pixels past the indicator.
    ASSERT_LT(indicator.right() + 10, checkCell.right());
    // Turns a spot into a viewport position on the tested row. The final return is there for a
    // value outside the enumeration, as the switch handles each named one.
    const auto point = [&](Spot spot) {
        switch (spot) {
        case Spot::Button:
            return button(row).center();
        case Spot::BesideButton:
            return QPoint(button(row).left() - 10, button(row).center().y());
        case Spot::Path:
            return pathCell.center();
        case Spot::Indicator:
            return indicator.center();
        case Spot::BesideIndicator:
            return QPoint(checkCell.right() - 5, checkCell.center().y());
        }
        return QPoint();
    };

    for (const Case &c : cases) {
        SCOPED_TRACE(c.why);
        // New spies for each case, so the counts start at zero.
        QSignalSpy modified(&m_delegate, &kxlocaldiskdelegate::ModifyPath);
        QSignalSpy changed(&m_delegate, &kxlocaldiskdelegate::ChangePath);
        const int before = checkOf(row);
        QWidget *viewport = m_view->viewport();
        for (const Step &step : c.steps) {
            const QPoint at = point(step.spot);
            switch (step.act) {
            case Act::Press:
                QTest::mousePress(viewport, step.button, {}, at);
                break;
            case Act::Release:
                QTest::mouseRelease(viewport, step.button, {}, at);
                break;
            case Act::Move:
                QTest::mouseMove(viewport, at);
                break;
            case Act::DoubleClick:
                QTest::mouseDClick(viewport, step.button, {}, at);
                break;
            }
        }
        // A wrong count ends the whole test, so the loop over the arguments only sees the expected
        // number of signals.
        ASSERT_EQ(modified.count(), c.modified);
        for (const QList<QVariant> &args : modified)
            EXPECT_EQ(args.at(0).toInt(), row);
        ASSERT_EQ(changed.count(), c.changed);
        for (const QList<QVariant> &args : changed)
            EXPECT_EQ(args.at(0).toInt(), row);
        if (c.toggles)
            EXPECT_NE(checkOf(row), before);
        else
            EXPECT_EQ(checkOf(row), before);
        EXPECT_EQ(checkOf(0), Qt::Checked) << "the other row stays as it was";
    }
}

// Starts from the checked current path and clicks the same spot twice: Checked, Unchecked,
// Checked. This shows that the state can be taken away as well as given.
TEST_F(DiskDelegate, TheCheckIndicatorTogglesBothWays)
{
    const QPoint indicator = indicatorRect(*m_view, cell(0, kxlocaldiskdelegate::kCheckColumn)).center();
    ASSERT_EQ(checkOf(0), Qt::Checked);
    QTest::mouseClick(m_view->viewport(), Qt::LeftButton, {}, indicator);
    EXPECT_EQ(checkOf(0), Qt::Unchecked);
    QTest::mouseClick(m_view->viewport(), Qt::LeftButton, {}, indicator);
    EXPECT_EQ(checkOf(0), Qt::Checked);
}

TEST_F(DiskDelegate, TheEditButtonLooksHoveredAndPressedUnderThePointer)
{
    // The style sheet object is kept for the whole test, as all the shots have to be painted under
    // the same style.
    const kxtest::ClientStyleSheet sheet;
    ASSERT_TRUE(sheet.loaded());
    QWidget *viewport = m_view->viewport();
    // The idle shot is taken with the pointer in the same row but on the path cell, which keeps it
    // off the button.
    QTest::mouseMove(viewport, m_view->visualRect(cell(0, kxlocaldiskdelegate::kPathColumn)).center());
    const QImage idle = shotOfButton(0);
    QTest::mouseMove(viewport, button(0).center());
    const QImage hovered = shotOfButton(0);
    QTest::mousePress(viewport, Qt::LeftButton, {}, button(0).center());
    // Taken while the button is still held down; after the release the pressed look could not be
    // seen.
    const QImage pressed = shotOfButton(0);
    QTest::mouseRelease(viewport, Qt::LeftButton, {}, button(0).center());
    EXPECT_NE(idle, hovered);
    EXPECT_NE(hovered, pressed);
    EXPECT_NE(idle, pressed);
    // Row 0's idle picture serves as the reference for row 1, while the pointer still rests on row
    // 0's button.
    EXPECT_EQ(shotOfButton(1), idle) << "the other row's button is not hovered";
}

// ---- the local playback tree -----------------------------------------------------------------------------

class PlaybackTreeDelegate : public ::testing::Test
{
protected:
    // The locked row of the press test leaves out ItemIsUserCheckable to show that the flag
    // decides.
    static constexpr Qt::ItemFlags kCheckable =
        Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable;

    void SetUp() override
    {
        m_view.setModel(&m_model);
        m_view.setItemDelegate(&m_delegate);
        m_view.setHeaderHidden(true);
        m_view.resize(300, 400);
        m_view.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&m_view));
    }

    // Appends a row with its check and decoration in the delegate's own roles, not Qt's standard
    // ones. The model takes ownership of the item, so the returned pointer is good for as long as
    // the row stays in the model.
    QStandardItem *givenRow(const QString &name, const QVariant &check, const QVariant &decoration,
                            Qt::ItemFlags flags = kCheckable)
    {
        auto *item = new QStandardItem(name);
        item->setFlags(flags);
        item->setData(check, KXLocalPlayBackModelDelege::kCheckRole);
        item->setData(decoration, KXLocalPlayBackModelDelege::kDecorationRole);
        m_model.appendRow(item);
        return item;
    }
    /** The rectangle of a row's picture holding exactly colour, empty when none. */
    QRect paintedBox(const QStandardItem *item, const QColor &colour)
    {
        const QRect row = m_view.visualRect(item->index());
        // The grab covers the row only, so the box found is relative to the row's corner, not the
        // viewport's. The conversion makes the pixels opaque, as the colours looked for are.
        const QImage shot = m_view.viewport()->grab(row).toImage().convertToFormat(QImage::Format_RGB32);
        QRect box;
        // Unites the single pixels that match exactly; blended edge pixels do not count, and with
        // no match the box stays empty.
        for (int y = 0; y < shot.height(); ++y)
            for (int x = 0; x < shot.width(); ++x)
                if (shot.pixelColor(x, y) == colour)
                    box |= QRect(x, y, 1, 1);
        return box;
    }

    QStandardItemModel m_model;
    KXLocalPlayBackModelDelege m_delegate;
    QTreeView m_view;
};

// Clicks three kinds of row: one that can be checked, one whose check role holds a text in place
// of a state, and one without the checkable flag. The order of the cases matters, because the
// channel row carries its state from one to the next: checked, unchecked, then unchanged twice.
TEST_F(PlaybackTreeDelegate, PressesOnTheCheckBox)
{
    QStandardItem *channel = givenRow(QStringLiteral("channel"), int(Qt::Unchecked), QVariant());
    QStandardItem *group = givenRow(QStringLiteral("group"), QStringLiteral("UnShowCheckBox"), QVariant());
    QStandardItem *locked = givenRow(QStringLiteral("locked"), int(Qt::Unchecked), QVariant(),
                                     Qt::ItemIsEnabled | Qt::ItemIsSelectable);
    struct Case
    {
        const char *why;
        QStandardItem *item;
        bool onIndicator;
        Qt::MouseButton button;
        QVariant after;
    };
    const Case cases[] = {
        {"left press on the box checks", channel, true, Qt::LeftButton, int(Qt::Checked)},
        {"and unchecks", channel, true, Qt::LeftButton, int(Qt::Unchecked)},
        {"beside the box nothing", channel, false, Qt::LeftButton, int(Qt::Unchecked)},
        {"right button nothing", channel, true, Qt::RightButton, int(Qt::Unchecked)},
        {"a row without a box keeps its value", group, true, Qt::LeftButton,
         QStringLiteral("UnShowCheckBox")},
        {"a row the model does not let check", locked, true, Qt::LeftButton, int(Qt::Unchecked)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.why);
        const QRect row = m_view.visualRect(c.item->index());
        // For the group row, which has no box, this is the place where a box would be.
        const QPoint at = c.onIndicator ? indicatorRect(m_view, c.item->index()).center()
                                        : QPoint(row.right() - 5, row.center().y());
        QTest::mouseClick(m_view.viewport(), c.button, {}, at);
        EXPECT_EQ(c.item->data(KXLocalPlayBackModelDelege::kCheckRole), c.after);
        // Qt's stock delegate writes a click to CheckStateRole; a valid value here would mean that
        // its handling had run.
        EXPECT_FALSE(c.item->data(Qt::CheckStateRole).isValid()) << "only the tree's own role is written";
    }
}

// Gives one row to each kind of decoration and measures the painted colour. A colour and a large
// icon come out at the style's small icon size, while a pixmap and an image keep their own.
TEST_F(PlaybackTreeDelegate, DecorationsOfEachKind)
{
    const QSize decoration(m_view.style()->pixelMetric(QStyle::PM_SmallIconSize),
                           m_view.style()->pixelMetric(QStyle::PM_SmallIconSize));
    // A solid fill in one colour, so that the box of matching pixels is the whole picture.
    const auto filled = [](QSize size, QColor colour) {
        QPixmap pixmap(size);
        pixmap.fill(colour);
        return pixmap;
    };
    struct Case
    {
        const char *why;
        QVariant value;
        QColor colour;
        QSize size;
    };
    // The pixmap and image are not square, so a stretched or turned picture would give another
    // size. The 40 by 40 icon is meant to be larger than the decoration size and has to shrink.
    const Case cases[] = {
        {"a colour fills the decoration size", QColor(0x12, 0xab, 0x34), QColor(0x12, 0xab, 0x34),
         decoration},
        {"a pixmap keeps its size", filled(QSize(10, 6), QColor(0xc0, 0x11, 0x77)), QColor(0xc0, 0x11, 0x77),
         QSize(10, 6)},
        {"an image keeps its size", filled(QSize(7, 9), QColor(0x21, 0x43, 0xe5)).toImage(),
         QColor(0x21, 0x43, 0xe5), QSize(7, 9)},
        {"a large icon is shown at the decoration size",
         QIcon(filled(QSize(40, 40), QColor(0xee, 0x99, 0x05))), QColor(0xee, 0x99, 0x05), decoration},
    };
    // All rows are added before the first is painted, in the order of the cases, so one index
    // serves both lists.
    std::vector<QStandardItem *> items;
    for (const Case &c : cases)
        items.push_back(givenRow(QString::fromLatin1(c.why), int(Qt::Checked), c.value));
    for (size_t i = 0; i < items.size(); ++i) {
        SCOPED_TRACE(cases[i].why);
        EXPECT_EQ(paintedBox(items[i], cases[i].colour).size(), cases[i].size);
    }

    // The check box takes room before the picture; a row without one starts with it.
    QStandardItem *boxless =
        givenRow(QStringLiteral("no box"), QStringLiteral("UnShowCheckBox"), cases[0].value);
    const QRect withBox = paintedBox(items[0], cases[0].colour);
    const QRect withoutBox = paintedBox(boxless, cases[0].colour);
    EXPECT_EQ(withoutBox.size(), decoration);
    // Both left edges are measured from their own row's corner and can be compared directly. Half
    // the indicator's width is a lower bound that leaves the style its margins: with an indicator
    // 16 pixels wide the picture has to start more than 8 pixels further right.
    EXPECT_GT(withBox.left(), withoutBox.left() + indicatorRect(m_view, items[0]->index()).width() / 2);
}

} // namespace
