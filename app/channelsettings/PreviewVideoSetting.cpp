// The channel settings dialog as a whole: form, capability gates, live view, the exchange of queries and
// saves with the device, the bookkeeping behind the status line and the close button, and the colour tab.
#include "PreviewVideoSetting.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QGridLayout>
#include <QGroupBox>
#include <QJsonDocument>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QSlider>
#include <QSpinBox>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>

#include <chrono>

#include "KXChannelSettingRules.h"
#include "PreviewPicStream.h"
#include "devices/DeviceIteminfo.h"
#include "devices/KXDevParamWrap.h"
#include "devices/devBase.h"
#include "devices/kxChannelData.h"
#include "devices/kxDevWrap.h"
#include "logs/KXLog.h"
#include "settings/KXEventTypes.h"
#include "settings/QDevDataEvent.h"
#include "settings/QPicDataEvent.h"
#include "shell/Model_ServiceLocator.h"
#include "widgets/CXmlLanguage.h"
#include "widgets/KXXPComboBox.h"
#include "widgets/Model_MsgHelper.h"
#include "widgets/ResFun.h"

namespace {

// These three numbers go out as the message of a request and as its tag; customEvent and
// onSaveResult compare the tag that comes back with them to find the page an answer belongs to.
constexpr int kColourPage = 508;
constexpr int kOsdPage = 573;
constexpr int kLightPage = 715;
constexpr int kSendIntervalMs = 300;
// The stall check runs every 500 ms but acts only when the last picture is at least 401 ms old, so
// a stream that delivers faster than that is left alone.
constexpr int kStallIntervalMs = 500;
constexpr qint64 kStallMs = 401;
constexpr qint64 kPictureIntervalMs = 201;
constexpr int kRelayLimitMs = 300000;
constexpr int kPopupMs = 3000;
constexpr int kFormColourMaximum = 99;
constexpr int kDefaultKey = 6;

constexpr int kTextSaveFailed = 17;
constexpr int kTextSaved = 18;
constexpr int kTextSaving = 19;
constexpr int kTextQueryFailed = 51;
constexpr int kTextNoSession = 165;
constexpr int kTextNoChannel = 166;
constexpr int kTextRelayEnds = 996;
constexpr int kTextOsdTab = 761;
constexpr int kTextColourTab = 862;
constexpr int kTextLightTab = 863;
constexpr int kTextDefault = 864;

// Shared by all dialogs. A new value counts from the next armAnswerTimeout; a timer already
// running keeps the interval it was started with.
int s_answerTimeoutMs = 15000;

// A steady clock, so that setting the system time neither blocks the picture throttle nor lets
// extra pictures through.
qint64 steadyMs()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

QString compact(const QJsonObject &object)
{
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
}

} // namespace

std::atomic<qint64> PreviewVideoSetting::s_oldtime{0};

void PreviewVideoSetting::setAnswerTimeoutMs(int ms)
{
    s_answerTimeoutMs = ms;
}

PreviewVideoSetting::PreviewVideoSetting(QWidget *parent) : Widget_DialogBase(parent)
{
    // The order matters: InitWindows and CreateConnection use the widgets made by buildForm, and
    // CreateConnection also connects the stall and relay timers, which must exist by then. The
    // send timer runs for the dialog's whole life, the others only while there is something to
    // watch.
    buildForm();
    m_sendTimer = new QTimer(this);
    m_sendTimer->setInterval(kSendIntervalMs);
    connect(m_sendTimer, &QTimer::timeout, this, &PreviewVideoSetting::setAllInfo);
    m_sendTimer->start();
    m_stallTimer = new QTimer(this);
    m_stallTimer->setInterval(kStallIntervalMs);
    m_relayTimer = new QTimer(this);
    m_relayTimer->setSingleShot(true);
    m_answerTimer = new QTimer(this);
    m_answerTimer->setSingleShot(true);
    connect(m_answerTimer, &QTimer::timeout, this, &PreviewVideoSetting::onAnswerTimeout);
    readImage();
    InitWindows();
    CreateConnection();
}

