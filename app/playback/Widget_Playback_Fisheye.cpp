/*
 * Builds and drives a window that plays one channel's recordings with fisheye views: a mode panel,
 * the video, a button bar and a time bar. It is fed in one of two ways. Either the owner sets the
 * channel with SetPBChannel, adds segments with SetRecordFile and starts playback with
 * setStartRecoedInfo, or searchRecFile asks the device for records around a moment. In the second
 * case customEvent clips each answer and puts it on the time bar, and endOfSearch starts playback.
 * Pending searches live in m_vecTags under one timer, and emptying that list is what makes late
 * answers harmless.
 */
#include "Widget_Playback_Fisheye.h"

#include <QApplication>
#include <QCursor>
#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QPixmap>
#include <QSpacerItem>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

#include "KXPlaybackPageParts.h"
#include "KXPlaybackShared.h"
#include "KXRecordAnswer.h"
#include "Widget_Playback_TimeCtrl.h"
#include "Widget_Playback_Video.h"
#include "_recfile_info_t.h"
#include "devices/DeviceIteminfo.h"
#include "devices/KXChannelRights.h"
#include "devices/devBase.h"
#include "devices/kxChannelData.h"
#include "kxcommon/TimeScale.h"
#include "settings/KXEventTypes.h"
#include "settings/QDevDataEvent.h"
#include "shell/Model_ServiceLocator.h"
#include "widgets/CXmlLanguage.h"
#include "widgets/KXFisheyeModeWidget.h"
#include "widgets/Model_MsgHelper.h"
#include "widgets/ResFun.h"
#include "widgets/SSToolButton.h"

namespace {

// Used both for the search request and for the playback range, so the two describe times in the
// same 24-hour form, such as 2024-03-05 17:08:09.
const char *const kTimeFormat = "yyyy-MM-dd hh:mm:ss";
const char *const kMainStream = "main stream";
// All 32 bits set. The search request and the playback started in endOfSearch both use it, so
// playback does not leave out a type the search returned.
constexpr unsigned int kEveryRecordType = 0xFFFFFFFFu;
// Ids for LoadStringFromID. The play and pause ids serve both the table in InitWindows and
// setPlayOrPauseState, which keeps the two tooltips the same at start and later.
constexpr int kTextPlay = 193;
constexpr int kTextPause = 178;
constexpr int kTextMute = 256;
constexpr int kTextRecord = 207;
constexpr int kTextNoRecord = 154;

QString timeFormat()
{
    return QString::fromLatin1(kTimeFormat);
}

/** A device date-time; the devices' clock has no zone, so UTC keeps the arithmetic free of daylight saving.
 */
QDateTime fromDevice(const DateTime &value)
{
    return QDateTime(QDate(value.year, value.month, value.day), QTime(value.hour, value.minute, value.second),
                     Qt::UTC);
}

// The inverse of fromDevice, down to whole seconds. The reserved byte has no counterpart in
// QDateTime, so the caller passes it along and a clipped record keeps the value it came with.
DateTime toDevice(const QDateTime &value, uint8_t reserved)
{
    DateTime out{};
    out.year = uint16_t(value.date().year());
    out.month = uint8_t(value.date().month());
    out.day = uint8_t(value.date().day());
    out.hour = uint8_t(value.time().hour());
    out.minute = uint8_t(value.time().minute());
    out.second = uint8_t(value.time().second());
    out.reserved = reserved;
    return out;
}

// The bar is the button's parent and deletes it. The button starts without a text or picture;
// InitWindows adds those once the mode is known.
SSToolButton *newButton(QWidget *bar, const char *name, QSize icon = QSize(30, 30))
{
    auto *button = new SSToolButton(bar, false);
    button->setObjectName(QString::fromLatin1(name));
    button->setIconSize(icon);
    button->setText(QString());
    return button;
}

// Made without an owner: the layout it is added to takes it over, so each result must go into
// exactly one layout.
QSpacerItem *stretch()
{
    return new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum);
}

} // namespace

// ---- form ----------------------------------------------------------------------------------------------

