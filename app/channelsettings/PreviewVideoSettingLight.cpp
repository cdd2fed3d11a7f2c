// The flood light and siren tab of the channel settings dialog: sliders on IP cameras, level, mode and
// strobe lists on recorders; every change replaces the pending light text that the send timer saves.
#include "PreviewVideoSetting.h"

#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QJsonDocument>
#include <QLabel>
#include <QSlider>
#include <QSpinBox>

#include "KXChannelSettingRules.h"
#include "widgets/CXmlLanguage.h"
#include "widgets/KXXPComboBox.h"

namespace {

// Keeps the tab and the record m_light in step. An answer to the query fills the record, and
// initLightInfo copies it to the widgets with their signals blocked. A user's change goes the
// other way: the handler updates its fields of the record, then setLightInfo turns the whole
// record into text. Fields without a handler here go back as they were received, so an answer has
// to fill the record before a change is sent. The flag m_ipc picks which rows show and which
// widget carries the light level.
constexpr int kLightPage = 715;
// Goes out as OperBtn after the light switch or light slider was used; kOperSiren does the same
// for the siren's switch and slider.
constexpr uchar kOperLight = 2;
constexpr uchar kOperSiren = 1;

} // namespace

// Creates the rows for both kinds of device; arrangeLight hides those that do not apply. The page
// has no parent yet, so the caller takes it over, while the widgets inside belong to the page
// through groupBox_light. The English texts last until InitLightTexts replaces them.
QWidget *PreviewVideoSetting::buildLightTab()
{
    auto *page = new QWidget;
    page->setObjectName(QStringLiteral("tab_3"));
    auto *outer = new QVBoxLayout(page);
    groupBox_light = new QGroupBox(page);
    groupBox_light->setObjectName(QStringLiteral("groupBox_light"));
    outer->addWidget(groupBox_light);
    auto *grid = new QGridLayout(groupBox_light);
    // Reads groupBox_light through this when it is called, so the group box has to be created
    // before the first label.
    auto label = [this](const char *name, const char *text) {
        auto *l = new QLabel(QLatin1String(text), groupBox_light);
        l->setObjectName(QLatin1String(name));
        return l;
    };
    auto combo = [this](const char *name) {
        auto *c = new KXXPComboBox(groupBox_light);
        c->setObjectName(QLatin1String(name));
        return c;
    };
    // A raised frame 25 pixels high holding a level slider and its value.
    auto levelFrame = [this](const char *frameName, QSlider *&slider, const char *sliderName, QLabel *&value,
                             const char *valueName, int maximum) {
        auto *frame = new QFrame(groupBox_light);
        frame->setObjectName(QLatin1String(frameName));
        frame->setFrameShape(QFrame::StyledPanel);
        frame->setFrameShadow(QFrame::Raised);
        frame->setFixedHeight(25);
        auto *row = new QHBoxLayout(frame);
        row->setContentsMargins(4, 0, 4, 0);
        slider = new QSlider(Qt::Horizontal, frame);
        slider->setObjectName(QLatin1String(sliderName));
        slider->setRange(0, maximum);
        value = new QLabel(QStringLiteral("0"), frame);
        value->setObjectName(QLatin1String(valueName));
        value->setMinimumWidth(24);
        row->addWidget(slider);
        row->addWidget(value);
        return frame;
    };
    light_switch = label("light_switch", "Light Switch");
    m_pLightControl = combo("m_pLightControl");
    m_pLabLightSlider = label("m_pLabLightSlider", "Level");
    // Go by the slider, not by the frame's name: m_pSirenLevelFrame holds the light level, 0 to
    // 100, and m_pLightLevelFrame further down holds the siren level, 0 to 10.
    m_pSirenLevelFrame = levelFrame("m_pSirenLevelFrame", m_pSetLightValue, "m_pSetLightValue",
                                    m_pLabLightValue, "m_pLabLightValue", 100);
    label_lightLevel = label("label_lightLevel", "Light Level");
    combox_Lightlevel = combo("combox_Lightlevel");
    label_lightMode = label("label_lightMode", "Mode");
    combox_lightMode = combo("combox_lightMode");
    label_lightFrequency = label("label_lightFrequency", "Strobe Frequency");
    combox_StrobeFrequency = combo("combox_StrobeFrequency");
    m_pLabSiren = label("m_pLabSiren", "Siren Switch");
    m_pSirenControl = combo("m_pSirenControl");
    m_pLabSirenSlider = label("m_pLabSirenSlider", "Level");
    m_pLightLevelFrame = levelFrame("m_pLightLevelFrame", m_pSetSirenValue, "m_pSetSirenValue",
                                    m_pLabSirenValue, "m_pLabSirenValue", 10);
    label_SirenDuration = label("label_SirenDuration", "Siren Duration");
    spinBox_SirenDuration = new QSpinBox(groupBox_light);
    spinBox_SirenDuration->setObjectName(QStringLiteral("spinBox_SirenDuration"));
    spinBox_SirenDuration->setRange(5, 180);
    // One grid row for each label and its control. A QGridLayout gives hidden widgets no room, so
    // a pair can be hidden without laying out the rest again.
    const std::pair<QWidget *, QWidget *> rows[] = {
        {light_switch, m_pLightControl},
        {m_pLabLightSlider, m_pSirenLevelFrame},
        {label_lightLevel, combox_Lightlevel},
        {label_lightMode, combox_lightMode},
        {label_lightFrequency, combox_StrobeFrequency},
        {m_pLabSiren, m_pSirenControl},
        {m_pLabSirenSlider, m_pLightLevelFrame},
        {label_SirenDuration, spinBox_SirenDuration},
    };
    int r = 0;
    for (const auto &row : rows) {
        grid->addWidget(row.first, r, 0);
        grid->addWidget(row.second, r, 1);
        ++r;
    }
    return page;
}

