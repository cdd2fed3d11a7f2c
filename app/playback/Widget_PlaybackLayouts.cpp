// The page's split-screen layouts: which window fills which cell of the grid, the layout pop-up, the
// double-click enlargement, the exchange of two windows by drag and drop, and the grid's full screen.
#include "Widget_Playback.h"

#include <QCalendarWidget>
#include <QGridLayout>
#include <QPushButton>
#include <QStackedWidget>

#include <algorithm>

#include "widgets/KXVideoScreenLayout.h"
#include "widgets/KXVideoScreenLayoutMenu.h"
#include "widgets/KxCalendar.h"
#include "widgets/SSToolButton.h"
#include "KXPlaybackPageParts.h"
#include "Widget_Playback_Controlbar.h"
#include "Widget_Playback_TimeCtrl.h"
#include "Widget_Playback_Video.h"
#include "Widget_Playback_Videos.h"
#include "ui_Widget_Playback.h"

namespace {

// Keeps the window list, the grid's cells and the selection in step. The layout menu and the
// double-click both lead to SetScreenLayout, which checks the layout, tells the timeline its
// channel number, fills the cells from a list position and then picks the selection. A drag
// instead swaps two list entries and refills the shown layout through setDragVideoLayout.
// CreateVideosGrid needs the windows and the control bar to exist already.
constexpr int kMenuRaise = 150;

} // namespace

void Widget_Playback::CreateVideosGrid()
{
    m_pVideos = new Widget_Playback_Videos(nullptr);
    m_pUi->m_pVideosStackedWidget->addWidget(m_pVideos);
    m_pUi->m_pVideosStackedWidget->setCurrentWidget(m_pVideos);
    // The bar over a window belongs to the grid, which may leave the page for the screen.
    m_pCtrlBar->setParent(m_pVideos);
    m_pCtrlBar->setParent1(m_pVideos);
    m_pCtrlBar->hide();

    for (Widget_Playback_Video *video : m_vecVideos) {
        connect(video, &Widget_Playback_Video::mouseDoubleClickSignal, this,
                &Widget_Playback::mouseDoubleRes);
        connect(video, &Widget_Playback_Video::changeFramPosition, this,
                &Widget_Playback::changeFramPositionRsp);
        connect(video, &Widget_Playback_Video::curIndexChanged, this,
                [this] { m_pVideos->setCurSelWnd(m_pCurSelectedVideo); });
        // The bar follows the recording state just while the grid is full screen.
        connect(video, &Widget_Playback_Video::updateVideoRecord, this, [this](bool recording) {
            if (m_bGridFullScreen)
                m_pCtrlBar->updateRecordState(recording);
        });
    }
    m_pVideos->setCurSelWnd(m_pCurSelectedVideo);

    connect(m_pVideos, &Widget_Playback_Videos::openFullscreenRequest, this,
            [this](bool fullscreen) { m_bGridFullScreen = fullscreen; });
    // The stacked widget may have switched to another page while the grid was away, so the grid is
    // made current again.
    connect(m_pVideos, &Widget_Playback_Videos::exitFullscreen, this, [this] {
        m_bGridFullScreen = false;
        m_pUi->m_pVideosStackedWidget->setCurrentWidget(m_pVideos);
    });
    // The calendar is locked while a window plays. With two windows playing, the first stop leaves
    // it locked and the second unlocks it and turns the sound button off.
    connect(m_pVideos, &Widget_Playback_Videos::onVideoPlayStateChange, this, [this](bool playing) {
        if (playing) {
            m_pCalendar->setEnabled(false);
        } else if (!isAnyVideoPlaying()) {
            m_pCalendar->setEnabled(true);
            setSoundButtonOff();
        }
    });
    connect(m_pUi->m_pBtnFullScreen, &QAbstractButton::clicked, this, &Widget_Playback::FullScreen);

    // With four windows or fewer no menu is made and m_pLayoutMenu stays null, hence the null
    // tests in layoutMenuResponse and showLayoutMenu.
    if (m_nWndCount >= 5) {
        m_pLayoutMenu = new KXVideoScreenLayoutMenu(nullptr);
        m_pLayoutMenu->setLayoutNums(m_nWndCount);
        m_pLayoutMenu->hide();
        connect(m_pLayoutMenu, &KXVideoScreenLayoutMenu::currentIndexChanged, this,
                &Widget_Playback::layoutMenuResponse);
        connect(m_pUi->m_pBtnLayoutMenu, &QAbstractButton::clicked, this, &Widget_Playback::showLayoutMenu);
    } else {
        m_pUi->m_pBtnLayoutMenu->hide();
    }
}