PreviewVideoSetting::~PreviewVideoSetting()
{
    m_sendTimer->stop();
    // The preview has to end before the members go, since pictureCb posts its pictures to this
    // dialog through a plain pointer.
    stopPreview();
    if (kxDevWrap::isRunning())
        kxDevWrap::getDevWrap()->RemoveWebRemoteMap(this);
}

void PreviewVideoSetting::readImage()
{
    // The black image stands in as the held picture, so that onStallTick has something to draw
    // until the first live picture has been decoded.
    m_held = QImage(ResFun::GetPngResUrlByName(QStringLiteral("file/black"), true));
}

void PreviewVideoSetting::buildForm()
{
    setObjectName(QStringLiteral("Mydialogwidget"));
    resize(743, 316);
    auto *grid = new QGridLayout(this);
    tabWidget = new QTabWidget(this);
    tabWidget->setObjectName(QStringLiteral("tabWidget"));
    tabWidget->setFixedHeight(288);
    tab = buildOsdTab();
    tab_2 = buildColourTab();
    tab_3 = buildLightTab();
    tabWidget->addTab(tab, QStringLiteral("Name"));
    tabWidget->addTab(tab_2, QStringLiteral("Color"));
    tabWidget->addTab(tab_3, QStringLiteral("Light"));
    PictureStream = new PreviewPicStream(this);
    PictureStream->setObjectName(QStringLiteral("PictureStream"));
    // Half of kDeviceWidth by half of kDeviceHeight, so a device position of 200, 100 lies at 100,
    // 50 in this picture.
    PictureStream->setFixedSize(352, 288);
    mInfoLabel = new QLabel(this);
    mInfoLabel->setObjectName(QStringLiteral("mInfoLabel"));
    mInfoLabel->setMinimumHeight(23);
    grid->addWidget(tabWidget, 0, 0);
    grid->addWidget(PictureStream, 0, 1);
    grid->addWidget(mInfoLabel, 1, 0);
}

QWidget *PreviewVideoSetting::buildColourTab()
{
    auto *page = new QWidget;
    page->setObjectName(QStringLiteral("tab_2"));
    auto *outer = new QVBoxLayout(page);
    groupBox_rgb = new QGroupBox(page);
    groupBox_rgb->setObjectName(QStringLiteral("groupBox_rgb"));
    outer->addWidget(groupBox_rgb);
    auto *grid = new QGridLayout(groupBox_rgb);
    // The rows hold the addresses of the member pointers, so the loop below both creates the
    // widgets and fills the members that the rest of the class uses.
    struct Row
    {
        QToolButton **button;
        const char *buttonName;
        QSlider **slider;
        const char *sliderName;
        QSpinBox **spin;
        const char *spinName;
    };
    const Row rows[] = {
        {&toolButton_brightness, "toolButton_brightness", &mBrightnessSlider, "mBrightnessSlider",
         &mBrightnessSpinBox, "mBrightnessSpinBox"},
        {&toolButton_contrast, "toolButton_contrast", &mContrastSlider, "mContrastSlider", &mContrastSpinBox,
         "mContrastSpinBox"},
        {&toolButton_saturation, "toolButton_saturation", &mSaturationSlider, "mSaturationSlider",
         &mSaturationSpinbox, "mSaturationSpinbox"},
        {&toolButton_rbg, "toolButton_rbg", &mColorSlider, "mColorSlider", &mColorSpinBox, "mColorSpinBox"},
    };
    int r = 0;
    for (const Row &row : rows) {
        *row.button = new QToolButton(groupBox_rgb);
        (*row.button)->setObjectName(QLatin1String(row.buttonName));
        *row.slider = new QSlider(Qt::Horizontal, groupBox_rgb);
        (*row.slider)->setObjectName(QLatin1String(row.sliderName));
        (*row.slider)->setMinimumWidth(150);
        *row.spin = new QSpinBox(groupBox_rgb);
        (*row.spin)->setObjectName(QLatin1String(row.spinName));
        (*row.spin)->setMinimumWidth(50);
        grid->addWidget(*row.button, r, 0);
        grid->addWidget(*row.slider, r, 1);
        grid->addWidget(*row.spin, r, 2);
        ++r;
    }
    m_pBtnDefault = new QPushButton(QStringLiteral("default"), groupBox_rgb);
    m_pBtnDefault->setObjectName(QStringLiteral("m_pBtnDefault"));
    grid->addWidget(m_pBtnDefault, r, 2);
    return page;
}

