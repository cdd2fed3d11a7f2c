// The on-screen-display tab of the channel settings dialog: the device draws the channel name and the time
// into its video; the whole page is read and saved for every channel at once, the dialog edits its channel's
// element. Also the channel's local name in the client's channel tree.
#include "PreviewVideoSetting.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QJsonDocument>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QToolTip>

#include "KXChannelSettingRules.h"
#include "PreviewPicStream.h"
#include "devices/DeviceIteminfo.h"
#include "devices/kxChannelData.h"
#include "devices/kxTreeModel.h"
#include "settings/KXDebugLog.h"
#include "shell/Model_ServiceLocator.h"
#include "widgets/CXmlLanguage.h"
#include "widgets/KXXPComboBox.h"

namespace {

// Takes an answer apart into m_osd, the form and the overlay on the live picture, and puts the
// same parts together again when the user applies them. Until then, format changes affect just the
// picture. A save is built on m_osdArray and m_channelOsd as the last answer left them, so a
// usable answer has to come first. The local name takes a separate path through the group model
// and does not use the page's save.
constexpr int kOsdPage = 573;
constexpr int kReadAll = 1000;
constexpr int kSaveAll = 2000;
constexpr int kTextSaving = 19;
constexpr int kTextEmptyName = 36;
constexpr int kTextRenameFailed = 141;
constexpr int kTextRenamed = 145;

using namespace KXChannelSettingRules;

// Sent back as the device answered them: the dialog does not edit these.
const char *const kKeptKeys[] = {
    "Covert",          "FlickerCtrl",           "Transparent",         "DisplayRule",      "WaterMark",
    "WaterMaskPosX",   "WaterMaskPosY",         "AHD_QESwitch",        "ChnName2Enable",   "NewOsdLenEnable",
    "NewChNameStrlen", "ChnNamePosX2",          "ChnNamePosY2",        "ShowChnNameFlag2", "MulitRowOsdPosX",
    "MulitRowOsdPosY", "ShowMulitRowOsdEnable", "ShowMulitRowOsdFlag", "TypeAlignment",    "FontSize",
    "ChnName2",        "MulitRowOsdContent",    "MulitRowOsdContent2", "ColorArr"};

// A missing key gives 0, and a number written as a string is converted, so callers cannot tell an
// absent value from a real 0.
int intOf(const QJsonObject &o, const char *key)
{
    return int(o.value(QLatin1String(key)).toVariant().toLongLong());
}

} // namespace