// Filling an empty QComboBox selects its first row and signals the change. Run this before
// ConnectLight, otherwise the handlers would take these first rows for user input and queue a
// save.
void PreviewVideoSetting::InitLightTexts()
{
    light_switch->setText(LoadStringFromID(865));
    m_pLabLightSlider->setText(LoadStringFromID(866));
    label_lightLevel->setText(LoadStringFromID(867));
    label_lightMode->setText(LoadStringFromID(868));
    label_lightFrequency->setText(LoadStringFromID(869));
    m_pLabSiren->setText(LoadStringFromID(870));
    m_pLabSirenSlider->setText(LoadStringFromID(866));
    label_SirenDuration->setText(LoadStringFromID(871));
    // The row number is the value stored in the record: row 0 goes with a level of 0, row 1 with a
    // level above 0. Changing the order of the items would reverse the switches.
    for (KXXPComboBox *onOff : {m_pLightControl, m_pSirenControl})
        onOff->addItems({LoadStringFromID(70), LoadStringFromID(75)});
    for (KXXPComboBox *levels : {combox_Lightlevel, combox_StrobeFrequency})
        levels->addItems({LoadStringFromID(130), LoadStringFromID(137), LoadStringFromID(104)});
    combox_lightMode->addItems({LoadStringFromID(123), LoadStringFromID(124)});
    label_SirenDuration->hide();
    spinBox_SirenDuration->hide();
}

void PreviewVideoSetting::ConnectLight()
{
    connect(m_pLightControl, &QComboBox::currentTextChanged, this, &PreviewVideoSetting::onLightSwitch);
    connect(m_pSetLightValue, &QSlider::valueChanged, this, &PreviewVideoSetting::onLightLevel);
    connect(m_pSirenControl, &QComboBox::currentTextChanged, this, &PreviewVideoSetting::onSirenSwitch);
    connect(m_pSetSirenValue, &QSlider::valueChanged, this, &PreviewVideoSetting::onSirenLevel);
    // The three lists share one slot, which reads all of them again and so has no need to know
    // which one changed.
    for (KXXPComboBox *list : {combox_Lightlevel, combox_lightMode, combox_StrobeFrequency})
        connect(list, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
                &PreviewVideoSetting::SetLightComboxParams);
}