void PreviewVideoSetting::InitWindows()
{
    tabWidget->setTabText(tabWidget->indexOf(tab), LoadStringFromID(kTextOsdTab));
    tabWidget->setTabText(tabWidget->indexOf(tab_2), LoadStringFromID(kTextColourTab));
    tabWidget->setTabText(tabWidget->indexOf(tab_3), LoadStringFromID(kTextLightTab));
    tabWidget->setCurrentIndex(0);
    m_pBtnDefault->setText(LoadStringFromID(kTextDefault));
    // The style sheets know the buttons by these names; the form's own names stay as accessible names.
    for (QPushButton *button : findChildren<QPushButton *>()) {
        button->setAccessibleName(button->objectName());
        button->setObjectName(QStringLiteral("tablebtn"));
    }
    struct Icon
    {
        QToolButton *button;
        const char *icon;
        int tip;
    };
    const Icon icons[] = {{toolButton_brightness, "preview/Brightness", 874},
                          {toolButton_contrast, "preview/contrast", 873},
                          {toolButton_saturation, "preview/saturation", 875},
                          {toolButton_rbg, "preview/Chroma", 872}};
    for (const Icon &i : icons) {
        i.button->setIcon(QIcon(ResFun::GetPngResUrlByName(QLatin1String(i.icon), true)));
        i.button->setToolTip(LoadStringFromID(i.tip));
        i.button->setAccessibleName(i.button->objectName());
        i.button->setObjectName(QStringLiteral("toolbutton"));
    }
    for (QSlider *slider : {mBrightnessSlider, mContrastSlider, mSaturationSlider, mColorSlider})
        slider->setRange(0, kFormColourMaximum);
    for (QSpinBox *spin : {mBrightnessSpinBox, mContrastSpinBox, mSaturationSpinbox, mColorSpinBox})
        spin->setRange(0, kFormColourMaximum);
    InitOsdTexts();
    InitLightTexts();
}

void PreviewVideoSetting::CreateConnection()
{
    // Slider and spin box drive each other. This does not loop, because setValue with an unchanged
    // value emits nothing: the slider moves to 40, the spin box follows, and its call back to the
    // slider with 40 ends there.
    const std::pair<QSlider *, QSpinBox *> pairs[] = {{mBrightnessSlider, mBrightnessSpinBox},
                                                      {mContrastSlider, mContrastSpinBox},
                                                      {mSaturationSlider, mSaturationSpinbox},
                                                      {mColorSlider, mColorSpinBox}};
    for (const auto &p : pairs) {
        connect(p.first, &QSlider::valueChanged, p.second, &QSpinBox::setValue);
        connect(p.second, QOverload<int>::of(&QSpinBox::valueChanged), p.first, &QSlider::setValue);
    }
    // Only the sliders feed the record. A number typed into a spin box arrives here through its
    // slider, so one change stages one save and not two.
    connect(mColorSlider, &QSlider::valueChanged, this, &PreviewVideoSetting::SetColor);
    connect(mBrightnessSlider, &QSlider::valueChanged, this, &PreviewVideoSetting::SetBrightness);
    connect(mContrastSlider, &QSlider::valueChanged, this, &PreviewVideoSetting::SetContrast);
    connect(mSaturationSlider, &QSlider::valueChanged, this, &PreviewVideoSetting::SetSaturation);
    connect(m_pBtnDefault, &QPushButton::clicked, this, &PreviewVideoSetting::SetDefault);
    for (QSlider *slider : {mBrightnessSlider, mContrastSlider, mSaturationSlider, mColorSlider,
                            m_pSetLightValue, m_pSetSirenValue})
        slider->installEventFilter(this);
    connect(m_stallTimer, &QTimer::timeout, this, &PreviewVideoSetting::onStallTick);
    connect(m_relayTimer, &QTimer::timeout, this, &PreviewVideoSetting::onRelayLimit);
    ConnectOsd();
    ConnectLight();
}