// Returns a page without a parent, which the caller has to take over. The format rows and the
// local name row get grid rows of their own, so hiding them leaves the others in place.
QWidget *PreviewVideoSetting::buildOsdTab()
{
    auto *page = new QWidget;
    page->setObjectName(QStringLiteral("tab"));
    auto *outer = new QVBoxLayout(page);
    groupBox_name = new QGroupBox(page);
    groupBox_name->setObjectName(QStringLiteral("groupBox_name"));
    outer->addWidget(groupBox_name);
    auto *grid = new QGridLayout(groupBox_name);
    auto label = [this](const char *name, const char *text) {
        auto *l = new QLabel(QLatin1String(text), groupBox_name);
        l->setObjectName(QLatin1String(name));
        return l;
    };
    auto button = [this](const char *name, const char *text) {
        auto *b = new QPushButton(QLatin1String(text), groupBox_name);
        b->setObjectName(QLatin1String(name));
        return b;
    };
    label_name = label("label_name", "Name");
    lineEdit_name = new QLineEdit(groupBox_name);
    lineEdit_name->setObjectName(QStringLiteral("lineEdit_name"));
    m_pBtnSync = button("m_pBtnSync", "Synchronize");
    label_dateFormat = label("label_dateFormat", "Date format");
    combox_dateFormat = new KXXPComboBox(groupBox_name);
    combox_dateFormat->setObjectName(QStringLiteral("combox_dateFormat"));
    label_timeFormat = label("label_timeFormat", "Time format");
    combox_timeFormat = new KXXPComboBox(groupBox_name);
    combox_timeFormat->setObjectName(QStringLiteral("combox_timeFormat"));
    m_pChkShowName = new QCheckBox(QStringLiteral("show name"), groupBox_name);
    m_pChkShowName->setObjectName(QStringLiteral("m_pChkShowName"));
    m_pChkShowTime = new QCheckBox(QStringLiteral("show Time"), groupBox_name);
    m_pChkShowTime->setObjectName(QStringLiteral("m_pChkShowTime"));
    m_pBtnApply = button("m_pBtnApply", "Apply");
    label_LocalName = label("label_LocalName", "Local Name");
    lineEdit_LocalName = new QLineEdit(groupBox_name);
    lineEdit_LocalName->setObjectName(QStringLiteral("lineEdit_LocalName"));
    m_pModifyLoaclName = button("m_pModifyLoaclName", "Modify");
    grid->addWidget(label_name, 0, 0);
    grid->addWidget(lineEdit_name, 0, 1);
    grid->addWidget(m_pBtnSync, 0, 2);
    grid->addWidget(label_dateFormat, 1, 0);
    grid->addWidget(combox_dateFormat, 1, 1);
    grid->addWidget(label_timeFormat, 2, 0);
    grid->addWidget(combox_timeFormat, 2, 1);
    grid->addWidget(m_pChkShowName, 3, 1);
    grid->addWidget(m_pChkShowTime, 4, 1);
    grid->addWidget(m_pBtnApply, 5, 2);
    grid->addWidget(label_LocalName, 6, 0);
    grid->addWidget(lineEdit_LocalName, 6, 1);
    grid->addWidget(m_pModifyLoaclName, 6, 2);
    return page;
}

void PreviewVideoSetting::InitOsdTexts()
{
    label_name->setText(LoadStringFromID(761));
    m_pBtnSync->setText(LoadStringFromID(858));
    label_dateFormat->setText(LoadStringFromID(856));
    label_timeFormat->setText(LoadStringFromID(857));
    m_pChkShowName->setText(LoadStringFromID(859));
    m_pChkShowTime->setText(LoadStringFromID(860));
    m_pBtnApply->setText(LoadStringFromID(853));
    label_LocalName->setText(LoadStringFromID(861));
    m_pModifyLoaclName->setText(LoadStringFromID(768));
    // The row number is the DateMode value itself: initLiveValue selects the row by it and
    // ValuetoStruct stores the row again. Here 0 is MM/DD/YY, 1 is YY-MM-DD and 2 is DD/MM/YY;
    // another order would change what is saved. The time list works the same way with TimeMode.
    combox_dateFormat->addItems(
        {QStringLiteral("MM/DD/YY"), QStringLiteral("YY-MM-DD"), QStringLiteral("DD/MM/YY")});
    combox_timeFormat->addItems({LoadStringFromID(324), LoadStringFromID(323)});
    for (QWidget *w :
         std::initializer_list<QWidget *>{label_LocalName, lineEdit_LocalName, m_pModifyLoaclName})
        w->hide();
    if (Model_ServiceLocator::kx_nLoginType == 1)
        m_pBtnSync->hide();
}

void PreviewVideoSetting::ConnectOsd()
{
    // The Apply button is what sends this page. The two check boxes are not connected here,
    // because ValuetoStruct reads their state at that moment.
    connect(m_pBtnApply, &QPushButton::clicked, this, &PreviewVideoSetting::setLiveInfo);
    connect(combox_dateFormat, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &PreviewVideoSetting::modifyDataFormat);
    connect(combox_timeFormat, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &PreviewVideoSetting::modifyTimeFormat);
    // Gives the channel the name typed in the device name field as its local name, whether or not
    // that text has been applied to the device.
    connect(m_pBtnSync, &QPushButton::clicked, this, [this] { renameFrom(lineEdit_name); });
    connect(m_pModifyLoaclName, &QPushButton::clicked, this, [this] { renameFrom(lineEdit_LocalName); });
    // The lambda uses PictureStream as soon as the current tab changes, so the picture has to
    // exist by then.
    connect(tabWidget, &QTabWidget::currentChanged, this,
            [this](int index) { PictureStream->HideOrShowLab(index == 0); });
}

