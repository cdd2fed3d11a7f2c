/*
 * Plays the files of one grid window in a second play window of its own, with buttons, a one-row
 * timeline and a panel of fisheye modes. SetCurPlayVideoInfo() stops the source window and hands
 * its channel, window index and record list to the inner window, which the buttons, the timeline
 * and the panel then drive. The records still belong to the source, so the way out,
 * onFisheyeBtnClicked(), stops play and drops the list before restoreRequest asks the page to
 * switch back.
 */
#include "Widget_LocalPlayback_Fisheye.h"

#include "Widget_LocalPlayback_TimeCtrl.h"
#include "Widget_LocalPlayback_Video.h"
#include "devices/KXChannelRights.h"
#include "playback/KXPlaybackPageParts.h"
#include "playback/KXPlaybackShared.h"
#include "ui_Widget_LocalPlayback_Fisheye.h"
#include "widgets/CXmlLanguage.h"
#include "widgets/KXFisheyeModeWidget.h"
#include "widgets/ResFun.h"
#include "widgets/SSToolButton.h"

namespace {

constexpr int kTextPlay = 193;
constexpr int kTextPause = 178;
constexpr int kTextMute = 256;
constexpr int kTextRecord = 207;
constexpr unsigned kNormalLevel = 5;
const char *const kFisheyeImage = ":/png/res/darkgreen/png/fisheye/Fisheye.png";

} // namespace

Widget_LocalPlayback_Fisheye::Widget_LocalPlayback_Fisheye(QWidget *parent)
    : Widget_DialogBase(parent), m_pUi(std::make_unique<Ui::Widget_LocalPlayback_Fisheye>())
{
    m_pUi->setupUi(this);
    InitWindows();
    CreateConnection();
}

Widget_LocalPlayback_Fisheye::~Widget_LocalPlayback_Fisheye()
{
    // The window's session must end before the timeline it points at goes.
    m_pUi->videoWidget->stop();
}

Widget_LocalPlayback_Video *Widget_LocalPlayback_Fisheye::videoWindow() const
{
    return m_pUi->videoWidget;
}

Widget_LocalPlayback_TimeCtrl *Widget_LocalPlayback_Fisheye::timeControl() const
{
    return m_pUi->timeCtrl;
}

KXFisheyeModeWidget *Widget_LocalPlayback_Fisheye::modePanel() const
{
    return m_pUi->fisheyeWidget;
}

void Widget_LocalPlayback_Fisheye::InitWindows()
{
    Ui::Widget_LocalPlayback_Fisheye *ui = m_pUi.get();
    struct Look
    {
        SSToolButton *button;
        int tip;
        const char *image;
    };
    const Look looks[] = {
        {ui->slowBtn, 249, "playback/Backward"},         {ui->playBtn, kTextPlay, "playback/Play"},
        {ui->pauseBtn, kTextPause, "playback/Pause"},    {ui->stopBtn, 269, "playback/Stop"},
        {ui->fastBtn, 82, "playback/Forward"},           {ui->single_stepBtn, 247, "playback/Single"},
        {ui->soundBtn, kTextMute, "playback/Mute"},      {ui->captureBtn, 30, "playback/Snap"},
        {ui->recordBtn, kTextRecord, "playback/Record"}, {ui->zoomBtn, 318, "playback/Zoom"},
    };
    for (const Look &look : looks) {
        look.button->setToolTip(LoadStringFromID(look.tip));
        KXPlaybackPageParts::setStrip(look.button, look.image);
    }
    setPlayOrPauseState(0);
    ui->fisheyeBtn->setToolTip(LoadStringFromID(222));
    ui->fisheyeBtn->setBorderImage(QString::fromLatin1(kFisheyeImage), 3, 48, 6, 0);
    updateSpeed(kNormalLevel);
    // The casts give the list one element type. The pause button can stay hidden because playBtn
    // shows both the Play and the Pause face.
    for (QWidget *hidden : {static_cast<QWidget *>(ui->downloadBtn), static_cast<QWidget *>(ui->clipVideoBtn),
                            static_cast<QWidget *>(ui->pauseBtn), static_cast<QWidget *>(ui->zoomBtn)})
        hidden->hide();
    ui->videoWidget->setTimeControl(ui->timeCtrl);
    // One row is enough, as a single window plays here.
    ui->timeCtrl->setSearchChlNum(1);
    ui->timeCtrl->setFixedHeight(55);
    m_curFisheyeMode = kxFISHEYE_COMB_TYPE_E(0);
}

