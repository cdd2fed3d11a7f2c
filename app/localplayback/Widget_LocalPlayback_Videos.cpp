/*
 * Runs the right-click menu and the full-screen switch for a grid of local playback windows. Menu
 * entries act on the window last passed to setCurSelWnd, held in a QPointer that turns null when
 * the window is deleted, so the handlers test it first. A right click recomputes the entries from
 * that window before the menu shows; the play, stop and record handlers refresh them after acting.
 * The menu and the Escape key both go through doFullscreen, which alone changes m_bFullscreen.
 */
#include "Widget_LocalPlayback_Videos.h"

#include <QCloseEvent>
#include <QGridLayout>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>

#include "Widget_LocalPlayback_Video.h"
#include "playback/KXPlaybackShared.h"
#include "widgets/KXWidgetAction.h"

namespace {

// m_actions is indexed with this class's enum here and handed to the shared helpers. Only the
// count and the full-screen position are compared, so a reordering of the entries between them has
// to be made in both enums.
static_assert(int(Widget_LocalPlayback_Videos::MenuEntryCount) == int(KXPlaybackShared::GridEntryCount) &&
                  int(Widget_LocalPlayback_Videos::MenuFullScreen) == int(KXPlaybackShared::GridFullScreen),
              "the grid's entries are the shared menu's");

} // namespace

Widget_LocalPlayback_Videos::Widget_LocalPlayback_Videos(QWidget *parent) : QWidget(parent)
{
    // Init comes first: it builds the menu and its actions, which CreateConnection then connects.
    Init();
    CreateConnection();
}

Widget_LocalPlayback_Videos::~Widget_LocalPlayback_Videos() = default;

void Widget_LocalPlayback_Videos::Init()
{
    setAcceptDrops(true);
    auto *grid = new QGridLayout;
    grid->setSpacing(0);
    grid->setContentsMargins(0, 0, 0, 0);
    setLayout(grid);
    m_pMenu = KXPlaybackShared::buildGridMenu(this, m_actions);
}

void Widget_LocalPlayback_Videos::CreateConnection()
{
    connect(m_actions[MenuPlay], &QAction::triggered, this, [this] {
        if (Widget_LocalPlayback_Video *window = m_pCurSelWnd) {
            window->play();
            // play() returns nothing, so the entries follow what the window reports afterwards.
            updateAllBtnState(window->isPlaying());
            emit onVideoPlayStateChange(true);
        }
    });
    connect(m_actions[MenuStop], &QAction::triggered, this, [this] {
        if (Widget_LocalPlayback_Video *window = m_pCurSelWnd) {
            window->stop();
            updateAllBtnState(window->isPlaying());
            emit onVideoPlayStateChange(false);
        }
    });
    connect(m_actions[MenuRecord], &QAction::triggered, this, [this] {
        if (Widget_LocalPlayback_Video *window = m_pCurSelWnd) {
            window->record();
            KXPlaybackShared::showGridRecordState(m_actions, window->isRecording());
        }
    });
    connect(m_actions[MenuSnapshot], &QAction::triggered, this, [this] {
        if (Widget_LocalPlayback_Video *window = m_pCurSelWnd)
            window->capture();
    });
    connect(m_actions[MenuFisheye], &QAction::triggered, this, [this] {
        if (m_pCurSelWnd)
            emit openFisheyeRequest();
    });
    connect(m_actions[MenuFullScreen], &QAction::triggered, this, [this] {
        if (!m_pCurSelWnd)
            return;
        // The switch comes first so that the signal carries the new state. Leaving through the
        // menu emits exitFullscreen and then openFullscreenRequest(false); leaving with Escape
        // emits only exitFullscreen.
        doFullscreen();
        emit openFullscreenRequest(m_bFullscreen);
    });
}

void Widget_LocalPlayback_Videos::setCurSelWnd(Widget_LocalPlayback_Video *window)
{
    m_pCurSelWnd = window;
}

Widget_LocalPlayback_Video *Widget_LocalPlayback_Videos::curSelWnd() const
{
    return m_pCurSelWnd;
}

void Widget_LocalPlayback_Videos::updateAllBtnState(bool playing)
{
    KXPlaybackShared::setGridPlayStates(m_actions, playing, m_bFullscreen);
}

void Widget_LocalPlayback_Videos::updateContextMenu()
{
    Widget_LocalPlayback_Video *window = m_pCurSelWnd;
    kxChannelData *channel = window ? window->getChannel() : nullptr;
    // A non-null channel implies a non-null window, so the short circuit guards each window call
    // below. A stopped window with files gives files true, playing and recording false.
    const bool files = channel && window->hasFiles();
    KXPlaybackShared::showGridEntries(m_actions, channel, files, files && window->isPlaying(),
                                      files && window->isRecording(), m_bFullscreen);
}

void Widget_LocalPlayback_Videos::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::RightButton) {
        updateContextMenu();
        m_pMenu->popup(event->globalPos() + QPoint(2, 2));
    }
    QWidget::mousePressEvent(event);
}

void Widget_LocalPlayback_Videos::doFullscreen()
{
    const bool wasFullscreen = m_bFullscreen;
    m_bFullscreen = KXPlaybackShared::switchGridFullscreen(this, &m_pStackedParent, m_bFullscreen);
    // Emitted only on the change from full screen back to the page, not on entering or when the
    // helper leaves the state as it was.
    if (wasFullscreen && !m_bFullscreen)
        emit exitFullscreen();
}

void Widget_LocalPlayback_Videos::keyPressEvent(QKeyEvent *event)
{
    // Escape leaves full screen; it never enters it.
    if (event->key() == Qt::Key_Escape && m_bFullscreen) {
        doFullscreen();
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

void Widget_LocalPlayback_Videos::closeEvent(QCloseEvent *event)
{
    QWidget::closeEvent(event);
}