void Ui_Widget_Playback_Fisheye::setupUi(QWidget *window)
{
    window->setObjectName(QStringLiteral("Widget_Playback_Fisheye"));
    window->resize(861, 606);
    window->setMinimumWidth(680);
    window->setWindowTitle(QCoreApplication::translate("Widget_Playback_Fisheye", "Form"));

    verticalLayout_3 = new QVBoxLayout(window);
    verticalLayout_3->setObjectName(QStringLiteral("verticalLayout_3"));
    // Nested layouts are created without a parent; addLayout hands them to the outer one, which
    // then deletes them.
    horizontalLayout = new QHBoxLayout;
    horizontalLayout->setObjectName(QStringLiteral("horizontalLayout"));
    verticalLayout = new QVBoxLayout;
    verticalLayout->setObjectName(QStringLiteral("verticalLayout"));
    PTZWidget = new QWidget(window);
    PTZWidget->setObjectName(QStringLiteral("PTZWidget"));
    verticalLayout->addWidget(PTZWidget);
    fisheyeWidget = new KXFisheyeModeWidget(window);
    fisheyeWidget->setObjectName(QStringLiteral("fisheyeWidget"));
    verticalLayout->addWidget(fisheyeWidget);
    horizontalLayout->addLayout(verticalLayout, 1);
    videoWidget = new Widget_Playback_Video(window, nullptr);
    videoWidget->setObjectName(QStringLiteral("videoWidget"));
    videoWidget->setFrameShape(QFrame::StyledPanel);
    videoWidget->setFrameShadow(QFrame::Raised);
    // With factor 1 for the left column and 4 for the video, a width of 1000 pixels is shared as
    // about 200 to 800, as far as the minimum sizes allow.
    horizontalLayout->addWidget(videoWidget, 4);
    // The lower part is added with no stretch factor, so extra height goes to the video while the
    // button bar and time bar keep their own heights.
    verticalLayout_3->addLayout(horizontalLayout, 3);

    verticalLayout_2 = new QVBoxLayout;
    verticalLayout_2->setObjectName(QStringLiteral("verticalLayout_2"));
    m_pControlBar = new QFrame(window);
    m_pControlBar->setObjectName(QStringLiteral("m_pControlBar"));
    m_pControlBar->setFixedHeight(60);
    m_pControlBar->setAutoFillBackground(true);
    m_pControlBar->setFrameShape(QFrame::StyledPanel);
    m_pControlBar->setFrameShadow(QFrame::Raised);
    horizontalLayout_2 = new QHBoxLayout(m_pControlBar);
    horizontalLayout_2->setObjectName(QStringLiteral("horizontalLayout_2"));
    horizontalLayout_2->setSpacing(12);
    horizontalLayout_2->setContentsMargins(0, 0, 0, 0);
    QWidget *bar = m_pControlBar;
    downloadBtn = newButton(bar, "downloadBtn");
    clipVideoBtn = newButton(bar, "clipVideoBtn");
    slowBtn = newButton(bar, "slowBtn");
    playBtn = newButton(bar, "playBtn", QSize(32, 30));
    pauseBtn = newButton(bar, "pauseBtn");
    stopBtn = newButton(bar, "stopBtn");
    fastBtn = newButton(bar, "fastBtn");
    single_stepBtn = newButton(bar, "single_stepBtn");
    m_pBtnPlayControl = newButton(bar, "m_pBtnPlayControl");
    fisheyeBtn = newButton(bar, "fisheyeBtn");
    soundBtn = newButton(bar, "soundBtn");
    captureBtn = newButton(bar, "captureBtn");
    recordBtn = newButton(bar, "recordBtn");
    zoomBtn = newButton(bar, "zoomBtn");
    Speed = new QLabel(bar);
    Speed->setObjectName(QStringLiteral("Speed"));
    // Four equal stretches stand before, between and after the three button groups, so free width
    // is divided evenly and the groups stay apart when the window is resized.
    horizontalLayout_2->addItem(stretch());
    horizontalLayout_2->addWidget(downloadBtn);
    horizontalLayout_2->addWidget(clipVideoBtn);
    horizontalLayout_2->addItem(stretch());
    for (QWidget *w : {slowBtn, playBtn, pauseBtn, stopBtn, fastBtn, single_stepBtn, m_pBtnPlayControl})
        horizontalLayout_2->addWidget(w);
    horizontalLayout_2->addItem(stretch());
    // The list type is spelled out because buttons and a label are mixed: a plain braced list of
    // different pointer types has no common type to deduce.
    for (QWidget *w :
         std::initializer_list<QWidget *>{fisheyeBtn, soundBtn, captureBtn, recordBtn, zoomBtn, Speed})
        horizontalLayout_2->addWidget(w);
    horizontalLayout_2->addItem(stretch());
    verticalLayout_2->addWidget(m_pControlBar);

    timeCtrl = new Widget_Playback_TimeCtrl(window);
    timeCtrl->setObjectName(QStringLiteral("timeCtrl"));
    timeCtrl->setMinimumHeight(55);
    timeCtrl->setMaximumHeight(65);
    verticalLayout_2->addWidget(timeCtrl);
    verticalLayout_3->addLayout(verticalLayout_2);
}