// Hides rows and shows none, so it relies on the rows it leaves alone being visible already. IP
// cameras lose the three lists, recorders the two slider rows.
void PreviewVideoSetting::arrangeLight()
{
    const std::initializer_list<QWidget *> recorderRows{label_lightLevel,     combox_Lightlevel,
                                                        label_lightMode,      combox_lightMode,
                                                        label_lightFrequency, combox_StrobeFrequency};
    const std::initializer_list<QWidget *> sliderRows{m_pLabLightSlider, m_pSirenLevelFrame,
                                                      m_pLabSirenSlider, m_pLightLevelFrame};
    for (QWidget *w : m_ipc ? recorderRows : sliderRows)
        w->hide();
    // The siren level shows once an answer carries it.
    m_pLabSirenSlider->hide();
    m_pLightLevelFrame->hide();
}

void PreviewVideoSetting::getLightInfo()
{
    // The light page is asked for one channel, so the channel number is the request's type; the
    // on-screen-display page uses a fixed type for all channels instead.
    query(kLightPage, channelNo());
}

void PreviewVideoSetting::onLightAnswer(const QString &text)
{
    const QJsonObject answer = QJsonDocument::fromJson(text.toUtf8()).object();
    // Text that is not JSON, a JSON array and an empty object all end up here. The light counts as
    // received although the query failed, so that nothing goes on waiting for it; the old record
    // stays and the group box is not enabled.
    if (answer.isEmpty()) {
        m_lightReceived = true;
        m_queryOk = false;
        if (m_colourReceived)
            completionCheck();
        return;
    }
    // A missing key gives 0, and a number sent as a string is accepted too, so "12" and 12 both
    // give 12. The uchar casts below keep the low eight bits: 300 would become 44.
    auto value = [&answer](const char *key) {
        return int(answer.value(QLatin1String(key)).toVariant().toLongLong());
    };
    m_light.chn = value("chn");
    m_light.flashLight = uchar(value("FlashLight"));
    m_light.floodLightMode = uchar(value("FloodLightMode"));
    m_light.floodLightValue = uchar(value("FloodLightValue"));
    m_light.lineOutVolume = uchar(value("LineOutVolume"));
    m_light.intCrossSwitch = value("IntCrossSwitch");
    m_light.audioAlarmSwitch = uchar(value("AudioAlarmSwitch"));
    m_light.previewAudioEnable = uchar(value("PreviewAudioEnable"));
    m_light.sirenTime = uchar(value("SirenTime"));
    m_light.sirenValue = uchar(value("SirenValue"));
    m_light.sirenSwitch = uchar(value("SirenSwitch"));
    // The device keeps the strobe frequency under this key.
    m_light.strobeFrequency = uchar(value("FlashFrequency"));
    // Tests for the key rather than its value: an answered level of 0 still shows the slider,
    // while an answer without the key hides it.
    m_sirenLevelAnswered = answer.contains(QStringLiteral("SirenValue"));
    m_pLabSirenSlider->setVisible(m_ipc && m_sirenLevelAnswered);
    m_pLightLevelFrame->setVisible(m_ipc && m_sirenLevelAnswered);
    initLightInfo();
    m_lightReceived = true;
    groupBox_light->setEnabled(true);
    if (m_colourReceived)
        completionCheck();
}

void PreviewVideoSetting::initLightInfo()
{
    // Without the blockers the first setCurrentIndex that changes a row would run a handler and
    // queue the device's own values as a save. SetLightComboxParams would even read lists not yet
    // filled and overwrite the record with their old rows.
    const QSignalBlocker b1(m_pLightControl), b2(m_pSetLightValue), b3(combox_Lightlevel),
        b4(combox_StrobeFrequency), b5(combox_lightMode), b6(m_pSirenControl), b7(m_pSetSirenValue);
    m_pLightControl->setCurrentIndex(m_light.floodLightMode);
    if (m_ipc) {
        m_pSetLightValue->setValue(m_light.floodLightValue);
        m_pLabLightValue->setText(QString::number(m_light.floodLightValue));
    } else {
        // Recorders show the level as one of three rows, so the answered number is mapped to a row
        // here and mapped back in SetLightComboxParams.
        combox_Lightlevel->setCurrentIndex(KXChannelSettingRules::lightLevelIndex(m_light.floodLightValue));
    }
    combox_StrobeFrequency->setCurrentIndex(m_light.strobeFrequency);
    combox_lightMode->setCurrentIndex(m_light.flashLight);
    // The siren list shows audioAlarmSwitch; sirenSwitch has no widget here and goes back as
    // answered.
    m_pSirenControl->setCurrentIndex(m_light.audioAlarmSwitch);
    m_pSetSirenValue->setValue(m_light.sirenValue);
    m_pLabSirenValue->setText(QString::number(m_light.sirenValue));
}