// Returns -1 for null and for a window that is not in the list; callers test for a negative
// position.
int Widget_Playback::videoPosition(const Widget_Playback_Video *video) const
{
    const auto it = std::find(m_vecVideos.begin(), m_vecVideos.end(), video);
    return video && it != m_vecVideos.end() ? int(it - m_vecVideos.begin()) : -1;
}

int Widget_Playback::fillLayout(int layout, int first)
{
    // Windows are handed over in list order, so swapping two entries and refilling is enough to
    // exchange their cells.
    const QList<QWidget *> windows(m_vecVideos.begin(), m_vecVideos.end());
    return KXPlaybackPageParts::fillVideoGrid(m_pVideos, this, windows, layout, first, 0);
}

void Widget_Playback::SetScreenLayout(int layout)
{
    KXVideoScreenLayoutManager *manager = KXVideoScreenLayoutManager::instance();
    if (!manager || !m_pVideos || layout < 0 || layout >= manager->count())
        return;
    // A layout with more views than windows would leave cells empty.
    if (manager->getLayout(layout)->count() > m_nWndCount)
        return;
    // Layout 0 is let through again because its content depends on the selection: it may have to
    // show a different window than before.
    if (layout != 0 && layout == m_nCurLayout)
        return;
    // The 4 also makes the clip command cut several windows instead of the selected one.
    m_pTimeCtrl->setSearchChlNum(layout == 1 ? 4 : 1);

    int current = videoPosition(m_pCurSelectedVideo);
    if (current >= m_nWndCount)
        current = -1;
    // Layout 0 starts at the selected window, so with position 5 selected it shows that one; other
    // layouts start at position 0.
    const int first = layout == 0 && current >= 0 ? current : 0;
    fillLayout(layout, first);

    int selected = first;
    // The selection is kept if its position is within the layout's limit, otherwise it falls back
    // to the first window: with a limit of 3, position 2 stays and position 5 becomes 0.
    if (layout != 0) {
        const int c = current < 0 ? 0 : current;
        selected = c <= KXPlaybackPageParts::keptSelectionLimit(layout) ? c : 0;
    }
    m_nLayoutWndPos = selected;
    if (Widget_Playback_Video *video = videoAt(selected))
        video->setSelected(true);
    m_nCurLayout = layout;
}

void Widget_Playback::layoutMenuResponse(int nIndex)
{
    SetScreenLayout(nIndex);
    if (m_pLayoutMenu && m_pLayoutMenu->isVisible())
        m_pLayoutMenu->hide();
}

void Widget_Playback::showLayoutMenu()
{
    if (m_pLayoutMenu)
        KXPlaybackPageParts::showMenuLeftOf(m_pLayoutMenu, m_pUi->m_pBtnLayoutMenu, kMenuRaise);
}

void Widget_Playback::mouseDoubleRes()
{
    SetScreenLayout(KXPlaybackPageParts::layoutAfterDoubleClick(m_nCurLayout, m_nPrevLayout));
}

void Widget_Playback::changeFramPositionRsp(Widget_Playback_Video *dragged, Widget_Playback_Video *target)
{
    const int from = videoPosition(dragged);
    const int to = videoPosition(target);
    if (from < 0 || to < 0 || from == to)
        return;
    // After the swap the dragged window sits at position to, so passing to on selects the dragged
    // window and not the target.
    std::swap(m_vecVideos[size_t(from)], m_vecVideos[size_t(to)]);
    setDragVideoLayout(to);
}

void Widget_Playback::setDragVideoLayout(int index)
{
    // In layout 0, or before a layout is set, the cells are not refilled; the swapped order takes
    // effect with the next SetScreenLayout.
    if (m_nCurLayout <= 0 || !m_pVideos)
        return;
    fillLayout(m_nCurLayout, 0);
    const int selected = index >= 0 && index < m_nWndCount ? index : 0;
    if (Widget_Playback_Video *video = videoAt(selected))
        video->setSelected(true);
}

void Widget_Playback::FullScreen()
{
    if (!m_pVideos)
        return;
    m_pVideos->doFullscreen();
    // A grid that found no stacked parent stays where it is.
    m_bGridFullScreen = m_pVideos->isFullscreen();
}