// ---- construction --------------------------------------------------------------------------------------

Widget_Playback_Fisheye::Widget_Playback_Fisheye(QWidget *parent, long long mode)
    : Widget_DialogBase(parent), m_pUi(std::make_unique<Ui_Widget_Playback_Fisheye>()), m_nMode(mode)
{
    // The order matters: InitWindows and CreateConnection use the widgets made by setupUi, and
    // CreateConnection also connects the search timer, which must exist by then.
    m_pUi->setupUi(this);
    m_pSearchTimer = new QTimer(this);
    m_pSearchTimer->setInterval(kSearchTimeoutMs);
    InitWindows();
    CreateConnection();
}

Widget_Playback_Fisheye::~Widget_Playback_Fisheye()
{
    // A search still running would answer into a window that is gone.
    StopWaitForDialg();
    m_pUi->videoWidget->stop();
    // eventFilter reads m_pUi, so the video's events must stop coming here before the members are
    // destroyed. No Leave event can restore the cursor after this, hence the explicit step below.
    m_pUi->videoWidget->removeEventFilter(this);
    // The override cursor belongs to the application and would outlive this window. The flag makes
    // sure that only an override set here is taken off Qt's cursor stack.
    if (m_bCursorSet)
        QApplication::restoreOverrideCursor();
}

Widget_Playback_Video *Widget_Playback_Fisheye::videoWindow() const
{
    return m_pUi->videoWidget;
}

Widget_Playback_TimeCtrl *Widget_Playback_Fisheye::timeControl() const
{
    return m_pUi->timeCtrl;
}

KXFisheyeModeWidget *Widget_Playback_Fisheye::modePanel() const
{
    return m_pUi->fisheyeWidget;
}

// The play button's picture is also kept in m_strPlayImage. Changing that button through this
// method keeps the stored name in step with what is shown.
void Widget_Playback_Fisheye::setButton(SSToolButton *button, const QString &image)
{
    button->setBorderImage(ResFun::GetPngResUrlByName(image, true), 3, 48, 6, 0);
    if (button == m_pUi->playBtn)
        m_strPlayImage = image;
}

void Widget_Playback_Fisheye::InitWindows()
{
    Ui_Widget_Playback_Fisheye *ui = m_pUi.get();
    if (isFaceMode()) {
        ui->videoWidget->hideTitleBar();
        ui->timeCtrl->SetFaceModeState(true);
        ui->fisheyeBtn->setToolTip(LoadStringFromID(88));
    } else {
        // These five belong to face mode only. The download and clip buttons are hidden again
        // further down for both modes, so in face mode just zoom, record and capture remain of
        // them.
        for (QWidget *w : {ui->zoomBtn, ui->recordBtn, ui->captureBtn, ui->downloadBtn, ui->clipVideoBtn})
            w->hide();
        ui->videoWidget->openFisheyeMode();
        ui->fisheyeBtn->setToolTip(LoadStringFromID(222));
    }
    ui->videoWidget->installEventFilter(this);
    ui->videoWidget->setTimeControl(ui->timeCtrl);
    ui->timeCtrl->setSearchChlNum(1);
    // Replaces the range of 55 to 65 pixels given by setupUi, so the time bar no longer changes
    // height with the window.
    ui->timeCtrl->setFixedHeight(55);
    ui->fisheyeBtn->setBorderImage(QStringLiteral(":/png/res/darkgreen/png/fisheye/Fisheye.png"), 3, 48, 6,
                                   0);

    struct Look
    {
        SSToolButton *button;
        int tip;
        const char *image;
    };
    // Start look of the buttons, one row each: text id and picture name. The fisheye button is
    // missing because its tooltip depends on the mode, and the speed indicator because updateSpeed
    // sets its picture.
    const Look looks[] = {
        {ui->playBtn, kTextPlay, "playback/Play"},    {ui->soundBtn, kTextMute, "playback/Mute"},
        {ui->stopBtn, 269, "playback/Stop"},          {ui->pauseBtn, kTextPause, "playback/Pause"},
        {ui->slowBtn, 249, "playback/Backward"},      {ui->fastBtn, 82, "playback/Forward"},
        {ui->captureBtn, 30, "playback/Snap"},        {ui->zoomBtn, 318, "playback/Zoom"},
        {ui->single_stepBtn, 247, "playback/Single"}, {ui->recordBtn, kTextRecord, "playback/Record"},
        {ui->clipVideoBtn, 41, "playback/Cut"},       {ui->downloadBtn, 73, "playback/Download"},
    };
    for (const Look &look : looks) {
        look.button->setToolTip(LoadStringFromID(look.tip));
        setButton(look.button, QString::fromLatin1(look.image));
    }
    updateSpeed(Widget_Playback_Video::kSpeedNormal);

    // playBtn serves as both play and pause and changes its look in setPlayOrPauseState, so the
    // separate pause button is not shown.
    ui->pauseBtn->hide();
    ui->downloadBtn->hide();
    ui->clipVideoBtn->hide();
    if (!isFaceMode())
        ui->m_pBtnPlayControl->hide();
    // Zero stands for no mode chosen yet; the fisheyeModeFrameChanged handler does nothing while
    // it holds.
    m_curFisheyeMode = kxFISHEYE_COMB_TYPE_E(0);
}

