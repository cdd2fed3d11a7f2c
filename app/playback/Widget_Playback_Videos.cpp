/*
 * Provides the playback page's grid area and its context menu, whose entries act on one selected
 * playback window. The page hands that window in through setCurSelWnd; each handler calls it and,
 * where an entry depends on the outcome, reads the state back from the window. The menu's actions
 * are built and switched by helpers in KXPlaybackShared, with the full-screen flag kept here
 * deciding part of their state. Signals pass play, fisheye and full-screen changes on to the page.
 * Closing the widget asks for confirmation and then logs the devices out.
 */
#include "Widget_Playback_Videos.h"

#include <QCloseEvent>
#include <QGridLayout>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>

#include "widgets/CXmlLanguage.h"
#include "devices/DeviceIteminfo.h"
#include "widgets/Dialog_Base.h"
#include "devicemanagement/KXEquipmentModel.h"
#include "KXPlaybackShared.h"
#include "widgets/KXWidgetAction.h"
#include "shell/Model_ServiceLocator.h"
#include "widgets/Widget_ConfirmBox.h"
#include "widgets/Widget_DialogBase.h"
#include "Widget_Playback_Video.h"

namespace {

constexpr int kExitQuestionText = 206;
constexpr int kTipsTitleText = 108;

// m_actions is filled by the shared helpers but indexed here with this class's own enumeration. If
// the two drifted apart, a handler would be connected to the wrong entry, so a differing count or
// full-screen position stops the build.
static_assert(int(Widget_Playback_Videos::MenuEntryCount) == int(KXPlaybackShared::GridEntryCount) &&
                  int(Widget_Playback_Videos::MenuFullScreen) == int(KXPlaybackShared::GridFullScreen),
              "the grid's entries are the shared menu's");

} // namespace

Widget_Playback_Videos::Widget_Playback_Videos(QWidget *parent) : QWidget(parent)
{
    // Init has to come first: it fills m_actions, whose entries CreateConnection connects.
    Init();
    CreateConnection();
}

Widget_Playback_Videos::~Widget_Playback_Videos() = default;

Widget_Playback_Video *Widget_Playback_Videos::curSelWnd() const
{
    return m_pCurSelWnd;
}

void Widget_Playback_Videos::Init()
{
    setAcceptDrops(true);
    auto *grid = new QGridLayout;
    grid->setHorizontalSpacing(0);
    grid->setVerticalSpacing(0);
    grid->setContentsMargins(0, 0, 0, 0);
    setLayout(grid);

    m_pMenu = KXPlaybackShared::buildGridMenu(this, m_actions);
}

void Widget_Playback_Videos::CreateConnection()
{
    connect(m_actions[MenuStop], &QAction::triggered, this, &Widget_Playback_Videos::onStopTriggered);
    connect(m_actions[MenuPlay], &QAction::triggered, this, &Widget_Playback_Videos::onPlayTriggered);
    connect(m_actions[MenuRecord], &QAction::triggered, this, &Widget_Playback_Videos::onRecordTriggered);
    connect(m_actions[MenuSnapshot], &QAction::triggered, this, &Widget_Playback_Videos::onSnapshotTriggered);
    connect(m_actions[MenuFisheye], &QAction::triggered, this, &Widget_Playback_Videos::onFisheyeTriggered);
    connect(m_actions[MenuFullScreen], &QAction::triggered, this,
            &Widget_Playback_Videos::onFullscreenTriggered);
}

void Widget_Playback_Videos::updateAllBtnState(bool playing)
{
    KXPlaybackShared::setGridPlayStates(m_actions, playing, m_bFullscreen);
}

void Widget_Playback_Videos::updateFisheyeState(bool on)
{
    // Full screen wins: the entry stays disabled there even when on is true.
    m_actions[MenuFisheye]->setEnabled(!m_bFullscreen && on);
}

void Widget_Playback_Videos::setCurPlayMode(bool sync)
{
    // Only stored; the menu takes it into account the next time it is opened by a right click.
    m_bSyncPlayMode = sync;
}

void Widget_Playback_Videos::setCurSelWnd(Widget_Playback_Video *window)
{
    // Null is allowed and means no selection: the handlers then do nothing.
    m_pCurSelWnd = window;
}

void Widget_Playback_Videos::showRecordState(bool recording)
{
    KXPlaybackShared::showGridRecordState(m_actions, recording);
}