void PreviewVideoSetting::setStatus(const QString &text)
{
    mInfoLabel->setText(text);
    mInfoLabel->repaint();
}

DeviceIteminfo *PreviewVideoSetting::entry() const
{
    return m_channel ? m_channel->getDevice() : nullptr;
}

int PreviewVideoSetting::channelNo() const
{
    return m_channel ? int(m_channel->getChNo()) : 0;
}

// ---- binding and gates ------------------------------------------------------------------------------------

void PreviewVideoSetting::setChannel(devBase *device, kxChannelData *channel)
{
    // Both pointers are kept without ownership and used again by later saves and by stopPreview in
    // the destructor, so the device and the channel must outlive the dialog. With either of them
    // or the device entry missing, the dialog is disabled and neither queries nor a preview are
    // started.
    m_device = device;
    m_channel = channel;
    DeviceIteminfo *dev = entry();
    if (!device || !channel || !dev) {
        if (Model_MsgHelper *msg = Msg())
            msg->Popup(LoadStringFromID(kTextNoChannel), 0, true, false, kPopupMs, true);
        setEnabled(false);
        return;
    }
    m_ipc = dev->m_pParamWrap && dev->m_pParamWrap->isIPCDevice();
    const bool light = dev->m_pParamWrap && dev->m_pParamWrap->isSupportLightSetting(channel->getChNo());
    setControlWidgets(light, true);
}

void PreviewVideoSetting::setControlWidgets(bool lightSupported, bool osdSupported)
{
    // For each page the device supports, the values are requested and its group box stays disabled
    // until they arrive; the other pages are taken out of the tabs. The received flags are cleared
    // here so that completionCheck waits for the new answers, and doneClose(false) holds the owner
    // off until then.
    if (Model_ServiceLocator::kx_nLoginType != 1 && lightSupported) {
        arrangeLight();
        getLightInfo();
        m_lightReceived = false;
        groupBox_light->setEnabled(false);
    } else {
        groupBox_light->hide();
        // Removing a tab does not delete its page, so the member pointers to the widgets on it
        // stay valid for code that still touches them.
        tabWidget->removeTab(tabWidget->indexOf(tab_3));
    }
    if (osdSupported) {
        arrangeOsdRows();
        queryLiveInfo();
        m_osdReceived = false;
        groupBox_name->setEnabled(false);
    } else {
        groupBox_name->hide();
        tabWidget->removeTab(tabWidget->indexOf(tab));
    }
    if (m_channel)
        lineEdit_LocalName->setText(m_channel->itemName());
    getRgbInfo();
    m_colourReceived = false;
    emit doneClose(false);
    groupBox_rgb->setEnabled(false);
    startPreview();
}

// ---- requests ---------------------------------------------------------------------------------------------

QString PreviewVideoSetting::request(int message, int type, bool withData) const
{
    // The queries and the colour save carry the data member, while the light save leaves it out;
    // the values to be saved travel separately, as the second argument of setParam.
    QJsonObject r{{QStringLiteral("message"), message}, {QStringLiteral("type"), type}};
    if (withData)
        r.insert(QStringLiteral("data"), QString());
    return QString::fromUtf8(QJsonDocument(r).toJson());
}

void PreviewVideoSetting::query(int message, int type)
{
    if (!m_device)
        return;
    // Counted before the request goes out, so that the answer finds its query pending however soon
    // it comes. Without a device nothing is counted and no timer is started.
    ++m_pendingQueries;
    armAnswerTimeout();
    m_device->queryParam(request(message, type, true), message, this);
}

void PreviewVideoSetting::save(int message, int type, bool withData, const QString &value)
{
    if (!m_device)
        return;
    armAnswerTimeout();
    m_device->setParam(request(message, type, withData), value, message, this);
}