void Widget_Playback_Fisheye::CreateConnection()
{
    Ui_Widget_Playback_Fisheye *ui = m_pUi.get();
    Widget_Playback_Video *video = ui->videoWidget;
    connect(ui->playBtn, &QAbstractButton::clicked, this, &Widget_Playback_Fisheye::playOrPause);
    connect(ui->stopBtn, &QAbstractButton::clicked, this, [this, video] {
        video->stop();
        setPlayOrPauseState(0);
    });
    connect(ui->pauseBtn, &QAbstractButton::clicked, this,
            [video] { video->pause(QStringLiteral("pause")); });
    // The speed is read back from the video after the step instead of being computed here, so the
    // indicator shows the speed the video really has.
    connect(ui->slowBtn, &QAbstractButton::clicked, this, [this, video] {
        video->slower();
        updateSpeed(unsigned(video->getSpeed()));
        setPlayOrPauseState(0);
    });
    connect(ui->fastBtn, &QAbstractButton::clicked, this, [this, video] {
        video->faster();
        updateSpeed(unsigned(video->getSpeed()));
        setPlayOrPauseState(0);
    });
    connect(ui->single_stepBtn, &QAbstractButton::clicked, this, [this, video] {
        video->single();
        updateSpeed(Widget_Playback_Video::kSpeedSingleFrame);
        setPlayOrPauseState(0);
    });
    connect(ui->zoomBtn, &QAbstractButton::clicked, video, &Widget_Playback_Video::videoZoom);
    connect(ui->captureBtn, &QAbstractButton::clicked, video, &Widget_Playback_Video::capture);
    connect(ui->soundBtn, &QAbstractButton::clicked, this, &Widget_Playback_Fisheye::onSoundBtnClicked);
    connect(ui->recordBtn, &QAbstractButton::clicked, this, &Widget_Playback_Fisheye::onRecordBtnClicked);
    connect(ui->fisheyeBtn, &QAbstractButton::clicked, this, &Widget_Playback_Fisheye::onFisheyeBtnClicked);
    // The video can also change its speed without a click on this bar; the signal keeps the
    // indicator right in that case.
    connect(video, &Widget_Playback_Video::updateFisheyeWidgetSpeed, this,
            [this](uchar code) { updateSpeed(code); });
    // Only the time of day is passed on; the signal's second argument is not used, as this window
    // has a single video.
    connect(ui->timeCtrl, &Widget_Playback_TimeCtrl::SendChangePos, video,
            [video](QTime time, int) { video->changeVideoPlayTime(time); });
    // The choice is stored as well as applied, so that it can be applied again when the video
    // reports a changed fisheye frame.
    connect(ui->fisheyeWidget, &KXFisheyeModeWidget::setFisheyeModeReq, this,
            [this, video](kxFISHEYE_COMB_TYPE_E mode) {
                m_curFisheyeMode = mode;
                video->setFisheyeModeRsp(mode);
            });
    connect(video, &Widget_Playback_Video::otherClientPbNow, this, [this] { setPlayOrPauseState(0); });
    connect(video, &Widget_Playback_Video::fisheyeModeFrameChanged, this, [this, video] {
        if (m_curFisheyeMode != 0)
            video->setFisheyeModeRsp(m_curFisheyeMode);
    });
    // The signal carries a window index, and an index other than this video's must not stop
    // playback here.
    connect(ui->timeCtrl, &Widget_Playback_TimeCtrl::RecfileOutOfBounds, this, [this, video](int wnd) {
        if (wnd != video->getWndIndex())
            return;
        video->stop();
        setPlayOrPauseState(0);
    });
    connect(m_pSearchTimer, &QTimer::timeout, this, &Widget_Playback_Fisheye::searchTimeOut);
}

