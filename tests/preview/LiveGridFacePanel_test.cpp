// The live grid's face-alarm panel, made by the registered face implementation: floating at the grid's right
// edge or pinned beside the cells by the operator's click, hidden on its own request only in full screen,
// shown in full screen by the pointer at the right edge, and toggled by the live page's show-face button.
#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <memory>

#include "devices/DeviceIteminfo.h"
#include "face/FaceOperateObj.h"
#include "face/KXFaceAlarmReport.h"
#include "face/KXFacePagesRegistration.h"
#include "preview/KXPreview.h"
#include "settings/KXAppSettings.h"
#include "shell/KXExtensionTable.h"
#include "support/GridFixture.h"
#include "support/PageShot.h"
#include "support/XPointer.h"
#include "ui_KXPreview.h"
#include "widgets/KXVideoScreenLayout.h"
#include "widgets/ResFun.h"

using namespace kxpreview_test;

namespace {

// QIcon has no comparison of its own, so icons are compared by their pixels, drawn at one fixed
// size and in one format.
QImage iconImage(const QIcon &icon)
{
    return icon.pixmap(16, 16).toImage().convertToFormat(QImage::Format_ARGB32);
}

QImage themedIcon(const char *name)
{
    return iconImage(QIcon(ResFun::GetPngResUrlByName(QLatin1String(name), true)));
}

} // namespace

// Runs the grid with the face function switched on and the real panel registered, driven by a real
// pointer where the operator's movement matters. The grid and panel pointers belong either to the
// small window of givenGrid() or to a whole live page, and are valid only as long as that owner
// lives.
class LiveGridFacePanel : public GridTest
{
protected:
    void SetUp() override
    {
        GridTest::SetUp();
        ASSERT_TRUE(m_dir.isValid());
        m_settings = KXAppSettings::instance();
        // These three values are global state shared with other tests, so they are saved before
        // being changed and put back in TearDown().
        m_oldCache = m_settings->m_strFacePicCache;
        m_oldFeature = m_settings->flag(KXAppSettings::faceFunction);
        m_oldSupport = DeviceIteminfo::b_supportFaceAlarm;
        m_settings->m_strFacePicCache = m_dir.filePath(QStringLiteral("cache"));
        m_settings->setFlag(KXAppSettings::faceFunction, true);
        DeviceIteminfo::b_supportFaceAlarm = true;
        // Has to be in place before a grid is built: a grid made without the face object has no
        // panel, as the first test shows.
        m_face = std::make_unique<FaceOperateObj>();
        registerFacePages(KXExtensionTable::instance());
    }
    void TearDown() override
    {
        // The pointer stops first, then the widgets go, and the face object that provided the
        // panel goes only after them. The maker is static, so it is cleared explicitly instead of
        // leaving with the fixture.
        m_pointer.stop();
        m_page.reset();
        m_window.reset();
        FaceOperateObj::setAlarmReportMaker({});
        m_face.reset();
        m_settings->m_strFacePicCache = m_oldCache;
        m_settings->setFlag(KXAppSettings::faceFunction, m_oldFeature);
        DeviceIteminfo::b_supportFaceAlarm = m_oldSupport;
        GridTest::TearDown();
    }

