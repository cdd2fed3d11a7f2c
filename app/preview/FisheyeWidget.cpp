/*
 * Runs one live session for a fisheye channel and turns the operator's input into device calls on
 * it. The constructor builds the form and takes the device object from the channel's entry; the
 * first show starts the session. Mode choices, sound, PTZ steps and mouse events then share that
 * device pointer and the session handle, and send nothing unless both are set. stopPreview clears
 * the handle and the channel, so these paths fall silent, and the relay timer ends a session by
 * the same route.
 */
#include "FisheyeWidget.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QMouseEvent>
#include <QTimer>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <iterator>
#include <utility>

#include "widgets/CXmlLanguage.h"
#include "devices/DeviceIteminfo.h"
#include "settings/KXDebugLog.h"
#include "widgets/KXKitServices.h"
#include "widgets/Model_MsgHelper.h"
#include "PTZControlWidget.h"
#include "widgets/ResFun.h"
#include "widgets/SSRadioButton.h"
#include "widgets/SSToolButton.h"
#include "VideoScreen.h"
#include "devices/devBase.h"
#include "devices/kxChannelData.h"
#include "kxcommon/TimeScale.h"

namespace {

constexpr int kTextRelayLimit = 996;
constexpr int kTextChannelOffline = 164;
constexpr int kSoundOn = 1;
constexpr int kSoundOff = 0;
constexpr int kSoundButtonSize = 40;
constexpr int kStripTile = 48;
constexpr int kTilesSideBySide = 3;
constexpr int kPlainStates = 6;

// ptzNormalRes reads this table at Type - 1, so the order must match the PTZ panel's numbers: Type
// 1 sends "up", Type 5 "auto scan" and Type 15 "iris close".
const char *const kPtzOperations[] = {"up",       "up right",   "right",     "down right", "auto scan",
                                      "down",     "down left",  "left",      "up left",    "zoom in",
                                      "zoom out", "focus near", "focus far", "iris open",  "iris close"};

// An unknown type gives an empty text, which startPreview still puts into its request.
const char *streamText(quint64 type)
{
    switch (type) {
    case 0:
        return "main stream";
    case 1:
        return "sub stream";
    case 2:
        return "mobile stream";
    default:
        return "";
    }
}

// The position of the checked button of list, or -1.
template <typename Button> int checkedPosition(const QList<Button *> &list)
{
    for (int i = 0; i < list.size(); ++i)
        if (list.at(i)->isChecked())
            return i;
    return -1;
}

// Falls back to the first entry when the position lies outside the list: with 8 buttons, 7 stays
// 7, while 8 and -1 become 0. An empty list gives 0 too, so a caller that indexes with the result
// needs at least one button.
int validPosition(int position, int count)
{
    return position >= 0 && position < count ? position : 0;
}

} // namespace

FisheyeWidget::FisheyeWidget(kxChannelData *channel, QWidget *parent)
    : Widget_DialogBase(parent), m_pChannel(channel)
{
    // The form comes first because the lines below use its widgets.
    buildForm();
    m_pPtzWidget->hideTabWiget();
    m_pRelayTimer = new QTimer(this);
    m_pRelayTimer->setSingleShot(true);
    connect(m_pRelayTimer, &QTimer::timeout, this, &FisheyeWidget::onRelayLimit);
    // The device pointer is taken here and nowhere else, so a device object created later is not
    // picked up by this window.
    if (DeviceIteminfo *entry = channel ? channel->getDevice() : nullptr)
        m_pDevice = entry->m_pDev;
    if (channel && !m_pDevice) {
        // A device that is not logged in has no device object: there will be no session to start.
        KXDebugLog::write("fisheye: no device object for ch: %d", int(channel->getChNo()));
        if (Model_MsgHelper *helper = KXKitServices::getMsgHelper())
            *helper << LoadStringFromID(kTextChannelOffline);
    }
    m_pLabInfo->setText(channel ? channel->itemName() : QString());
    // Mouse events over the picture are delivered to the video area, not to this window; the
    // filter lets eventFilter see them first.
    m_pVideoWidget->installEventFilter(this);
    setSoundPicture();
    connect(m_pFisheyeWidget, &KXFisheyeModeWidget::setFisheyeModeReq, this,
            &FisheyeWidget::setFisheyeModeRsp);
    connect(m_pBtnSound, &QAbstractButton::clicked, this, &FisheyeWidget::openOrCloseSound);
    connect(m_pPtzWidget, &PTZControlWidget::ptzNormalCtrl, this, &FisheyeWidget::ptzNormalRes);
}