// ---- page mode -----------------------------------------------------------------------------------------

void Widget_Playback_Fisheye::SetPBChannel(kxChannelData *channel, int wndIndex)
{
    // Comes before setStartRecoedInfo, which starts playing at once and needs the channel in
    // place. The window index matters too: the time bar's segments are cleared and counted by it.
    Widget_Playback_Video *video = m_pUi->videoWidget;
    m_pChannel = channel;
    video->setChannel(channel);
    video->openFisheyeMode();
    video->setWndIndex(wndIndex);
    video->setFisheyeWnd(true);
}

void Widget_Playback_Fisheye::SetRecordFile(_WndInfo *info)
{
    if (info)
        m_pUi->timeCtrl->AddWndRecTimeFish(info);
}

void Widget_Playback_Fisheye::setStartRecoedInfo(QString beginTime, QString endTime, QString streamType,
                                                 unsigned int recordType)
{
    // The range is handed over before play, which has to know what to play. The play button is
    // then set to its Pause look without asking the video.
    Widget_Playback_Video *video = m_pUi->videoWidget;
    video->setStartRecoedInfo(beginTime, endTime, streamType, quint64(recordType));
    video->play();
    setPlayOrPauseState(1);
}

void Widget_Playback_Fisheye::onFisheyeBtnClicked()
{
    Ui_Widget_Playback_Fisheye *ui = m_pUi.get();
    Widget_Playback_Video *video = ui->videoWidget;
    // The button has two meanings: in face mode it opens the fisheye view and leaves playback
    // alone, otherwise it closes this view and returns to the owner.
    if (isFaceMode()) {
        video->openFisheyeMode();
        return;
    }
    video->stop();
    ui->fisheyeWidget->restoreFishMode();
    ui->timeCtrl->ClearWndRecFile(video->getWndIndex());
    KXPlaybackPageParts::showSoundState(ui->soundBtn, false);
    KXPlaybackPageParts::showRecordState(ui->recordBtn, false);
    setPlayOrPauseState(0);
    // Sent last, so whoever handles it finds the video stopped, the segments cleared and the
    // sound, record and play buttons back in their off state.
    emit restoreRequest();
}

void Widget_Playback_Fisheye::openFisheye()
{
    m_pUi->videoWidget->openFisheyeMode();
}

// ---- buttons -------------------------------------------------------------------------------------------

void Widget_Playback_Fisheye::updateSpeed(unsigned int code)
{
    m_strSpeedImage = KXPlaybackShared::speedIndicatorImage(code);
    m_pUi->m_pBtnPlayControl->setBorderImage(ResFun::GetPngResUrlByName(m_strSpeedImage, true), 3, 48, 0, 0);
}

// Changes only the button, never the video. Non-zero shows Pause and zero shows Play, so the
// button names what a click will do, not what is happening now.
void Widget_Playback_Fisheye::setPlayOrPauseState(unsigned char playing)
{
    m_pUi->playBtn->setToolTip(LoadStringFromID(playing ? kTextPause : kTextPlay));
    setButton(m_pUi->playBtn, playing ? QStringLiteral("playback/Pause") : QStringLiteral("playback/Play"));
}

// The decision is made in code shared through KXPlaybackPageParts. The two callbacks let it update
// this window's own play button and put the speed indicator back to normal.
void Widget_Playback_Fisheye::playOrPause()
{
    KXPlaybackPageParts::playOrPause(
        m_pUi->videoWidget, m_pUi->videoWidget->getPlayState(), &Widget_Playback_Video::isPause,
        [this](unsigned char playing) { setPlayOrPauseState(playing); }, [this] { updateSpeed(Widget_Playback_Video::kSpeedNormal); });
}