void Widget_LocalPlayback_Fisheye::CreateConnection()
{
    Ui::Widget_LocalPlayback_Fisheye *ui = m_pUi.get();
    Widget_LocalPlayback_Video *video = ui->videoWidget;
    connect(ui->playBtn, &QAbstractButton::clicked, this, &Widget_LocalPlayback_Fisheye::playOrPause);
    // Stop, slower, faster and single step all put the Play face on the button, so that face does
    // not prove that the window stands still.
    connect(ui->stopBtn, &QAbstractButton::clicked, this, [this, video] {
        video->stop();
        updateSpeed(kNormalLevel);
        setPlayOrPauseState(0);
    });
    connect(ui->slowBtn, &QAbstractButton::clicked, this, [this, video] {
        video->slower();
        // Read after slower(), so the indicator shows the level the window has now reached.
        updateSpeed(unsigned(video->slowLevel()));
        setPlayOrPauseState(0);
    });
    connect(ui->fastBtn, &QAbstractButton::clicked, this, [this, video] {
        video->faster();
        updateSpeed(unsigned(video->fastLevel()));
        setPlayOrPauseState(0);
    });
    connect(ui->single_stepBtn, &QAbstractButton::clicked, this, [this, video] {
        video->single();
        updateSpeed(kSingleFrameLevel);
        setPlayOrPauseState(0);
    });
    connect(ui->captureBtn, &QAbstractButton::clicked, video, &Widget_LocalPlayback_Video::capture);
    connect(ui->soundBtn, &QAbstractButton::clicked, this, &Widget_LocalPlayback_Fisheye::onSoundBtnClicked);
    connect(ui->recordBtn, &QAbstractButton::clicked, this,
            &Widget_LocalPlayback_Fisheye::onRecordBtnClicked);
    connect(ui->fisheyeBtn, &QAbstractButton::clicked, this,
            &Widget_LocalPlayback_Fisheye::onFisheyeBtnClicked);
    // The window number in the signal is ignored, since this timeline serves one window.
    connect(ui->timeCtrl, &Widget_LocalPlayback_TimeCtrl::SendChangePos, video,
            [video](QTime time, int) { video->changeVideoPlayTime(time); });
    connect(ui->fisheyeWidget, &KXFisheyeModeWidget::setFisheyeModeReq, this,
            [this, video](kxFISHEYE_COMB_TYPE_E mode) {
                // Remembered as well as applied, because the fisheyeModeFrameChanged handler below
                // applies it again. Mode 0, which is also the start value, is not sent again
                // there.
                m_curFisheyeMode = mode;
                video->setFisheyeModeRsp(mode);
            });
    connect(video, &Widget_LocalPlayback_Video::fisheyeModeFrameChanged, this, [this, video] {
        if (m_curFisheyeMode != 0)
            video->setFisheyeModeRsp(m_curFisheyeMode);
    });
}

// The order matters: the source stops first, then the inner window learns its timeline, index and
// channel, and only then gets the records to play. A null source leaves the view as it was.
void Widget_LocalPlayback_Fisheye::SetCurPlayVideoInfo(Widget_LocalPlayback_Video *source)
{
    if (!source)
        return;
    Ui::Widget_LocalPlayback_Fisheye *ui = m_pUi.get();
    Widget_LocalPlayback_Video *video = ui->videoWidget;
    source->openFisheyeMode();
    video->setTimeControl(ui->timeCtrl);
    // The timeline finds its segments by window index, so the inner window takes the source's;
    // onFisheyeBtnClicked() clears the timeline by the same number.
    video->setWndIndex(source->getWndIndex());
    video->setCurChannel(source->getChannel());
    video->setFisheyeModeRecInfo(source->recordList());
    setPlayOrPauseState(1);
    // The rights depend on the channel, so both buttons are set anew at each takeover.
    ui->captureBtn->setEnabled(KXChannelRights::allows(KXChannelRight::Capture, source->getChannel()));
    ui->recordBtn->setEnabled(KXChannelRights::allows(KXChannelRight::Record, source->getChannel()));
}

void Widget_LocalPlayback_Fisheye::updateSpeed(unsigned int level)
{
    m_speedImage = KXPlaybackShared::speedIndicatorImage(level);
    m_pUi->m_pBtnPlayControl->setBorderImage(ResFun::GetPngResUrlByName(m_speedImage, true), 3, 48, 0, 0);
}

void Widget_LocalPlayback_Fisheye::setPlayOrPauseState(unsigned char playing)
{
    KXPlaybackPageParts::showPlayOrPause(m_pUi->playBtn, playing != 0);
    m_playImage = playing ? QStringLiteral("playback/Pause") : QStringLiteral("playback/Play");
}

void Widget_LocalPlayback_Fisheye::playOrPause()
{
    // The shared helper gets the play state and the paused test to choose its action; the two
    // callbacks let it change the button's face and put the indicator back to level 5.
    KXPlaybackPageParts::playOrPause(
        m_pUi->videoWidget, m_pUi->videoWidget->playState(), &Widget_LocalPlayback_Video::isPaused,
        [this](unsigned char playing) { setPlayOrPauseState(playing); }, [this] { updateSpeed(kNormalLevel); });
}

void Widget_LocalPlayback_Fisheye::onSoundBtnClicked()
{
    KXPlaybackPageParts::switchSound(m_pUi->videoWidget, m_pUi->soundBtn);
}

void Widget_LocalPlayback_Fisheye::onRecordBtnClicked()
{
    Widget_LocalPlayback_Video *video = m_pUi->videoWidget;
    video->record();
    // Taken from the window after record(), so the button follows the real state and not the
    // click.
    KXPlaybackPageParts::showRecordState(m_pUi->recordBtn, video->isRecording());
}

void Widget_LocalPlayback_Fisheye::onFisheyeBtnClicked()
{
    Widget_LocalPlayback_Video *video = m_pUi->videoWidget;
    // Play ends before the timeline is cleared and the records are dropped, so the window is not
    // left playing from a list it no longer holds.
    video->stop();
    m_pUi->fisheyeWidget->resetFishBtn();
    m_pUi->timeCtrl->ClearWndRecFile(video->getWndIndex());
    // The records belong to the window that handed them over; holding them past the return would leave
    // this window pointing at records that window may delete.
    video->resetRecordFileLs();
    // Sent last, because the page's slot runs inside this emit and resumes the source window with
    // its own records.
    emit restoreRequest();
}