FisheyeWidget::~FisheyeWidget() = default;

QWidget *FisheyeWidget::videoArea() const
{
    return m_pVideoWidget;
}

void FisheyeWidget::buildForm()
{
    resize(kWidth, kHeight);
    auto *outer = new QHBoxLayout(this);
    outer->setContentsMargins(4, 4, 4, 0);

    auto *frame = new QFrame(this);
    frame->setObjectName(QStringLiteral("frame"));
    frame->setFrameShape(QFrame::StyledPanel);
    frame->setFrameShadow(QFrame::Raised);
    auto *left = new QVBoxLayout(frame);
    left->setSpacing(48);
    left->setContentsMargins(0, 24, 0, 0);
    m_pPtzWidget = new PTZControlWidget(frame);
    m_pPtzWidget->setObjectName(QStringLiteral("m_pPtzWidget"));
    m_pPtzWidget->setMinimumWidth(200);
    left->addWidget(m_pPtzWidget);
    m_pFisheyeWidget = new KXFisheyeModeWidget(frame);
    m_pFisheyeWidget->setObjectName(QStringLiteral("m_pFisheyeWidget"));
    left->addWidget(m_pFisheyeWidget);
    // Stretch 1 here against 4 for the picture's column: the width is shared at about one to four,
    // as far as the minimum sizes allow.
    outer->addWidget(frame, 1);

    auto *right = new QVBoxLayout;
    m_pVideoWidget = new VideoScreen(this);
    m_pVideoWidget->setObjectName(QStringLiteral("m_pVideoWidget"));
    m_pVideoWidget->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    m_pVideoWidget->setMinimumSize(800, 710);
    right->addWidget(m_pVideoWidget);
    auto *bottom = new QHBoxLayout;
    m_pLabInfo = new QLabel(this);
    m_pLabInfo->setObjectName(QStringLiteral("m_pLabInfo"));
    m_pLabInfo->setMinimumHeight(32);
    bottom->addWidget(m_pLabInfo);
    m_pBtnSound = new SSToolButton(this);
    m_pBtnSound->setObjectName(QStringLiteral("m_pBtnSound"));
    m_pBtnSound->setFixedSize(kSoundButtonSize, kSoundButtonSize);
    m_pBtnSound->setIconSize(QSize(kSoundButtonSize, kSoundButtonSize));
    bottom->addWidget(m_pBtnSound);
    right->addLayout(bottom);
    outer->addLayout(right, 4);
}

// Leaves m_pSession null when the start fails; the other methods test that handle and need no
// separate failure mark.
void FisheyeWidget::startPreview()
{
    devBase *device = m_pDevice;
    if (!m_pChannel || !device)
        return;
    QJsonObject request;
    request.insert(QStringLiteral("channel"), double(m_pChannel->getChNo()));
    request.insert(QStringLiteral("stream type"), QLatin1String(streamText(m_pChannel->getStreamType())));
    request.insert(QStringLiteral("auto connect"), true);
    _Stream_Params_ params;
    params.receiver = this;
    params.user = this;
    params.request = QString::fromUtf8(QJsonDocument(request).toJson(QJsonDocument::Compact));
    // Qt must not paint over the player's drawing in the area's native window.
    m_pVideoWidget->setRendering(true);
    m_pVideoWidget->setNativePainting(true);
    params.window = m_pVideoWidget->nativeWindow();
    m_pSession = device->startPreview(params);
    // After a failed start both switches are turned back, so the area is no longer reserved for a
    // player that will not draw.
    if (!m_pSession) {
        m_pVideoWidget->setNativePainting(false);
        m_pVideoWidget->setRendering(false);
    }
    DeviceIteminfo *entry = m_pChannel->getDevice();
    // The limit applies when the entry's relay mode is 1: 300000 ms, five minutes, goes through
    // scaledMs before the timer gets it.
    if (m_pSession && entry && entry->m_nRelayMode == 1)
        m_pRelayTimer->start(int(kxcommon::scaledMs(kRelayLimitMs)));
    // A mode chosen before the session existed could not be sent by setFisheyeModeRsp, so the
    // panel's current value is sent now. A negative value is skipped.
    const int mode = m_pFisheyeWidget->currentValue();
    if (m_pSession && mode >= 0)
        device->setFisheyeMode(m_pSession, FISHEYE_COMB_TYPE_E(mode));
}