void Widget_Playback_Fisheye::onSoundBtnClicked()
{
    KXPlaybackPageParts::switchSound(m_pUi->videoWidget, m_pUi->soundBtn);
}

void Widget_Playback_Fisheye::onRecordBtnClicked()
{
    Widget_Playback_Video *video = m_pUi->videoWidget;
    // The state is read after the call, so the button follows the outcome and does not show
    // recording merely because it was clicked.
    video->record();
    KXPlaybackPageParts::showRecordState(m_pUi->recordBtn, video->isRecording());
}

bool Widget_Playback_Fisheye::eventFilter(QObject *watched, QEvent *event)
{
    // The zoom state is looked at on Enter only. Entering without zoom takes the same path as
    // leaving and removes an override that is still set.
    if (watched == m_pUi->videoWidget && (event->type() == QEvent::Enter || event->type() == QEvent::Leave)) {
        if (event->type() == QEvent::Enter && m_pUi->videoWidget->isZoom()) {
            const QPixmap picture(
                ResFun::GetPngResUrlByName(QStringLiteral("preview/zoom_mouse_icon"), true));
            // The hot spot is the middle of the picture, so a click lands where the centre of the
            // icon points.
            const QCursor cursor(picture, picture.width() / 2, picture.height() / 2);
            // One override of ours at most, so that leaving takes it back.
            if (m_bCursorSet) {
                QApplication::changeOverrideCursor(cursor);
            } else {
                QApplication::setOverrideCursor(cursor);
                m_bCursorSet = true;
            }
        } else if (m_bCursorSet) {
            // Outside zoom the arrow is wanted; an application-wide arrow left in place would also take the
            // text cursor from every edit field, so ours is removed instead.
            QApplication::restoreOverrideCursor();
            m_bCursorSet = false;
        }
    }
    // The events are only watched here; whether one is filtered out stays with the base class.
    return Widget_DialogBase::eventFilter(watched, event);
}

// ---- face mode -----------------------------------------------------------------------------------------

QColor Widget_Playback_Fisheye::getRecordFileFillColor(int recordType)
{
    // Values are matched whole, not bit by bit: 2 gives opaque red (0xFFFF0000), while 3, which is
    // 1 and 2 together, has no case and gets the default green. A 32-bit type with all bits set
    // becomes -1 as an int and has a case of its own.
    switch (recordType) {
    case -1:
        return QColor::fromRgba(0xFF10AA10);
    case 1:
        return QColor::fromRgba(0xFF00FF00);
    case 2:
        return QColor::fromRgba(0xFFFF0000);
    case 4:
        return QColor::fromRgba(0xFFFFFF00);
    case 8:
        return QColor::fromRgba(0xFF0081C7);
    case 16:
    case 32:
    case 64:
        return QColor::fromRgba(0xFF0066B2);
    case 128:
        return QColor::fromRgba(0xFF32A0E1);
    case 256:
        return QColor::fromRgba(0xFFB10000);
    case 0x10000:
        return QColor::fromRgba(0xFF9E33FF);
    case 0x40000:
        return QColor::fromRgba(0xFF00FF00);
    case 0x47270:
        return QColor::fromRgba(0xFF0066B2);
    case 0x80000:
        return QColor::fromRgba(0xFF0606FB);
    case 0x7FFFFFFF:
        return QColor::fromRgba(0xFFFF7800);
    default:
        return QColor::fromRgba(0xFF00FF00);
    }
}