    /** A window holding a side strip and, right of it, a 4-view grid of width x height in a stack, as on
     *  the page. */
    KXVideoScreen *givenGrid(int width, int height)
    {
        m_window = std::make_unique<QWidget>();
        // The widgets made with new below become children of the window through its layout and the
        // stack, so resetting m_window deletes them, including the grid.
        auto *box = new QHBoxLayout(m_window.get());
        box->setContentsMargins(0, 0, 0, 0);
        box->setSpacing(0);
        m_side = new QLabel;
        m_side->setFixedWidth(kSideWidth);
        box->addWidget(m_side);
        m_stack = new QStackedWidget;
        grid = new KXVideoScreen;
        m_stack->addWidget(grid);
        box->addWidget(m_stack);
        grid->setLayout(*KXVideoScreenLayoutManager::instance()->getLayout(1));
        // With no margins or spacing, the strip takes exactly kSideWidth and the grid the rest:
        // for 802 x 602 the window is 902 wide and the grid 802.
        m_window->setGeometry(0, 0, kSideWidth + width, height);
        m_window->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(m_window.get()));
        // Null when the grid has no face panel, so tests that need one assert on it right after
        // calling this.
        panel = qobject_cast<KXFaceAlarmReport *>(grid->faceAlarmReport());
        return grid;
    }

    /** Where the panel floats on a grid of its present size, in the grid's coordinates. */
    QRect floating() const
    {
        // On an 802 x 602 grid the panel ends at the right edge and is 600 high, leaving one pixel
        // free above and below.
        return QRect(grid->width() - KXVideoScreen::kFacePanelWidth, 1, KXVideoScreen::kFacePanelWidth,
                     grid->height() - 2);
    }
    bool docked() const
    {
        // False as well when the grid's layout is of another kind, so only a panel that is really
        // an item of the horizontal layout counts as docked.
        auto *box = qobject_cast<QHBoxLayout *>(grid->layout());
        return box && box->indexOf(panel) >= 0;
    }
    /** The right edge of the cells' columns, in the grid's coordinates. */
    int cellsRight() const { return grid->cellAt(1)->geometry().right(); }

    /** The pointer into the panel, then out of it onto the side strip: the floating panel's hide request
     *  follows KXFaceAlarmReport::kHideMs later. */
    bool pointThroughPanel()
    {
        // The second move is made only if the first arrived; without having entered the panel,
        // leaving it would mean nothing.
        return m_pointer.pointTo(kxtest::XPointer::centreOf(panel)) &&
               m_pointer.pointTo(kxtest::XPointer::centreOf(m_side));
    }
    bool waitFor(const std::function<bool()> &done) { return eventually(done); }

    static constexpr int kSideWidth = 100;
    KXVideoScreen *grid = nullptr;
    KXFaceAlarmReport *panel = nullptr;
    std::unique_ptr<FaceOperateObj> m_face;
    std::unique_ptr<QWidget> m_window;
    std::unique_ptr<KXPreview> m_page;
    QLabel *m_side = nullptr;
    QStackedWidget *m_stack = nullptr;
    kxtest::XPointer m_pointer;

private:
    // Removes its directory when the fixture is destroyed, which is after TearDown() has pointed
    // the cache path back to its old place.
    QTemporaryDir m_dir;
    KXAppSettings *m_settings = nullptr;
    QString m_oldCache;
    bool m_oldFeature = false;
    bool m_oldSupport = false;
};

TEST_F(LiveGridFacePanel, WithoutAFaceImplementationTheGridHasNoPanel)
{
    m_face.reset();
    givenGrid(802, 602);
    EXPECT_EQ(grid->faceAlarmReport(), nullptr);
    // Without a panel the grid answers "hidden", and the two calls below have to do nothing: the
    // final search checks that neither made a panel after all.
    EXPECT_TRUE(grid->isFaceReportHidden());
    grid->ShowOrHideFaceWidget(true);
    grid->AdjustFaceLayout(1);
    EXPECT_EQ(grid->findChildren<KXFaceAlarmReport *>().size(), 0);
}

TEST_F(LiveGridFacePanel, ShownPanelFloatsOverTheCellsAtTheRightEdgeAndFollowsTheGridsSize)
{
    givenGrid(802, 602);
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->parentWidget(), grid);
    // The panel is made together with the grid but stays hidden until it is asked for.
    EXPECT_TRUE(panel->isHidden());
    EXPECT_TRUE(grid->isFaceReportHidden());

    grid->ShowOrHideFaceWidget(true);
    ASSERT_TRUE(panel->isVisible());
    EXPECT_FALSE(docked());
    EXPECT_EQ(panel->geometry(), floating());
    EXPECT_GT(cellsRight(), panel->x()) << "floating, it lies over the cells";

    // On the screen the panel's pin button is drawn over the cells.
    const kxtest::PageShot shot = kxtest::PageShot::take(m_window.get());
    // The button's place is converted to screen coordinates, in which the shot is searched. The
    // first widget found there must be the button itself and not a cell beneath it.
    const QRect pin(panel->pinButton()->mapToGlobal(QPoint(0, 0)), panel->pinButton()->size());
    const QList<kxtest::ShotWidget> shown = shot.inside(pin);
    ASSERT_FALSE(shown.isEmpty());
    EXPECT_EQ(shown.first().objectName, "m_pbtnFix");
    // Images of different formats never compare equal in Qt, so the grabbed button is converted to
    // the format of the shot before the pixels are compared.
    EXPECT_EQ(shot.region(pin), panel->pinButton()->grab().toImage().convertToFormat(shot.region(pin).format()));

    m_window->resize(kSideWidth + 1002, 702);
    // The new size reaches the grid only through the event loop. The window grew to 1102 x 702,
    // which leaves 1002 x 702 beside the strip.
    ASSERT_TRUE(waitFor([&] { return grid->width() == 1002 && grid->height() == 702; }));
    EXPECT_EQ(panel->geometry(), floating());

    grid->ShowOrHideFaceWidget(false);
    EXPECT_TRUE(panel->isHidden());
    EXPECT_TRUE(grid->isFaceReportHidden());
}