void FisheyeWidget::showEvent(QShowEvent *event)
{
    Widget_DialogBase::showEvent(event);
    // The flag is set before the start and stays set, so a failed start is not repeated and hiding
    // and showing the window again opens no second session.
    if (!m_bStarted) {
        m_bStarted = true;
        startPreview();
    }
}

void FisheyeWidget::stopPreview()
{
    // The sound goes first: soundControl needs the session handle that is cleared further down.
    if (m_bSoundOn)
        openOrCloseSound();
    m_pRelayTimer->stop();
    if (m_pSession) {
        // The member is cleared before the device is called, so code that runs during the stop
        // already finds no session. A repeated call has none left to stop.
        kx_session_handle session = m_pSession;
        m_pSession = nullptr;
        if (devBase *device = m_pDevice)
            device->stopPreview(session);
    }
    m_pChannel = nullptr;
}

void FisheyeWidget::onRelayLimit()
{
    // Without a session there is nothing to end, so no message appears either.
    if (!m_pSession)
        return;
    if (Model_MsgHelper *helper = KXKitServices::getMsgHelper())
        helper->Popinfo(LoadStringFromID(kTextRelayLimit), 0);
    stopPreview();
}

// Pairs each field with the checked position of its list, then copies the positions found. With
// the wall mounting checked and no ceiling layout checked, mountIndex becomes 1 and ceilIndex
// keeps the caller's value.
void FisheyeWidget::getBtnStatus(btnStatus_s &status)
{
    struct Field
    {
        int32_t *field;
        int position;
    };
    const Field fields[] = {
        {&status.mountIndex, checkedPosition(m_pFisheyeWidget->mountButtons())},
        {&status.ceilIndex, checkedPosition(m_pFisheyeWidget->layoutButtons(KXFisheyeModeWidget::Ceiling))},
        {&status.wallIndex, checkedPosition(m_pFisheyeWidget->layoutButtons(KXFisheyeModeWidget::Wall))},
        {&status.desktopIndex,
         checkedPosition(m_pFisheyeWidget->layoutButtons(KXFisheyeModeWidget::Desktop))},
        {&status.tiltIndex, checkedPosition(m_pFisheyeWidget->layoutButtons(KXFisheyeModeWidget::Tilt))},
    };
    for (const Field &f : fields)
        if (f.position >= 0)
            *f.field = f.position;
}

// The order matters: setChecked marks the layouts without emitting clicked, and the click on the
// mounting comes last so that it finds the restored layout and not the previous one.
void FisheyeWidget::setBtnStatus(btnStatus_s &status)
{
    const std::pair<int, int32_t> layouts[] = {{KXFisheyeModeWidget::Ceiling, status.ceilIndex},
                                               {KXFisheyeModeWidget::Wall, status.wallIndex},
                                               {KXFisheyeModeWidget::Desktop, status.desktopIndex},
                                               {KXFisheyeModeWidget::Tilt, status.tiltIndex}};
    for (const auto &layout : layouts) {
        const QList<SSToolButton *> &buttons = m_pFisheyeWidget->layoutButtons(layout.first);
        // A replaced position is not written back: status keeps the value it came with.
        buttons.at(validPosition(layout.second, buttons.size()))->setChecked(true);
    }
    const QList<SSRadioButton *> &mounts = m_pFisheyeWidget->mountButtons();
    mounts.at(validPosition(status.mountIndex, mounts.size()))->click();
}

// Before the first show there is no session and the choice is dropped here; startPreview reads it
// from the panel later.
void FisheyeWidget::setFisheyeModeRsp(FISHEYE_COMB_TYPE_E mode)
{
    if (devBase *device = m_pDevice)
        if (m_pSession)
            device->setFisheyeMode(m_pSession, mode);
}

void FisheyeWidget::openOrCloseSound()
{
    devBase *device = m_pDevice;
    // Sends the opposite of the current flag, so this call must stay ahead of the line that flips
    // it.
    if (device && m_pSession)
        device->soundControl(m_pSession, m_bSoundOn ? kSoundOff : kSoundOn);
    // The button follows the operator's wish whatever the device answers.
    m_bSoundOn = !m_bSoundOn;
    setSoundPicture();
}