void PreviewVideoSetting::armAnswerTimeout()
{
    // One timer serves all queries and saves. Each new request restarts it, so the limit runs from
    // the latest request and not from the oldest one still open.
    m_answerTimer->start(s_answerTimeoutMs);
}

// A device that never answers would otherwise keep the modal dialog from closing.
void PreviewVideoSetting::onAnswerTimeout()
{
    // Queries still open are written off as failed: with all three flags set, completionCheck gets
    // past its guard, shows the failure text and emits doneClose(true).
    if (m_pendingQueries > 0) {
        m_pendingQueries = 0;
        m_colourReceived = m_lightReceived = m_osdReceived = true;
        m_queryOk = false;
        completionCheck();
    }
    // The counters and the on-screen-display flag have to be settled before SetParamRes is called,
    // because it returns early while a save is still open. The buttons that were locked for the
    // wait are released here, as no result may come to do it.
    if (m_outstandingSaves > 0 || !m_osdSaveDone) {
        m_outstandingSaves = 0;
        if (!m_osdSaveDone) {
            m_osdSaveDone = true;
            m_pBtnApply->setEnabled(true);
        }
        if (m_defaultPending) {
            m_defaultPending = false;
            m_pBtnDefault->setEnabled(true);
        }
        m_saveOk = false;
        SetParamRes();
    }
}

// ---- answers ----------------------------------------------------------------------------------------------

void PreviewVideoSetting::customEvent(QEvent *event)
{
    // The event number alone tells which class the event is, so each cast below relies on senders
    // using these numbers with the matching event type only.
    const int type = int(event->type());
    if (type == KXEvParamQuery) {
        auto *data = static_cast<QDevDataEvent *>(event);
        const QString text = QString::fromUtf8(data->m_pData ? data->m_pData : "");
        const int tag = data->m_nParam1;
        // An answer after its time-out finds nothing pending any more.
        if ((tag == kColourPage || tag == kLightPage || tag == kOsdPage) && m_pendingQueries > 0)
            --m_pendingQueries;
        switch (tag) {
        case kColourPage:
            onColourAnswer(text);
            break;
        case kLightPage:
            onLightAnswer(text);
            break;
        case kOsdPage:
            onOsdAnswer(text);
            break;
        default:
            break;
        }
    } else if (type == KXEvParamSet) {
        auto *data = static_cast<QDevDataEvent *>(event);
        onSaveResult(data->m_nParam1, data->m_nParam2);
    } else if (type == KXEvLivePicture) {
        auto *picture = static_cast<QPicDataEvent *>(event);
        showPicture(picture->m_pData, picture->m_nLen);
    } else {
        Widget_DialogBase::customEvent(event);
    }
}

void PreviewVideoSetting::completionCheck()
{
    // Runs after each page's answer and passes only when all three flags are set, so one status
    // covers the whole round. A single failed page is enough to show the failure text.
    if (!(m_colourReceived && m_lightReceived && m_osdReceived))
        return;
    setStatus(m_queryOk ? QString() : LoadStringFromID(kTextQueryFailed));
    // Reset for the next round, so that an earlier failure does not colour its result.
    m_queryOk = true;
    m_colourReceived = m_lightReceived = m_osdReceived = false;
    // The timer is shared with the saves and may stop only when none of them is open either.
    if (m_pendingQueries == 0 && m_outstandingSaves == 0 && m_osdSaveDone)
        m_answerTimer->stop();
    emit doneClose(true);
}

void PreviewVideoSetting::onSaveResult(int tag, int result)
{
    if (tag == kColourPage || tag == kLightPage) {
        // A result after its time-out finds nothing outstanding any more.
        if (m_outstandingSaves > 0)
            --m_outstandingSaves;
        if (result != 0)
            m_saveOk = false;
        // After a successful reset to defaults the dialog does not know the new values, so it
        // reads them back from the device. The query is counted before SetParamRes runs, which
        // therefore leaves the answer timer going. The default button stays locked until the
        // colour answer or the time-out.
        if (tag == kColourPage && result == 0 && m_defaultPending)
            getRgbInfo();
    } else if (tag == kOsdPage) {
        m_osdSaveDone = true;
        m_pBtnApply->setEnabled(true);
        if (result != 0)
            m_saveOk = false;
    }
    SetParamRes();
}