TEST_F(LiveGridFacePanel, PinPutsThePanelBesideTheCellsAndUnpinFloatsItAgain)
{
    givenGrid(802, 602);
    ASSERT_NE(panel, nullptr);
    grid->ShowOrHideFaceWidget(true);
    QSignalSpy pages(grid, &KXVideoScreen::updatePageInfoRequest);

    ASSERT_TRUE(m_pointer.click(panel->pinButton()));
    ASSERT_TRUE(waitFor([&] { return panel->pinnedState() == 1; }));
    // The pinned state and the cells' new places do not have to change in the same moment, so the
    // layout is waited for separately.
    ASSERT_TRUE(waitFor([&] { return cellsRight() < panel->x(); }));
    EXPECT_TRUE(docked());
    // Docked, the panel is one pixel further left than when floating: on an 802-wide grid it ends
    // at 801, leaving one pixel free at the right as well.
    EXPECT_EQ(panel->geometry(), QRect(grid->width() - 1 - KXVideoScreen::kFacePanelWidth, 1,
                                       KXVideoScreen::kFacePanelWidth, grid->height() - 2));
    EXPECT_FALSE(pages.isEmpty()) << "the page information is told again";

    // Pinned, the panel stays beside the cells when the grid lays out a page again, and when it is hidden
    // and shown again.
    grid->turnToPage(0);
    EXPECT_TRUE(docked());
    grid->ShowOrHideFaceWidget(false);
    // Hiding takes the panel out of the layout so the cells can use its room, while the pinned
    // state is kept; showing it again docks it without another click.
    EXPECT_FALSE(docked());
    ASSERT_TRUE(waitFor([&] { return cellsRight() >= grid->width() - 3; }));
    grid->ShowOrHideFaceWidget(true);
    EXPECT_TRUE(docked());
    ASSERT_TRUE(waitFor([&] { return cellsRight() < panel->x(); }));

    ASSERT_TRUE(m_pointer.click(panel->pinButton()));
    ASSERT_TRUE(waitFor([&] { return panel->pinnedState() == 0; }));
    ASSERT_TRUE(waitFor([&] { return cellsRight() >= grid->width() - 3; }));
    EXPECT_FALSE(docked());
    EXPECT_TRUE(panel->isVisible());
    EXPECT_EQ(panel->geometry(), floating());
}

TEST_F(LiveGridFacePanel, TheFloatingPanelsHideRequestHidesItOnlyInFullScreen)
{
    givenGrid(802, 602);
    ASSERT_NE(panel, nullptr);
    grid->ShowOrHideFaceWidget(true);
    QSignalSpy hideAsked(panel, &KXFaceAlarmReport::HideFaceReport);
    ASSERT_TRUE(pointThroughPanel());
    // The panel sends its request in either mode; it is the grid that ignores it here, outside
    // full screen. Waiting for the signal makes sure the visible check is not simply made too
    // early.
    ASSERT_TRUE(waitFor([&] { return hideAsked.size() == 1; }));
    EXPECT_TRUE(panel->isVisible()) << "beside the page the operator hides it with the show-face button";

    grid->dofullOrRestoreScreen();
    ASSERT_TRUE(grid->isFullScreen());
    ASSERT_TRUE(QTest::qWaitForWindowExposed(grid));
    // Going to full screen changes the grid's size, so the panel has to be at its new floating
    // place before the pointer is aimed at its centre.
    ASSERT_TRUE(waitFor([&] { return panel->geometry() == floating() && panel->isVisible(); }));
    ASSERT_TRUE(m_pointer.pointTo(kxtest::XPointer::centreOf(panel)));
    // Cell 0 is the top-left view, away from the panel at the right edge, so this move leaves the
    // panel.
    ASSERT_TRUE(m_pointer.pointTo(kxtest::XPointer::centreOf(grid->cellAt(0))));
    ASSERT_TRUE(waitFor([&] { return hideAsked.size() == 2; }));
    EXPECT_TRUE(panel->isHidden());

    // The pointer at the right edge of the full-screen grid brings the floating panel back.
    const QPoint edge = grid->mapToGlobal(QPoint(grid->width() - 1, grid->height() / 2));
    // The x used is the grid's width - 1, the last pixel column still inside it.
    ASSERT_TRUE(m_pointer.pointTo(edge));
    ASSERT_TRUE(waitFor([&] { return panel->isVisible(); }));
    EXPECT_EQ(panel->geometry(), floating());

    grid->ShowOrHideFaceWidget(false);
    QSignalSpy strip(grid, &KXVideoScreen::UpdataStrip);
    grid->dofullOrRestoreScreen();
    ASSERT_FALSE(grid->isFullScreen());
    // The signal comes when full screen ends and tells whether the panel is hidden. Taking the
    // entry out empties the spy, so the next count of 1 also shows that entering full screen sends
    // nothing.
    ASSERT_EQ(strip.size(), 1);
    EXPECT_TRUE(strip.takeFirst().at(0).toBool()) << "the panel was hidden";
    grid->ShowOrHideFaceWidget(true);
    grid->dofullOrRestoreScreen();
    grid->dofullOrRestoreScreen();
    ASSERT_EQ(strip.size(), 1);
    EXPECT_FALSE(strip.takeFirst().at(0).toBool()) << "the panel was shown";
}