// Tells which flag the show-time box stands for: RecTimeFlag on these devices, PreviewTimeFlag on
// others. Without a device it answers false, and a login answer without UiType counts as 0.
bool PreviewVideoSetting::recTimeDevice() const
{
    DeviceIteminfo *dev = entry();
    if (!dev)
        return false;
    const int ui = intOf(dev->m_jsonLoginRsp, "UiType");
    return dev->m_nDevType == 6 || ui == 50 || ui == 52;
}

void PreviewVideoSetting::arrangeOsdRows()
{
    DeviceIteminfo *dev = entry();
    if (dev && !m_ipc) {
        // Channel numbers count from 0. With an AnalogChNum of 8, channels 0 to 7 lose the format
        // rows and channels from 8 up keep them; without that key the limit is 0 and they show for
        // all channels. IP cameras skip this test.
        const bool shown = channelNo() >= intOf(dev->m_jsonLoginRsp, "AnalogChNum");
        for (QWidget *w : std::initializer_list<QWidget *>{label_dateFormat, label_timeFormat,
                                                           combox_dateFormat, combox_timeFormat})
            w->setVisible(shown);
    }
}

void PreviewVideoSetting::queryLiveInfo()
{
    // The read covers all channels, so the request names none; onOsdAnswer picks the channel's
    // element out of the array.
    if (m_channel && entry())
        query(kOsdPage, kReadAll);
}

void PreviewVideoSetting::onOsdAnswer(const QString &text)
{
    KXDebugLog::write("live: %s", qUtf8Printable(text));
    const QJsonDocument document = QJsonDocument::fromJson(text.toUtf8());
    // Anything but an array holding an object for the channel is an empty answer.
    m_osdArray = document.isArray() ? document.array() : QJsonArray();
    // QJsonArray::at gives an undefined value for an index beyond the array, and toObject turns
    // that into an empty object, so an array that is too short is caught by the test below.
    m_channelOsd = m_osdArray.at(channelNo()).toObject();
    if (m_channelOsd.isEmpty()) {
        m_osdReceived = true;
        m_queryOk = false;
        if (m_colourReceived)
            completionCheck();
        return;
    }
    // Starts from an empty record, so that a name from an earlier answer in the other length does
    // not linger.
    m_osd = OsdRecord();
    m_osd.chnNameFlag = uchar(intOf(m_channelOsd, "ChnNameFlag"));
    m_osd.previewTimeFlag = uchar(intOf(m_channelOsd, "PreviewTimeFlag"));
    // Keeps the low four bits, so 18 becomes 2; the same goes for DateMode.
    m_osd.timeMode = uchar(intOf(m_channelOsd, "TimeMode") & 0xF);
    m_osd.dateMode = uchar(intOf(m_channelOsd, "DateMode") & 0xF);
    m_osd.newNameFlag = uchar(intOf(m_channelOsd, "NewNameFlag"));
    m_osd.recTimeFlag = uchar(intOf(m_channelOsd, "RecTimeFlag"));
    // The positions are converted for the picture's present size, so m_osd holds picture
    // coordinates from here on. ValuetoStruct later overwrites them with device coordinates; check
    // which step came last before using these fields.
    const QSize picture = PictureStream->size();
    const QPoint name =
        toPicture(QPoint(intOf(m_channelOsd, "ChnNamePos_X"), intOf(m_channelOsd, "ChnNamePos_Y")), picture);
    const QPoint time = toPicture(
        QPoint(intOf(m_channelOsd, "DateTimePos_X"), intOf(m_channelOsd, "DateTimePos_Y")), picture);
    m_osd.namePosX = quint16(name.x());
    m_osd.namePosY = quint16(name.y());
    m_osd.timePosX = quint16(time.x());
    m_osd.timePosY = quint16(time.y());
    QString shownName;
    // NewNameFlag decides which key holds the name, and the save follows the same flag. The limit
    // counts bytes, not characters: of 20 two-byte characters the short name keeps 19, which is 38
    // bytes, as the 20th would end at byte 40.
    if (m_osd.newNameFlag == kLongNameFlag) {
        m_osd.longName =
            cutUtf8(m_channelOsd.value(QStringLiteral("NewChName")).toString(), kLongNameBytes - 1);
        shownName = QString::fromUtf8(m_osd.longName);
    } else {
        m_osd.shortName =
            cutUtf8(m_channelOsd.value(QStringLiteral("ChnName")).toString(), kShortNameBytes - 1);
        shownName = QString::fromUtf8(m_osd.shortName);
    }
    // Shows the name after the cut, so the field and the picture start with the text the record
    // holds.
    lineEdit_name->setText(shownName);
    PictureStream->InitPos(shownName, name, time);
    // The picture gets its formats directly, because initLiveValue blocks the lists' signals and
    // modifyDataFormat and modifyTimeFormat do not run for an answer.
    PictureStream->InitFormat(m_osd.dateMode, m_osd.timeMode);
    initLiveValue();
    m_osdReceived = true;
    // Reached only with an element for the channel, which setLiveInfo needs in order to build its
    // save.
    groupBox_name->setEnabled(true);
    if (m_colourReceived)
        completionCheck();
}