// The picture shows the present state, not what a click would do; call it after each change of
// m_bSoundOn.
void FisheyeWidget::setSoundPicture()
{
    const QString name = m_bSoundOn ? QStringLiteral("preview/sound") : QStringLiteral("preview/sound_off");
    m_pBtnSound->setBorderImage(ResFun::GetPngResUrlByName(name, true), kTilesSideBySide, kStripTile,
                                kPlainStates, 0);
}

// Type counts from 1 and the table from 0: Type 10 reads entry 9, "zoom in". The range check keeps
// the index inside the table, and Speed is passed on as given.
void FisheyeWidget::ptzNormalRes(int Type, bool flag, int Speed)
{
    devBase *device = m_pDevice;
    if (!device || !m_pSession || Type < 1 || Type > int(std::size(kPtzOperations)))
        return;
    QJsonObject command;
    command.insert(QStringLiteral("flag"), flag ? QStringLiteral("start") : QStringLiteral("stop"));
    command.insert(QStringLiteral("speed"), Speed);
    command.insert(QStringLiteral("operation"), QLatin1String(kPtzOperations[Type - 1]));
    device->ptzCtrFisheye(m_pSession,
                          QString::fromUtf8(QJsonDocument(command).toJson(QJsonDocument::Indented)));
}

// Translates events on the video area into JSON commands for the session. Events of other objects,
// events without a session and other event types go to the base class.
bool FisheyeWidget::eventFilter(QObject *watched, QEvent *event)
{
    devBase *device = m_pDevice;
    if (watched != m_pVideoWidget || !device || !m_pSession)
        return Widget_DialogBase::eventFilter(watched, event);
    QJsonObject command;
    switch (event->type()) {
    case QEvent::MouseButtonPress:
        // Kept in the area's pixels and turned into fractions below; later events without a
        // position of their own use it again.
        m_lastPos = static_cast<QMouseEvent *>(event)->localPos().toPoint();
        command.insert(QStringLiteral("mouse flag"), QStringLiteral("mouse lbutton down"));
        break;
    case QEvent::MouseButtonRelease:
        command.insert(QStringLiteral("mouse flag"), QStringLiteral("mouse lbutton up"));
        break;
    case QEvent::MouseButtonDblClick: {
        const Qt::MouseButton button = static_cast<QMouseEvent *>(event)->button();
        if (button == Qt::LeftButton)
            command.insert(QStringLiteral("mouse flag"), QStringLiteral("mouse lbutton dbclick"));
        else if (button == Qt::RightButton)
            command.insert(QStringLiteral("mouse flag"), QStringLiteral("mouse rbutton dbclick"));
        break;
    }
    // Qt sends moves without a pressed button only to a widget with mouse tracking; otherwise
    // these are drags.
    case QEvent::MouseMove:
        m_lastPos = static_cast<QMouseEvent *>(event)->localPos().toPoint();
        command.insert(QStringLiteral("mouse flag"), QStringLiteral("mouse move"));
        break;
    case QEvent::Wheel:
        command.insert(QStringLiteral("mouse flag"), QStringLiteral("mouse wheel"));
        // Qt counts the wheel in eighths of a degree, so one notch of a common mouse wheel gives
        // 120 or -120.
        command.insert(QStringLiteral("mouse delta"), static_cast<QWheelEvent *>(event)->angleDelta().y());
        break;
    default:
        return Widget_DialogBase::eventFilter(watched, event);
    }
    // Release, double-click and wheel report where the last press or move was, not where they happen.
    const float w = float(m_pVideoWidget->width());
    const float h = float(m_pVideoWidget->height());
    // Positions are sent as fractions, independent of the area's size: x 200 in a width of 800
    // gives 0.25. A drag that leaves the area gives values below 0 or above 1, and a size of zero
    // gives 0 instead of a division by zero.
    command.insert(QStringLiteral("mouse x"), double(w > 0 ? float(m_lastPos.x()) / w : 0.0f));
    command.insert(QStringLiteral("mouse y"), double(h > 0 ? float(m_lastPos.y()) / h : 0.0f));
    device->mouseCtrFisheye(m_pSession,
                            QString::fromUtf8(QJsonDocument(command).toJson(QJsonDocument::Compact)));
    // False lets the video area handle the event as well.
    return false;
}