void Widget_Playback_Fisheye::searchRecFile(kxChannelData *channel, int wndIndex, QDateTime t)
{
    Ui_Widget_Playback_Fisheye *ui = m_pUi.get();
    Widget_Playback_Video *video = ui->videoWidget;
    // Counts the searches that have ended; customEvent compares it with the size of m_vecTags, so
    // it must restart along with the list.
    m_nFinishedSearchCount = 0;
    ui->fisheyeBtn->hide();
    ui->fisheyeWidget->hide();
    ui->PTZWidget->hide();
    video->setFisheyeWnd(true);
    // An earlier search of this window must not add to the new one's records.
    StopWaitForDialg();

    DeviceIteminfo *entry = channel ? channel->getDevice() : nullptr;
    devBase *device = entry ? entry->m_pDev : nullptr;
    if (!device)
        return;
    m_pChannel = channel;
    // Outside face mode InitWindows has hidden both buttons, so the channel's rights need to be
    // applied only here.
    if (isFaceMode()) {
        ui->captureBtn->setEnabled(KXChannelRights::allows(KXChannelRight::Capture, channel));
        ui->recordBtn->setEnabled(KXChannelRights::allows(KXChannelRight::Record, channel));
    }
    channel->stopRemoteRecordSearch(device, 0);

    auto tag = std::make_unique<SearchTag>();
    // A fresh number for each search, so an answer to an earlier one cannot match the new tag.
    tag->id = m_nextTag++;
    tag->wndIndex = wndIndex;
    tag->device = device;
    tag->channel = channel;
    video->setWndIndex(wndIndex);
    video->setChannel(channel);
    ui->timeCtrl->ClearWndRecFile(wndIndex);
    m_snapshotTime = t;

    QJsonObject request;
    request[QStringLiteral("channel")] = double(channel->getChNo());
    // JSON numbers are doubles. This value is too large for a signed int, but a double holds it
    // exactly.
    request[QStringLiteral("record type")] = double(kEveryRecordType);
    request[QStringLiteral("stream type")] = QString::fromLatin1(kMainStream);
    // The request reaches kSearchSpanSecs to either side of t and may cross midnight;
    // compareTheRecFileTime later cuts the results to t's own day.
    request[QStringLiteral("begin time")] = t.addSecs(-kSearchSpanSecs).toString(timeFormat());
    request[QStringLiteral("end time")] = t.addSecs(kSearchSpanSecs).toString(timeFormat());
    _Record_Params_ params;
    params.receiver = this;
    // The id travels as the user pointer instead of the tag's address. A late answer then leads to
    // a failed lookup, not to a pointer into freed memory.
    params.user = reinterpret_cast<void *>(quintptr(tag->id));
    params.request = QString::fromUtf8(QJsonDocument(request).toJson(QJsonDocument::Compact));
    // With a null handle the tag is dropped on return and no timer starts, so the wait runs only
    // for a search that is really pending.
    tag->handle = device->searchRecordByDay(params);
    if (!tag->handle)
        return;
    // The channel keeps the handle too; stopTag uses this to tell whether the channel still refers
    // to this search.
    channel->setRecordDayID(tag->handle);
    // From here on customEvent can match answers; one handled earlier would find no tag and be
    // ignored.
    m_vecTags.push_back(std::move(tag));
    StartWaitForDialg();
}

// Starting again restarts the full wait, and the scaled time replaces the interval set in the
// constructor. The timer repeats by default; it ends after one firing because searchTimeOut goes
// through StopWaitForDialg.
void Widget_Playback_Fisheye::StartWaitForDialg()
{
    // A search whose end never comes must not stay pending for ever.
    m_pSearchTimer->start(int(kxcommon::scaledMs(kSearchTimeoutMs)));
}

void Widget_Playback_Fisheye::stopTag(SearchTag &tag)
{
    // Makes a second call harmless, since the handle is cleared once the search is stopped.
    if (!tag.handle || !tag.device)
        return;
    // The channel's copy is cleared only while it still equals this handle, so the handle of a
    // newer search stored there is left alone.
    tag.device->stopRecordSearch(tag.handle);
    if (tag.channel && tag.channel->getRecordDayID() == tag.handle)
        tag.channel->setRecordDayID(nullptr);
    tag.handle = nullptr;
}

void Widget_Playback_Fisheye::StopWaitForDialg()
{
    // Each search is stopped before the list is emptied, because the tags hold the only handles
    // kept in this window. endOfSearch comes through here as well, so a search that has delivered
    // everything is also stopped.
    for (const std::unique_ptr<SearchTag> &tag : m_vecTags)
        stopTag(*tag);
    m_vecTags.clear();
    if (m_pSearchTimer->isActive())
        m_pSearchTimer->stop();
}

void Widget_Playback_Fisheye::searchTimeOut()
{
    // Segments already on the time bar stay there. Playback is not started, because that happens
    // only in endOfSearch.
    StopWaitForDialg();
}

// The result is owned by m_vecTags and is valid only until StopWaitForDialg empties the list.
Widget_Playback_Fisheye::SearchTag *Widget_Playback_Fisheye::findTag(quint64 id) const
{
    for (const std::unique_ptr<SearchTag> &tag : m_vecTags)
        if (tag->id == id)
            return tag.get();
    return nullptr;
}