void PreviewVideoSetting::SetParamRes()
{
    // The result is shown once per batch. With two saves open and results 0 and 1, the first
    // lowers the count to 1 and returns here; the second clears m_saveOk, brings the count to 0
    // and shows the failure text for both.
    if (m_outstandingSaves != 0 || !m_osdSaveDone)
        return;
    if (m_pendingQueries == 0)
        m_answerTimer->stop();
    emit doneClose(true);
    setStatus(LoadStringFromID(m_saveOk ? kTextSaved : kTextSaveFailed));
    m_saveOk = true;
}

// ---- live view --------------------------------------------------------------------------------------------

void PreviewVideoSetting::startPreview()
{
    DeviceIteminfo *dev = entry();
    if (!m_device || !dev)
        return;
    // The picture area is small, so the sub stream is requested.
    const QJsonObject stream{{QStringLiteral("channel"), channelNo()},
                             {QStringLiteral("stream type"), QStringLiteral("sub stream")},
                             {QStringLiteral("auto connect"), true}};
    _Stream_Params_ params;
    params.receiver = this;
    params.user = this;
    params.request = compact(stream);
    params.pictureCallback = &PreviewVideoSetting::pictureCb;
    m_session = m_device->startPreview(params);
    // Starts the throttle window now, so the first picture is taken no earlier than 201 ms from
    // here. The value is shared, so other open dialogs wait as well.
    s_oldtime.store(steadyMs());
    if (!m_session) {
        setEnabled(false);
        if (Model_MsgHelper *msg = Msg())
            msg->Popup(LoadStringFromID(kTextNoSession), 0, false, false, kPopupMs, true);
        return;
    }
    PictureStream->setPreviewID(m_device, m_session);
    // Counts as a picture just received, so that the stall check gives the stream its 401 ms
    // before it draws the held image.
    m_lastPicture = QDateTime::currentDateTime();
    m_stallTimer->start();
    // Through a relay the preview is limited to 300000 ms, which is five minutes; onRelayLimit
    // then ends it.
    if (dev->m_nRelayMode == 1)
        m_relayTimer->start(kRelayLimitMs);
}

void PreviewVideoSetting::stopPreview()
{
    // The session is cleared below, so a second call, such as the destructor's after the relay
    // limit has struck, does not stop the same session twice.
    if (m_channel && m_device && m_session)
        m_device->stopPreview(static_cast<kx_session_handle>(m_session));
    m_session = nullptr;
    m_stallTimer->stop();
    m_relayTimer->stop();
}

void PreviewVideoSetting::pictureCb(const KXPlayPictureInfo *info, void *user)
{
    // Player's thread: one picture per 201 ms for all dialogs together; the rest are dropped uncopied.
    const auto *record = static_cast<const KXSessionRecord *>(user);
    if (!info || !record || !record->user)
        return;
    const qint64 now = steadyMs();
    // With the last picture at 1000 ms, one at 1150 is dropped and one at 1250 may pass. If two
    // player threads get this far with the same old time, the exchange succeeds for one of them
    // only, and the other drops its picture.
    qint64 last = s_oldtime.load();
    if (now - last < kPictureIntervalMs || !s_oldtime.compare_exchange_strong(last, now))
        return;
    // Widgets may be touched on the GUI thread only, so the picture is posted and handled later by
    // customEvent; the event queue takes ownership of the event.
    QCoreApplication::postEvent(static_cast<QObject *>(record->user),
                                new QPicDataEvent(KXEvLivePicture, reinterpret_cast<const char *>(info->Data),
                                                  info->Length, info->Time, nullptr));
}