void PreviewVideoSetting::initLiveValue()
{
    const QSignalBlocker blockDate(combox_dateFormat);
    const QSignalBlocker blockTime(combox_timeFormat);
    m_pChkShowName->setChecked(m_osd.chnNameFlag != 0);
    m_pChkShowTime->setChecked(recTimeDevice() ? m_osd.recTimeFlag != 0 : m_osd.previewTimeFlag != 0);
    // A mode beyond the rows of the list, such as 5, leaves no row selected.
    combox_dateFormat->setCurrentIndex(m_osd.dateMode);
    combox_timeFormat->setCurrentIndex(m_osd.timeMode);
}

void PreviewVideoSetting::modifyDataFormat(int index)
{
    // Changes the preview alone; the device gets the format from the list's row when the user
    // applies the page.
    PictureStream->dateFormat = index;
}

void PreviewVideoSetting::modifyTimeFormat(int index)
{
    PictureStream->timeFormat = index;
}

// Gathers the form and the overlay's positions into m_osd. The flags and fields the form does not
// show keep their answered values.
void PreviewVideoSetting::ValuetoStruct()
{
    m_osd.chnNameFlag = m_pChkShowName->isChecked() ? 1 : 0;
    m_osd.previewTimeFlag = m_pChkShowTime->isChecked() ? 1 : 0;
    // On these devices both time flags follow the box; on the others RecTimeFlag goes back as
    // answered.
    if (recTimeDevice())
        m_osd.recTimeFlag = m_osd.previewTimeFlag;
    // With no row selected the index is -1, which is saved as 0 instead of wrapping round to 255.
    m_osd.timeMode = uchar(qMax(0, combox_timeFormat->currentIndex()));
    m_osd.dateMode = uchar(qMax(0, combox_dateFormat->currentIndex()));
    const QSize picture = PictureStream->size();
    // Takes the positions from the picture, as they are at this moment, and converts them with its
    // present size, the reverse of the step in onOsdAnswer.
    const QPoint name = toDevice(PictureStream->namePos, picture);
    const QPoint time = toDevice(PictureStream->timePos, picture);
    m_osd.namePosX = quint16(name.x());
    m_osd.namePosY = quint16(name.y());
    m_osd.timePosX = quint16(time.x());
    m_osd.timePosY = quint16(time.y());
    // Cut at the last whole character: the device shows a broken one as garbage.
    if (m_osd.newNameFlag == kLongNameFlag)
        m_osd.longName = cutUtf8(lineEdit_name->text(), kLongNameBytes - 1);
    else
        m_osd.shortName = cutUtf8(lineEdit_name->text(), kShortNameBytes - 1);
}