void Widget_Playback_Videos::updateContextMenu()
{
    // Runs just before the menu is shown, because the selection, its channel and its play or clip
    // state may have changed since the last time.
    Widget_Playback_Video *window = m_pCurSelWnd;
    kxChannelData *channel = window ? window->getChannel() : nullptr;
    // A window without found records has no control bar to play from.
    const bool records = channel && window->isCtrlBar();
    KXPlaybackShared::showGridEntries(m_actions, channel, records, records && window->isPlaying(),
                                      records && window->isRecording(), m_bFullscreen);
    // During synchronous play a single window must not be started or stopped on its own. This
    // comes after showGridEntries so that it overrides the states set there.
    if (records && m_bSyncPlayMode) {
        m_actions[MenuPlay]->setEnabled(false);
        m_actions[MenuStop]->setEnabled(false);
    }
}

void Widget_Playback_Videos::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::RightButton) {
        updateContextMenu();
        // popup() returns at once, unlike exec(); the chosen entry arrives later through its
        // triggered signal.
        m_pMenu->popup(event->globalPos() + QPoint(2, 2));
    }
    QWidget::mousePressEvent(event);
}

void Widget_Playback_Videos::onPlayTriggered()
{
    Widget_Playback_Video *window = m_pCurSelWnd;
    if (!window)
        return;
    window->play();
    // play() can decline, for instance when the timeline holds no segments, so the entries follow
    // the window's actual state and not the request.
    updateAllBtnState(window->isPlaying());
    emit onVideoPlayStateChange(true);
}

void Widget_Playback_Videos::onStopTriggered()
{
    Widget_Playback_Video *window = m_pCurSelWnd;
    if (!window)
        return;
    window->stop();
    updateAllBtnState(window->isPlaying());
    emit onVideoPlayStateChange(false);
}

void Widget_Playback_Videos::onSnapshotTriggered()
{
    if (Widget_Playback_Video *window = m_pCurSelWnd)
        window->capture();
}

void Widget_Playback_Videos::onRecordTriggered()
{
    Widget_Playback_Video *window = m_pCurSelWnd;
    if (!window)
        return;
    window->record();
    // Starting a clip can fail, so the entry shows what the window reports after the call.
    showRecordState(window->isRecording());
}

void Widget_Playback_Videos::onFisheyeTriggered()
{
    // Only passes the request on; the receiver of the signal opens the fisheye view.
    if (m_pCurSelWnd)
        emit openFisheyeRequest();
}

void Widget_Playback_Videos::onFullscreenTriggered()
{
    doFullscreen();
    // Sent after the switch, so it carries the new state.
    emit openFullscreenRequest(m_bFullscreen);
}

void Widget_Playback_Videos::doFullscreen()
{
    // The old value is kept because the next line overwrites it; exitFullscreen is sent only on
    // the change from full screen back to normal, not on entering.
    const bool wasFullscreen = m_bFullscreen;
    m_bFullscreen = KXPlaybackShared::switchGridFullscreen(this, &m_pStackedParent, m_bFullscreen);
    if (wasFullscreen && !m_bFullscreen)
        emit exitFullscreen();
}

void Widget_Playback_Videos::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape) {
        doFullscreen();
        event->accept();
        return;
    }
    // An ignored key event travels on to the parent widget, which can still handle the key.
    event->ignore();
    QWidget::keyPressEvent(event);
}

void Widget_Playback_Videos::closeEvent(QCloseEvent *event)
{
    Dialog_Base dialog(new Widget_ConfirmBox(LoadStringFromID(kExitQuestionText)),
                       LoadStringFromID(kTipsTitleText), nullptr, true, 0);
    dialog.setWindowModality(Qt::ApplicationModal);
    // Any result but confirmation, including a dismissed dialog, keeps the widget open, and no
    // device has been logged out by then.
    if (dialog.exec() != ResultConfirmed) {
        event->ignore();
        return;
    }
    // Login type 0 logs out every entry of the devices model; any other type has just the one
    // entry of the device login. Either may be null, in which case the widget closes without a
    // logout.
    if (Model_ServiceLocator::kx_nLoginType == 0) {
        if (KXEquipmentModel *devices = Model_ServiceLocator::getDevicesModel())
            for (DeviceIteminfo *entry : devices->devicesById())
                entry->logout();
    } else if (DeviceIteminfo *entry = Model_ServiceLocator::getDevForDevLogin()) {
        entry->logout();
    }
    event->accept();
    QWidget::closeEvent(event);
}