void PreviewVideoSetting::showPicture(const char *bytes, int length)
{
    if (!bytes || length <= 0)
        return;
    PictureStream->drawPic(reinterpret_cast<const uchar *>(bytes), length);
    PictureStream->UpdataTime(QDateTime::currentDateTime());
    // Decoded a second time into a local, so that m_held keeps the last picture that could be read
    // when these bytes cannot.
    QImage decoded;
    if (decoded.loadFromData(reinterpret_cast<const uchar *>(bytes), length))
        m_held = decoded;
    m_lastPicture = QDateTime::currentDateTime();
}

void PreviewVideoSetting::onStallTick()
{
    // Redraws the held picture and moves the time label on while the stream is silent. A picture
    // 300 ms old changes nothing, one 500 ms old is repeated; showPicture ends the repetition by
    // renewing m_lastPicture.
    const QDateTime now = QDateTime::currentDateTime();
    if (m_held.isNull() || !m_lastPicture.isValid() || m_lastPicture.msecsTo(now) < kStallMs)
        return;
    PictureStream->drawPic(m_held);
    PictureStream->UpdataTime(now);
}

void PreviewVideoSetting::onRelayLimit()
{
    if (!m_session)
        return;
    if (Model_MsgHelper *msg = Msg())
        msg->Popinfo(LoadStringFromID(kTextRelayEnds), 0);
    // Only the picture ends here. The dialog stays enabled, so settings can still be changed and
    // saved without a session.
    stopPreview();
}

// ---- colours ----------------------------------------------------------------------------------------------

void PreviewVideoSetting::getRgbInfo()
{
    m_colour = ColourRecord();
    query(kColourPage, channelNo());
}

void PreviewVideoSetting::initRgbValue()
{
    DeviceIteminfo *dev = entry();
    if (!dev)
        return;
    QSlider *sliders[] = {mColorSlider, mBrightnessSlider, mContrastSlider, mSaturationSlider};
    QSpinBox *spins[] = {mColorSpinBox, mBrightnessSpinBox, mContrastSpinBox, mSaturationSpinbox};
    const int values[] = {m_colour.chroma, m_colour.brightness, m_colour.contrast, m_colour.saturation};
    // Worked out once before the loop, since the loop changes the very slider whose maximum goes
    // in; all four pairs then get the same range.
    const int maximum = KXChannelSettingRules::colourMaximum(dev->m_nFactoryType, dev->m_nDevType,
                                                             m_colour.chroma, mColorSlider->maximum());
    for (int i = 0; i < 4; ++i) {
        // Without the blockers, setting the values just read, or a lower maximum cutting the old
        // ones, would run the change slots and stage a save back to the device. As blocking also
        // cuts the link between slider and spin box, both are set explicitly.
        const QSignalBlocker blockSlider(sliders[i]);
        const QSignalBlocker blockSpin(spins[i]);
        sliders[i]->setMaximum(maximum);
        spins[i]->setMaximum(maximum);
        if (m_colourValid) {
            sliders[i]->setValue(values[i]);
            spins[i]->setValue(values[i]);
        }
    }
}

void PreviewVideoSetting::onColourAnswer(const QString &text)
{
    const QJsonObject values = QJsonDocument::fromJson(text.toUtf8()).object();
    // Text that is not a JSON object ends up here too. The page still counts as received,
    // otherwise completionCheck would wait for it until the time-out.
    if (values.isEmpty()) {
        m_colourReceived = true;
        m_queryOk = false;
    } else {
        auto low = [&values](const char *key, int mask) {
            // Going through a variant accepts a number as well as a numeric string, and a missing
            // key gives 0. The mask keeps the low bits only: 300 with 0xFF becomes 44.
            return int(values.value(QLatin1String(key)).toVariant().toLongLong()) & mask;
        };
        m_colour.chroma = uchar(low("Chroma", 0xFF));
        m_colour.brightness = uchar(low("Brightness", 0xFF));
        m_colour.contrast = uchar(low("contrast", 0xFF));
        m_colour.saturation = uchar(low("saturation", 0xFF));
        m_colour.sharpness = uchar(low("Sharpness", 0xFF));
        m_colour.gamma = uchar(low("Gamma", 0xFF));
        // Packs three fields into one word: ColorMode in bits 0 and 1, DisplayRule in bits 2 to 5,
        // ShowDefault in bit 6. The values 2, 5 and 1 give 2 + 20 + 64 = 86.
        m_colour.modeWord =
            quint16(low("ColorMode", 0x3) | (low("DisplayRule", 0xF) << 2) | (low("ShowDefault", 0x1) << 6));
        // Must be set before initRgbValue, which otherwise adjusts the ranges but leaves the
        // values alone.
        m_colourValid = true;
        initRgbValue();
        m_colourReceived = true;
        groupBox_rgb->setEnabled(true);
    }
    if (m_defaultPending) {
        m_defaultPending = false;
        m_pBtnDefault->setEnabled(true);
    }
    completionCheck();
}