void PreviewVideoSetting::setLiveInfo()
{
    emit doneClose(false);
    m_osdSaveDone = false;
    // Stops a second click from starting another save on top of this one.
    m_pBtnApply->setEnabled(false);
    // Has to run before the element is built, which reads nothing but m_osd for the edited values.
    ValuetoStruct();
    QJsonObject element{{QStringLiteral("ChnNameFlag"), m_osd.chnNameFlag},
                        {QStringLiteral("PreviewTimeFlag"), m_osd.previewTimeFlag},
                        {QStringLiteral("RecTimeFlag"), m_osd.recTimeFlag},
                        {QStringLiteral("TimeMode"), m_osd.timeMode},
                        {QStringLiteral("DateMode"), m_osd.dateMode},
                        {QStringLiteral("ChnNamePos_X"), m_osd.namePosX},
                        {QStringLiteral("ChnNamePos_Y"), m_osd.namePosY},
                        {QStringLiteral("DateTimePos_X"), m_osd.timePosX},
                        {QStringLiteral("DateTimePos_Y"), m_osd.timePosY}};
    // The element is built anew, so a key reaches the device only if it is set in this method or
    // listed in kKeptKeys. A listed key that the answer lacked stays absent, since
    // QJsonObject::insert does not store an undefined value.
    for (const char *key : kKeptKeys)
        element.insert(QLatin1String(key), m_channelOsd.value(QLatin1String(key)));
    if (m_osd.newNameFlag == kLongNameFlag)
        element.insert(QStringLiteral("NewChName"), QString::fromUtf8(m_osd.longName));
    else
        element.insert(QStringLiteral("ChnName"), QString::fromUtf8(m_osd.shortName));
    // QJsonArray::replace needs an existing index, which an accepted answer provides. The elements
    // of the other channels go back as they were last read, and the new element stays in
    // m_osdArray for the next save.
    m_osdArray.replace(channelNo(), element);
    save(kOsdPage, kSaveAll, true, QString::fromUtf8(QJsonDocument(m_osdArray).toJson()));
    setStatus(LoadStringFromID(kTextSaving));
}

void PreviewVideoSetting::renameFrom(QLineEdit *edit)
{
    const QString text = edit->text();
    // Only an empty text is refused, with a tip at the field's top left corner; a name made of
    // spaces passes.
    if (text.isEmpty()) {
        QToolTip::showText(edit->mapToGlobal(QPoint(0, 0)), LoadStringFromID(kTextEmptyName), edit);
        return;
    }
    modifyChannelName(text);
}

void PreviewVideoSetting::modifyChannelName(QString Name)
{
    kxTreeModel *model = Model_ServiceLocator::getGroupModel();
    // m_channel is a QPointer and turns null when the channel object is deleted, so it is tested
    // at each rename rather than once.
    if (!m_channel || !model) {
        setStatus(LoadStringFromID(kTextRenameFailed));
        return;
    }
    // The tree shows the new name only once its row holds it.
    const QString old = m_channel->itemName();
    m_channel->setTreeItemName(Name);
    // The model is handed the channel with the new name already set. If it refuses, the old name
    // is put back, so that the channel object does not keep a name its row never took.
    if (!model->modChannel(m_channel)) {
        m_channel->setTreeItemName(old);
        setStatus(LoadStringFromID(kTextRenameFailed));
        return;
    }
    // After a rename from the device name field, this brings the local name field up to date as
    // well.
    lineEdit_LocalName->setText(Name);
    setStatus(LoadStringFromID(kTextRenamed));
}