void PreviewVideoSetting::onLightSwitch()
{
    m_light.operBtn = kOperLight;
    // An index of -1 means that no row is selected, for instance after an answer beyond the list's
    // rows; it is stored as 0, since the uchar cast would turn it into 255.
    m_light.floodLightMode = uchar(qMax(0, m_pLightControl->currentIndex()));
    setLightInfo();
}

// Moving the slider also works the switch: going from 0 to 30 selects row 1 and stores mode 1 with
// value 30, and going back to 0 selects row 0 and stores mode 0 with value 0.
void PreviewVideoSetting::onLightLevel(int v)
{
    {
        // Unblocked, a changed row would run onLightSwitch, which would queue a text that still
        // holds the old level.
        const QSignalBlocker block(m_pLightControl);
        m_pLightControl->setCurrentIndex(v > 0 ? 1 : 0);
    }
    m_light.floodLightMode = v > 0 ? 1 : 0;
    m_light.operBtn = kOperLight;
    m_light.floodLightValue = uchar(v);
    m_pLabLightValue->setText(QString::number(v));
    setLightInfo();
}

void PreviewVideoSetting::onSirenSwitch()
{
    m_light.operBtn = kOperSiren;
    m_light.audioAlarmSwitch = uchar(qMax(0, m_pSirenControl->currentIndex()));
    setLightInfo();
}

// Works as onLightLevel does, with the siren's list and audioAlarmSwitch in place of the light's;
// the slider's limit of 10 keeps the value within a uchar.
void PreviewVideoSetting::onSirenLevel(int v)
{
    {
        const QSignalBlocker block(m_pSirenControl);
        m_pSirenControl->setCurrentIndex(v > 0 ? 1 : 0);
    }
    // The switch the device is told follows what the list shows.
    m_light.audioAlarmSwitch = v > 0 ? 1 : 0;
    m_light.operBtn = kOperSiren;
    m_light.sirenValue = uchar(v);
    m_pLabSirenValue->setText(QString::number(v));
    setLightInfo();
}

// Takes over the rows of all three lists whichever one changed. A change of mode alone therefore
// also sets floodLightValue to the value that stands for the level row shown.
void PreviewVideoSetting::SetLightComboxParams(int)
{
    m_light.flashLight = uchar(qMax(0, combox_lightMode->currentIndex()));
    m_light.strobeFrequency = uchar(qMax(0, combox_StrobeFrequency->currentIndex()));
    m_light.floodLightValue =
        uchar(KXChannelSettingRules::lightLevelValue(combox_Lightlevel->currentIndex()));
    setLightInfo();
}

// Writes the complete record, not just the change. That is why replacing a text not yet sent loses
// no value: if the slider passes 40, 41 and 42 before the timer fires, the text with 42 is saved
// and still carries the other settings.
void PreviewVideoSetting::setLightInfo()
{
    const QJsonObject light{{QStringLiteral("chn"), m_light.chn},
                            {QStringLiteral("OperBtn"), m_light.operBtn},
                            {QStringLiteral("FlashLight"), m_light.flashLight},
                            {QStringLiteral("FloodLightMode"), m_light.floodLightMode},
                            {QStringLiteral("FloodLightValue"), m_light.floodLightValue},
                            {QStringLiteral("LineOutVolume"), m_light.lineOutVolume},
                            {QStringLiteral("IntCrossSwitch"), m_light.intCrossSwitch},
                            {QStringLiteral("AudioAlarmSwitch"), m_light.audioAlarmSwitch},
                            {QStringLiteral("PreviewAudioEnable"), m_light.previewAudioEnable},
                            {QStringLiteral("SirenTime"), m_light.sirenTime},
                            {QStringLiteral("SirenValue"), m_light.sirenValue},
                            {QStringLiteral("SirenSwitch"), m_light.sirenSwitch},
                            {QStringLiteral("FlashFrequency"), m_light.strobeFrequency}};
    m_pendingLight = QString::fromUtf8(QJsonDocument(light).toJson());
    // Holds the close button from the moment a change is pending, before the save itself has left.
    emit doneClose(false);
}
