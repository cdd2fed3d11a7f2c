#include "Widget_Playback_Videos.h"

#include <QCloseEvent>
#include <QGridLayout>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QScreen>
#include <QStackedWidget>

#include "widgets/CXmlLanguage.h"
#include "devices/DeviceIteminfo.h"
#include "widgets/Dialog_Base.h"
#include "settings/KXAppSettings.h"
#include "devices/KXChannelRights.h"
#include "devicemanagement/KXEquipmentModel.h"
#include "widgets/KXWidgetAction.h"
#include "shell/Model_ServiceLocator.h"
#include "widgets/ResFun.h"
#include "widgets/Widget_ConfirmBox.h"
#include "widgets/Widget_DialogBase.h"
#include "Widget_Playback_Video.h"

namespace {

struct MenuRow
{
    const char *icon;
    int textId;
};
// Indexed by Widget_Playback_Videos::MenuEntry.
constexpr MenuRow kMenuRows[Widget_Playback_Videos::MenuEntryCount] = {
    {"preview/action_play", 827},   {"preview/action_stop", 828},   {"preview/action_snap", 30},
    {"preview/action_record", 207}, {"preview/action_fisheye", 88}, {"preview/action_fullscreen", 99},
};

constexpr int kRecordStartText = 263;
constexpr int kRecordStopText = 272;
constexpr int kFullScreenText = 99;
constexpr int kLeaveFullScreenText = 205;
constexpr int kExitQuestionText = 206;
constexpr int kTipsTitleText = 108;
const QSize kActionSize(240, 40);

void setLook(KXWidgetAction *action, const char *icon, int textId)
{
    action->setIcon(QIcon(ResFun::GetPngResUrlByName(QLatin1String(icon), true)));
    action->setText(LoadStringFromID(textId));
}

bool fisheyePlaybackOn()
{
    const KXAppSettings *settings = KXAppSettings::instance();
    return settings && settings->flag(KXAppSettings::fisheyeFunction);
}

} // namespace

Widget_Playback_Videos::Widget_Playback_Videos(QWidget *parent) : QWidget(parent)
{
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

    m_pMenu = new QMenu(this);
    for (int e = 0; e < MenuEntryCount; ++e) {
        auto *action = new KXWidgetAction(m_pMenu);
        setLook(action, kMenuRows[e].icon, kMenuRows[e].textId);
        action->setActionSize(kActionSize);
        if (e == MenuFullScreen)
            m_pMenu->addSeparator();
        m_pMenu->addAction(action);
        m_actions[e] = action;
    }
    if (!fisheyePlaybackOn())
        m_actions[MenuFisheye]->setVisible(false);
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
    m_actions[MenuPlay]->setEnabled(!playing);
    m_actions[MenuStop]->setEnabled(playing);
    m_actions[MenuRecord]->setEnabled(playing);
    m_actions[MenuSnapshot]->setEnabled(playing);
    m_actions[MenuFisheye]->setEnabled(playing && !m_bFullscreen);
}

void Widget_Playback_Videos::updateFisheyeState(bool on)
{
    m_actions[MenuFisheye]->setEnabled(!m_bFullscreen && on);
}

void Widget_Playback_Videos::setCurPlayMode(bool sync)
{
    m_bSyncPlayMode = sync;
}

void Widget_Playback_Videos::setCurSelWnd(Widget_Playback_Video *window)
{
    m_pCurSelWnd = window;
}

void Widget_Playback_Videos::showRecordState(bool recording)
{
    if (recording)
        setLook(m_actions[MenuRecord], "preview/action_record_rec", kRecordStopText);
    else
        setLook(m_actions[MenuRecord], "preview/action_record", kRecordStartText);
}

void Widget_Playback_Videos::updateContextMenu()
{
    Widget_Playback_Video *window = m_pCurSelWnd;
    kxChannelData *channel = window ? window->getChannel() : nullptr;
    // A window without found records has no control bar to play from.
    if (!channel || !window->isCtrlBar()) {
        for (MenuEntry e : {MenuPlay, MenuStop, MenuRecord, MenuSnapshot, MenuFisheye})
            m_actions[e]->setEnabled(false);
    } else {
        const bool playing = window->isPlaying();
        updateAllBtnState(playing);
        showRecordState(window->isRecording());
        m_actions[MenuSnapshot]->setEnabled(playing &&
                                            KXChannelRights::allows(KXChannelRight::Capture, channel));
        m_actions[MenuRecord]->setEnabled(playing &&
                                          KXChannelRights::allows(KXChannelRight::Record, channel));
        if (m_bSyncPlayMode) {
            m_actions[MenuPlay]->setEnabled(false);
            m_actions[MenuStop]->setEnabled(false);
        }
    }
    setLook(m_actions[MenuFullScreen], "preview/action_fullscreen",
            m_bFullscreen ? kLeaveFullScreenText : kFullScreenText);
}

void Widget_Playback_Videos::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::RightButton) {
        updateContextMenu();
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
    showRecordState(window->isRecording());
}

void Widget_Playback_Videos::onFisheyeTriggered()
{
    if (m_pCurSelWnd)
        emit openFisheyeRequest();
}

void Widget_Playback_Videos::onFullscreenTriggered()
{
    doFullscreen();
    emit openFullscreenRequest(m_bFullscreen);
}

void Widget_Playback_Videos::doFullscreen()
{
    if (!m_pStackedParent)
        m_pStackedParent = qobject_cast<QStackedWidget *>(parentWidget());
    if (!m_pStackedParent)
        return;
    if (!m_bFullscreen) {
        m_pStackedParent->removeWidget(this);
        setParent(nullptr);
        setWindowFlags(Qt::BypassWindowManagerHint);
        m_pStackedParent->window()->hide();
        const QScreen *screen = QGuiApplication::primaryScreen();
        const QSize size = screen ? screen->geometry().size() : QSize(800, 600);
        setGeometry(QRect(QPoint(0, 0), size));
        move(0, 0);
        showMaximized();
        show();
        activateWindow();
        raise();
        setFocus();
        m_bFullscreen = true;
    } else {
        showNormal();
        setParent(m_pStackedParent);
        setWindowFlags(Qt::Widget);
        m_pStackedParent->addWidget(this);
        m_pStackedParent->window()->show();
        m_bFullscreen = false;
        emit exitFullscreen();
    }
}

void Widget_Playback_Videos::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape) {
        doFullscreen();
        event->accept();
        return;
    }
    event->ignore();
    QWidget::keyPressEvent(event);
}

void Widget_Playback_Videos::closeEvent(QCloseEvent *event)
{
    Dialog_Base dialog(new Widget_ConfirmBox(LoadStringFromID(kExitQuestionText)),
                       LoadStringFromID(kTipsTitleText), nullptr, true, 0);
    dialog.setWindowModality(Qt::ApplicationModal);
    if (dialog.exec() != ResultConfirmed) {
        event->ignore();
        return;
    }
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