void PreviewVideoSetting::colourChanged(int key)
{
    // Each change carries all four values, and the key names the control moved last. The text
    // replaces one not yet sent, so moving brightness and then contrast within one interval sends
    // a single save with key 2 and both new values.
    const QJsonObject change{{QStringLiteral("key"), key},
                             {QStringLiteral("Chroma"), m_colour.chroma},
                             {QStringLiteral("Brightness"), m_colour.brightness},
                             {QStringLiteral("contrast"), m_colour.contrast},
                             {QStringLiteral("saturation"), m_colour.saturation}};
    m_pendingColour = QString::fromUtf8(QJsonDocument(change).toJson());
    emit doneClose(false);
}

void PreviewVideoSetting::SetColor(int value)
{
    m_colour.chroma = uchar(value);
    colourChanged(4);
}

void PreviewVideoSetting::SetBrightness(int value)
{
    m_colour.brightness = uchar(value);
    colourChanged(1);
}

void PreviewVideoSetting::SetContrast(int value)
{
    m_colour.contrast = uchar(value);
    colourChanged(2);
}

void PreviewVideoSetting::SetSaturation(int value)
{
    m_colour.saturation = uchar(value);
    colourChanged(3);
}

void PreviewVideoSetting::SetDefault()
{
    // Locked until the colours have been read back or the wait has timed out, so that a second
    // click cannot start another reset meanwhile.
    m_pBtnDefault->setEnabled(false);
    m_defaultPending = true;
    colourChanged(kDefaultKey);
}

void PreviewVideoSetting::setAllInfo()
{
    // Staged changes leave at most once per 300 ms tick: a slider dragged from 10 to 40 between
    // two ticks costs one save with 40. The text is taken and cleared before sending, so a later
    // change is staged afresh, and the save is counted first so that its result finds it open.
    if (!m_pendingColour.isEmpty()) {
        const QString value = m_pendingColour;
        m_pendingColour.clear();
        ++m_outstandingSaves;
        save(kColourPage, channelNo(), true, value);
        setStatus(LoadStringFromID(kTextSaving));
        if (KXLog *log = KXLog::instance())
            log->SetCameraParameter(m_channel);
    }
    // Light settings follow the same scheme with their own pending text, so a tick can send both
    // pages, and SetParamRes then waits for both results.
    if (!m_pendingLight.isEmpty()) {
        const QString value = m_pendingLight;
        m_pendingLight.clear();
        ++m_outstandingSaves;
        save(kLightPage, channelNo(), false, value);
        setStatus(LoadStringFromID(kTextSaving));
    }
}

bool PreviewVideoSetting::eventFilter(QObject *watched, QEvent *event)
{
    auto *slider = qobject_cast<QSlider *>(watched);
    if (slider && event->type() == QEvent::MouseButtonPress) {
        auto *press = static_cast<QMouseEvent *>(event);
        if (press->button() == Qt::LeftButton) {
            // The value jumps to the clicked place before the slider itself sees the press. The
            // event is then passed on, so the slider still does its own press handling and the
            // operator can go on dragging.
            const int value = KXChannelSettingRules::jumpValue(
                slider->minimum(), slider->maximum(), qRound(press->localPos().x()), slider->width());
            if (value != slider->sliderPosition())
                slider->setValue(value);
        }
    }
    return Widget_DialogBase::eventFilter(watched, event);
}