TEST_F(LiveGridFacePanel, ThePointerAtTheRightEdgeShowsThePanelOnlyWhenFaceAlarmsApply)
{
    givenGrid(802, 602);
    ASSERT_NE(panel, nullptr);
    grid->dofullOrRestoreScreen();
    ASSERT_TRUE(grid->isFullScreen());
    ASSERT_TRUE(QTest::qWaitForWindowExposed(grid));
    struct Case
    {
        const char *why;
        bool feature;
        bool support;
        bool pinned;
        // A value of 1 is the last pixel column. The band includes kFaceEdgePx itself, and one
        // pixel further left is outside it.
        int fromRight; // where the pointer is, in pixels left of the grid's right edge
        bool shows;
    };
    const Case cases[] = {
        {"at the edge", true, true, false, 1, true},
        {"the last pixel of the edge band", true, true, false, KXVideoScreen::kFaceEdgePx, true},
        {"just left of the edge band", true, true, false, KXVideoScreen::kFaceEdgePx + 1, false},
        {"face function off", false, true, false, 1, false},
        {"no device supports face alarms", true, false, false, 1, false},
        {"pinned: it is beside the cells or hidden by the operator", true, true, true, 1, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.why);
        // Each case starts with a hidden panel, so one brought up by an earlier case cannot pass
        // for a result of this one.
        grid->ShowOrHideFaceWidget(false);
        // SetSolidOrDynamic() only toggles, so it is called just when the present state differs
        // from the wanted one.
        if (panel->pinnedState() != int(c.pinned))
            panel->SetSolidOrDynamic();
        KXAppSettings::instance()->setFlag(KXAppSettings::faceFunction, c.feature);
        DeviceIteminfo::b_supportFaceAlarm = c.support;
        const QPoint local(grid->width() - c.fromRight, 40);
        QMouseEvent move(QEvent::MouseMove, local, grid->mapToGlobal(local), Qt::NoButton, Qt::NoButton,
                         Qt::NoModifier);
        // Delivered directly to the grid and handled before the call returns, so the result can be
        // checked at once. This also places the pointer to the exact pixel without moving the real
        // one.
        QApplication::sendEvent(grid, &move);
        EXPECT_EQ(panel->isVisible(), c.shows);
        if (c.shows) {
            EXPECT_EQ(panel->geometry(), floating());
        }
    }
    grid->dofullOrRestoreScreen();
    EXPECT_FALSE(grid->isFullScreen());
}

TEST_F(LiveGridFacePanel, TheLivePagesShowFaceButtonTogglesThePanelAndItsIcon)
{
    // Uses the whole live page instead of givenGrid(), because the button belongs to the page;
    // grid and panel are then taken from it.
    m_page = std::make_unique<KXPreview>();
    m_page->resize(1280, 800);
    m_page->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(m_page.get()));
    QToolButton *button = m_page->form()->m_pShowFace;
    ASSERT_TRUE(button->isVisible());
    grid = m_page->videoScreen();
    panel = qobject_cast<KXFaceAlarmReport *>(grid->faceAlarmReport());
    ASSERT_NE(panel, nullptr);
    // If both icons were equal, for example because neither could be loaded, the comparisons below
    // would pass whatever the button showed.
    ASSERT_FALSE(themedIcon("preview/showFace") == themedIcon("preview/hideFace"));
    EXPECT_EQ(iconImage(button->icon()), themedIcon("preview/showFace"));

    ASSERT_TRUE(m_pointer.click(button));
    ASSERT_TRUE(waitFor([&] { return panel->isVisible(); }));
    // The icon shows what the next click does: hideFace while the panel is visible, showFace while
    // it is hidden.
    EXPECT_EQ(iconImage(button->icon()), themedIcon("preview/hideFace"));
    EXPECT_EQ(panel->geometry(), floating());
    const kxtest::PageShot shot = kxtest::PageShot::take(m_page.get());
    EXPECT_EQ(shot.faults({"KXFaceAlarmReport", "m_pbtnFix", "listWidget"}), QStringList());

    ASSERT_TRUE(m_pointer.click(button));
    ASSERT_TRUE(waitFor([&] { return panel->isHidden(); }));
    EXPECT_EQ(iconImage(button->icon()), themedIcon("preview/showFace"));
}