bool Widget_Playback_Fisheye::compareTheRecFileTime(RecordDetailRsp *record) const
{
    // Full date-times: near midnight the searched span reaches into the neighbouring day, where times of
    // day alone would clip a record to a segment that ends before it begins.
    const QDateTime t(m_snapshotTime.date(), m_snapshotTime.time(), Qt::UTC);
    // The window is cut to t's own day. If the span were 60 seconds and t 23:59:30, lo would be
    // 23:58:30 and hi 23:59:59 instead of 00:00:30. A record from 23:58:00 to 00:05:00 would then
    // be shown as 23:58:30 to 23:59:59.
    const QDateTime dayStart(t.date(), QTime(0, 0, 0), Qt::UTC);
    const QDateTime dayEnd(t.date(), QTime(23, 59, 59), Qt::UTC);
    const QDateTime lo = std::max(t.addSecs(-kSearchSpanSecs), dayStart);
    const QDateTime hi = std::min(t.addSecs(kSearchSpanSecs), dayEnd);
    const QDateTime begin = fromDevice(record->begin);
    const QDateTime end = fromDevice(record->end);
    // Past this check begin is at most hi, end at least lo and begin not after end, so the
    // clipping below cannot turn a record round. The limits are inclusive: a record ending exactly
    // at lo is kept.
    if (!begin.isValid() || !end.isValid() || end < lo || begin > hi || end < begin)
        return false;
    if (begin < lo)
        record->begin = toDevice(lo, record->begin.reserved);
    if (end > hi)
        record->end = toDevice(hi, record->end.reserved);
    return true;
}

void Widget_Playback_Fisheye::customEvent(QEvent *event)
{
    if (int(event->type()) != KXEvRecordSearchDay) {
        Widget_DialogBase::customEvent(event);
        return;
    }
    // The cast relies on the type check above: events of this type are taken to be QDevDataEvent
    // objects.
    const auto *answer = static_cast<const QDevDataEvent *>(event);
    // An answer of a search that was stopped finds no tag and is dropped.
    SearchTag *tag = findTag(quint64(reinterpret_cast<quintptr>(answer->m_pUser)));
    if (!tag)
        return;
    const QJsonObject object = recordAnswerObject(answer);
    // An empty object marks the end of a search, not a record. Playback waits until as many ends
    // have come as there are tags; searchRecFile empties the list before adding its own, so the
    // first end is enough.
    if (object.isEmpty()) {
        ++m_nFinishedSearchCount;
        if (size_t(m_nFinishedSearchCount) >= m_vecTags.size())
            endOfSearch();
        // endOfSearch may have emptied m_vecTags, in which case tag points to a deleted object and
        // must not be used any more.
        return;
    }
    RecordDetailRsp detail;
    // The detail must be filled before it is compared, and the comparison may shorten it, so the
    // segment stored below carries the clipped times.
    if (!recordDetailOfAnswer(object, &detail) || !compareTheRecFileTime(&detail))
        return;
    _recfile_info_t record;
    record.fileIndex = object.value(QStringLiteral("index")).toInt();
    record.fillColor = getRecordFileFillColor(int(detail.type));
    record.detail = detail;
    // Uses the window index noted when the search began, the same one whose old segments were
    // cleared then.
    m_pUi->timeCtrl->AddWndRecTime(tag->wndIndex, record);
}

void Widget_Playback_Fisheye::endOfSearch()
{
    // Comes first so that the timer cannot fire for a search that has ended.
    StopWaitForDialg();
    Widget_Playback_Video *video = m_pUi->videoWidget;
    // Playback begins at the snapshot moment itself, although the time bar also shows segments
    // from before it.
    video->setStartRecoedInfo(m_snapshotTime.toString(timeFormat()),
                              m_snapshotTime.addSecs(kSearchSpanSecs).toString(timeFormat()),
                              QString::fromLatin1(kMainStream), kEveryRecordType);
    // Counts what reached the time bar, so records that fell outside the window or the day do not
    // count, and a search that left nothing ends with a message instead of playback.
    if (m_pUi->timeCtrl->getAllRecFilesCount(video->getWndIndex()) < 1) {
        Msg() << LoadStringFromID(kTextNoRecord);
        return;
    }
    video->play();
    setPlayOrPauseState(1);
}
