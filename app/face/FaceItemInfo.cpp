/*
 * Shows one face record and lets the user modify it on the device (mode 0), add it to a group
 * (mode 1) or view a snapped face, with its match if there is one. The constructor builds the
 * whole form; one of the Init...Widget methods then hides what the mode does not use and fills the
 * rest. Requests leave through OperateReq to the shared FaceOperateObj, whose reply signals reach
 * each open dialog, so the reply slots first compare the tag. The record belongs to the caller and
 * is written to only after a successful add.
 */
#include "FaceItemInfo.h"

#include <QBuffer>
#include <QComboBox>
#include <QDateTime>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QImage>
#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>
#include <QScrollArea>
#include <QStandardPaths>
#include <QVBoxLayout>

#include "AddFaceToGrpWidget.h"
#include "AddOptionDialog.h"
#include "FaceOperateObj.h"
#include "KXComparePicWidget.h"
#include "KXFaceMessage.h"
#include "SelDevFacePicDialog.h"
#include "devices/DeviceIteminfo.h"
#include "devices/KXUserRights.h"
#include "shell/Model_ServiceLocator.h"
#include "widgets/CXmlLanguage.h"
#include "widgets/Dialog_Base.h"
#include "widgets/KXFileDialog.h"
#include "widgets/Model_MsgHelper.h"

namespace {
// The most local files one choice may bring: 30 pass, 31 are refused with a message and none is
// taken.
constexpr int kMaxFiles = 30;
constexpr int kTextNoName = 287;
constexpr int kTextAdd = 767;
constexpr int kTextModify = 768;
constexpr int kTextOption = 628;
constexpr int kTextChooser = 631;
constexpr int kTextModified = 1013;
constexpr int kTextAdded = 1014;
constexpr int kTextAddFailed = 1019;
constexpr int kTextModifyFailed = 1020;
constexpr int kTextFileCount = 1024;
constexpr int kTextCancel = 755;
// Shown when the device keeps extra pictures it was asked to delete.
constexpr int kTextDeleteFailed = 171;

// Counts over the whole process, so no two dialogs get the same tag: the first is VMS#1, the next
// VMS#2. A plain int will do because widgets are made on the GUI thread only.
int g_nextTag = 0;

// Without a message helper the text is dropped silently.
void message(int text)
{
    if (Model_MsgHelper *helper = Msg())
        *helper << LoadStringFromID(text);
}

// A missing value, or one that is no string, decodes to no bytes and gives a null pixmap, which
// leaves a label empty.
QPixmap pixmapOf(const QJsonValue &base64)
{
    QPixmap pixmap;
    pixmap.loadFromData(QByteArray::fromBase64(base64.toString().toLatin1()));
    return pixmap;
}

// Blocks in a nested event loop until the frame ends, so replies can still arrive while the dialog
// is open. The frame lives on the stack and is gone when the result is returned.
int runFramed(QWidget *content, const QString &title)
{
    Dialog_Base frame(content, title, nullptr, true, 0);
    frame.activateWindow();
    frame.raise();
    return frame.exec();
}

QLabel *label(const char *name, const char *text, QWidget *parent)
{
    auto *made = new QLabel(QLatin1String(text), parent);
    made->setObjectName(QLatin1String(name));
    return made;
}

QLineEdit *edit(const char *name, QWidget *parent)
{
    auto *made = new QLineEdit(parent);
    made->setObjectName(QLatin1String(name));
    return made;
}

QPushButton *button(const char *name, const char *text, QWidget *parent)
{
    auto *made = new QPushButton(QLatin1String(text), parent);
    made->setObjectName(QLatin1String(name));
    return made;
}

// Scaled contents stretch the picture to the label's size without keeping its proportions; a label
// that is not fixed may grow beyond w x h with the layout.
QLabel *picture(const char *name, int w, int h, bool fixed, QWidget *parent)
{
    QLabel *made = label(name, "TextLabel", parent);
    if (fixed)
        made->setFixedSize(w, h);
    else
        made->setMinimumSize(w, h);
    made->setScaledContents(true);
    return made;
}
} // namespace

// The order of the three calls matters: Init() and CreatConnection() use the widgets buildForm()
// makes, and CreatConnection() needs the service Init() looks up. The object is not ready to show
// until the caller has run the Init...Widget method for its mode. record must not be null and must
// outlive the dialog, which reads it again on later clicks.
FaceItemInfo::FaceItemInfo(int mode, DeviceIteminfo *device, QJsonObject *record, QWidget *parent)
    : Widget_DialogBase(parent), m_pRecord(record), m_pDevice(device), m_nMode(mode),
      m_strTag(QStringLiteral("VMS#%1").arg(++g_nextTag))
{
    buildForm();
    Init();
    CreatConnection();
}

FaceItemInfo::~FaceItemInfo() = default;

// Makes both halves whatever the mode, so every widget pointer set here is valid in all modes and
// the later code may hide or fill widgets without testing for null. The English captions show only
// until Init() puts in the translated ones.
void FaceItemInfo::buildForm()
{
    setObjectName(QStringLiteral("FaceItemInfo"));
    setWindowTitle(QStringLiteral("Form"));
    resize(1012, 508);
    auto *halves = new QHBoxLayout(this);

    m_LeftWidget = new QWidget(this);
    m_LeftWidget->setObjectName(QStringLiteral("m_LeftWidget"));
    auto *left = new QVBoxLayout(m_LeftWidget);
    auto *row = new QHBoxLayout;
    m_pSnapInfoLab = label("m_pSnapInfoLab", "Snapped information :", m_LeftWidget);
    row->addWidget(m_pSnapInfoLab);
    row->addStretch();
    left->addLayout(row);
    row = new QHBoxLayout;
    m_LabSnapPic = picture("m_LabSnapPic", 150, 130, true, m_LeftWidget);
    row->addWidget(m_LabSnapPic);
    auto *grid = new QGridLayout;
    // Takes the member pointers by reference and fills them: row r gets the caption in column 0
    // and an empty value label in column 1.
    auto pair = [&](int r, QLabel *&caption, const char *name, const char *text, QLabel *&value,
                    const char *valueName) {
        caption = label(name, text, m_LeftWidget);
        value = label(valueName, "", m_LeftWidget);
        grid->addWidget(caption, r, 0);
        grid->addWidget(value, r, 1);
    };
    pair(0, m_pSnapDevLab, "m_pSnapDevLab", "Snaped Device:", m_LabSnapDev, "m_LabSnapDev");
    pair(1, m_pSnapChLab, "m_pSnapChLab", "Snapped Channel", m_LabSnapCh, "m_LabSnapCh");
    pair(2, m_pSnapTimeLab, "m_pSnapTimeLab", "Snapped Time", m_LabSnapTime, "m_LabSnapTime");
    pair(3, m_AlarmPolicyLab, "m_AlarmPolicyLab", "Alarm Policy", m_LabAlarmPolicy, "m_LabAlarmPolicy");
    pair(4, m_SimilarityLab, "m_SimilarityLab", "Similarity", m_LabSimilarity, "m_LabSimilarity");
    row->addLayout(grid);
    left->addLayout(row);
    left->addStretch();
    m_LabBackPic = picture("m_LabBackPic", 450, 230, true, m_LeftWidget);
    left->addWidget(m_LabBackPic);
    row = new QHBoxLayout;
    row->addStretch();
    m_BtnAddTo = button("m_BtnAddTo", "Add To", m_LeftWidget);
    m_BtnExitAdd = button("m_BtnExitAdd", "Exit", m_LeftWidget);
    row->addWidget(m_BtnAddTo);
    row->addWidget(m_BtnExitAdd);
    left->addLayout(row);
    halves->addWidget(m_LeftWidget);

    m_RightWidget = new QWidget(this);
    m_RightWidget->setObjectName(QStringLiteral("m_RightWidget"));
    m_RightWidget->setMinimumWidth(520);
    auto *right = new QVBoxLayout(m_RightWidget);
    row = new QHBoxLayout;
    m_LabTitleTip = label("m_LabTitleTip", "Matched Infomation:", m_RightWidget);
    row->addWidget(m_LabTitleTip);
    row->addStretch();
    right->addLayout(row);
    auto *form = new QGridLayout;
    m_Labgrp = label("m_Labgrp", "Group", m_RightWidget);
    m_LabGroup = label("m_LabGroup", "", m_RightWidget);
    form->addWidget(m_Labgrp, 0, 0);
    form->addWidget(m_LabGroup, 0, 1);
    // Puts the caption in column c and the edit in column c + 1, widened over span columns. A span
    // of 3 from column 1 ends at column 3, just before the picture; a span of 4 also covers column
    // 4.
    auto field = [&](int r, int c, QLabel *&caption, const char *name, const char *text, QLineEdit *&value,
                     const char *valueName, int span) {
        caption = label(name, text, m_RightWidget);
        value = edit(valueName, m_RightWidget);
        form->addWidget(caption, r, c);
        form->addWidget(value, r, c + 1, 1, span);
    };
    field(1, 0, m_pNameLab, "m_pNameLab", "Name", m_EdtName, "m_EdtName", 1);
    m_pSexLab = label("m_pSexLab", "Sex", m_RightWidget);
    m_ComSex = new QComboBox(m_RightWidget);
    m_ComSex->setObjectName(QStringLiteral("m_ComSex"));
    form->addWidget(m_pSexLab, 1, 2);
    form->addWidget(m_ComSex, 1, 3);
    field(2, 0, m_pAgeLab, "m_pAgeLab", "Age", m_EdtAge, "m_EdtAge", 1);
    field(2, 2, m_pCountryLab, "m_pCountryLab", "Country", m_EdtCountry, "m_EdtCountry", 1);
    field(3, 0, m_pNationLab, "m_pNationLab", "Nationality", m_EdtNation, "m_EdtNation", 1);
    field(3, 2, m_pNativeLab, "m_pNativeLab", "Native Place", m_EdtNativePlace, "m_EdtNativePlace", 1);
    field(4, 0, m_pPhoneLab, "m_pPhoneLab", "Phone Number", m_EdtPhoneNum, "m_EdtPhoneNum", 1);
    field(4, 2, m_pEmailLab, "m_pEmailLab", "Email", m_EdtEmail, "m_EdtEmail", 1);
    field(5, 0, m_pIDCodeLab, "m_pIDCodeLab", "Id Code", m_EdtIdCode, "m_EdtIdCode", 3);
    field(6, 0, m_pOccuLab, "m_pOccuLab", "Occupation", m_EdtOccupation, "m_EdtOccupation", 3);
    field(7, 0, m_pDomiLab, "m_pDomiLab", "Domicile", m_EdtDomicile, "m_EdtDomicile", 4);
    field(8, 0, m_pRemarkLab, "m_pRemarkLab", "Remark", m_EdtRemark, "m_EdtRemark", 4);
    auto *pictureBox = new QVBoxLayout;
    m_LabMatchedPic = picture("m_LabMatchedPic", 130, 120, false, m_RightWidget);
    m_BtnBroswer = button("m_BtnBroswer", "Broswer", m_RightWidget);
    pictureBox->addWidget(m_LabMatchedPic);
    pictureBox->addWidget(m_BtnBroswer);
    // Takes column 4 of rows 1 to 6. Domicile and remark, in rows 7 and 8, can therefore run
    // across column 4 below it; a wide field moved up into rows 1 to 6 would overlap the picture.
    form->addLayout(pictureBox, 1, 4, 6, 1);
    right->addLayout(form);
    row = new QHBoxLayout;
    m_AddImgLab = label("m_AddImgLab", "Additional Face Image", m_RightWidget);
    row->addWidget(m_AddImgLab);
    row->addStretch();
    right->addLayout(row);
    row = new QHBoxLayout;
    m_BtnAddImg = button("m_BtnAddImg", "add", m_RightWidget);
    m_BtnAddImg->setMinimumSize(120, 150);
    row->addWidget(m_BtnAddImg);
    scrollArea = new QScrollArea(m_RightWidget);
    scrollArea->setObjectName(QStringLiteral("scrollArea"));
    scrollArea->setMinimumHeight(152);
    scrollArea->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // Lets the scroll area size the contents, so the strip fills the visible part and scrolls once
    // its tiles need more room.
    scrollArea->setWidgetResizable(true);
    auto *contents = new QWidget(scrollArea);
    contents->setObjectName(QStringLiteral("scrollAreaWidgetContents"));
    contents->setMinimumHeight(150);
    auto *strip = new QHBoxLayout(contents);
    strip->setSpacing(0);
    strip->setContentsMargins(0, 0, 0, 0);
    m_WidgetImage = new KXComparePicWidget(contents);
    m_WidgetImage->setObjectName(QStringLiteral("m_WidgetImage"));
    m_WidgetImage->setMinimumHeight(150);
    strip->addWidget(m_WidgetImage);
    scrollArea->setWidget(contents);
    row->addWidget(scrollArea);
    right->addLayout(row);
    row = new QHBoxLayout;
    row->addStretch();
    m_BtnRemove = button("m_BtnRemove", "Remove", m_RightWidget);
    m_BtnOK = button("m_BtnOK", "OK", m_RightWidget);
    m_BtnModify = button("m_BtnModify", "Modify", m_RightWidget);
    m_BtnExitModify = button("m_BtnExitModify", "Exit", m_RightWidget);
    for (QPushButton *b : {m_BtnRemove, m_BtnOK, m_BtnModify, m_BtnExitModify})
        row->addWidget(b);
    right->addLayout(row);
    halves->addWidget(m_RightWidget);
}

void FaceItemInfo::Init()
{
    m_browsedPics.clear();
    m_newExtraPics.clear();
    m_selExtraPics.clear();
    // Null when the service is not registered or is of another type. CreatConnection() then leaves
    // out the service's signals, requests reach nobody and ownReply() is false for any tag.
    m_pFaceOperate =
        qobject_cast<FaceOperateObj *>(Model_ServiceLocator::getService(QStringLiteral("kx_faceOperateObj")));
    // Hidden until showRemoveButton() finds pictures to remove; modes other than 0 never show it
    // again.
    m_BtnRemove->hide();
    const struct
    {
        QWidget *widget;
        int text;
    } texts[] = {
        {m_pSnapInfoLab, 1026},   {m_pSnapDevLab, 1027},  {m_pSnapChLab, 1028}, {m_pSnapTimeLab, 1029},
        {m_AlarmPolicyLab, 1030}, {m_SimilarityLab, 796}, {m_BtnAddTo, 1031},   {m_BtnExitAdd, 1032},
        {m_LabTitleTip, 1033},    {m_Labgrp, 1034},       {m_pNameLab, 761},    {m_pSexLab, 1035},
        {m_pAgeLab, 1036},        {m_pCountryLab, 1037},  {m_pNationLab, 1038}, {m_pNativeLab, 1039},
        {m_pPhoneLab, 1040},      {m_pEmailLab, 907},     {m_pIDCodeLab, 1041}, {m_pOccuLab, 1042},
        {m_pDomiLab, 1043},       {m_pRemarkLab, 1044},   {m_BtnBroswer, 1045}, {m_AddImgLab, 1046},
        {m_BtnAddImg, kTextAdd},  {m_BtnRemove, 1047},    {m_BtnOK, 754},       {m_BtnModify, 140},
        {m_BtnExitModify, 1032}};
    // Labels and buttons share no base class with setText(), so each entry is cast to one or the
    // other. An entry of a third type would keep its old text without notice.
    for (const auto &t : texts) {
        if (auto *l = qobject_cast<QLabel *>(t.widget))
            l->setText(LoadStringFromID(t.text));
        else if (auto *b = qobject_cast<QPushButton *>(t.widget))
            b->setText(LoadStringFromID(t.text));
    }
    // The index of the entry is the value sent as "Sex" and read back from the device, so the
    // order of these two items must not change.
    m_ComSex->addItem(LoadStringFromID(1017));
    m_ComSex->addItem(LoadStringFromID(1018));
    m_ComSex->setCurrentIndex(0);
    if (m_nMode == 2)
        m_WidgetImage->setType(5);
}

void FaceItemInfo::CreatConnection()
{
    // These signals go to all open dialogs at once, for instance a view and the modify dialog
    // opened from it. The slots sort out their own replies with ownReply(); a new slot needs the
    // same check.
    if (m_pFaceOperate) {
        connect(m_pFaceOperate, &FaceOperateObj::sendGetFaceByIdReq, this, &FaceItemInfo::InitdetailsInfo);
        connect(m_pFaceOperate, &FaceOperateObj::DelExtraFaceFinish, this, &FaceItemInfo::DelExtraResp);
        connect(m_pFaceOperate, &FaceOperateObj::AddExtraFaceFinish, this, &FaceItemInfo::AddExtraResp);
        connect(m_pFaceOperate, &FaceOperateObj::FillExtraFace, this, &FaceItemInfo::FillExtraFaceResp);
        // Adding and modifying end in the same handler and differ only in the text shown on
        // failure.
        connect(m_pFaceOperate, &FaceOperateObj::addFaceResult, this,
                [this](int result) { onFaceResult(result, kTextAddFailed); });
        connect(m_pFaceOperate, &FaceOperateObj::modFaceResult, this,
                [this](int result) { onFaceResult(result, kTextModifyFailed); });
        connect(this, &FaceItemInfo::OperateReq, m_pFaceOperate, &FaceOperateObj::OnOperateRsp);
    }
    connect(m_BtnOK, &QPushButton::clicked, this, &FaceItemInfo::OnBtnOKClicked);
    connect(m_BtnModify, &QPushButton::clicked, this, &FaceItemInfo::OnBtnModifyClicked);
    connect(m_BtnExitModify, &QPushButton::clicked, this, &FaceItemInfo::OnBtnExitClicked);
    connect(m_BtnExitAdd, &QPushButton::clicked, this, &FaceItemInfo::OnBtnExitClicked);
    connect(m_BtnAddTo, &QPushButton::clicked, this, &FaceItemInfo::OnBtnAddToClicked);
    connect(m_BtnRemove, &QPushButton::clicked, this, &FaceItemInfo::OnBtnRemoveClicked);
    connect(m_BtnAddImg, &QPushButton::clicked, this, &FaceItemInfo::OnBtnAddImgClicked);
    connect(m_BtnBroswer, &QPushButton::clicked, this, &FaceItemInfo::OnBtnBrowserClicked);
}

// Looked up again at each call, so a click is judged by the rights held at that moment and not by
// those held when the buttons were shown. No rights object counts as no permission.
bool FaceItemInfo::mayChange() const
{
    KXUserRights *rights = Model_ServiceLocator::getCurUserRight();
    return rights && rights->isPermissionFaceOP();
}

// m_strReplyTag is one field of the shared service and not an argument of the signal, so it has to
// be compared at the start of a slot, before anything else can change it.
bool FaceItemInfo::ownReply(const QString &tag) const
{
    return m_pFaceOperate && m_pFaceOperate->m_strReplyTag == tag;
}

// data is a copy, so adding the tag leaves the caller's object alone. The tag goes out as "MsgId"
// and is what ownReply() later compares; passing another tag here means testing for that same tag
// in the reply slot.
void FaceItemInfo::send(const QString &type, QJsonObject data, const QString &tag)
{
    data.insert(QStringLiteral("MsgId"), tag);
    emit OperateReq(KXFaceMessage::envelope(type, data), m_pDevice);
}

void FaceItemInfo::InitModifyWidget()
{
    m_LeftWidget->hide();
    m_BtnModify->hide();
    m_BtnExitModify->setText(LoadStringFromID(kTextCancel));
    m_LabGroup->hide();
    m_LabTitleTip->hide();
    m_Labgrp->hide();
    // Without the right the dialog still opens and fills, but nothing is left that could send a
    // change.
    if (!mayChange()) {
        m_BtnOK->hide();
        m_BtnAddImg->hide();
        m_BtnBroswer->hide();
    }
    // The two requests use different tags: the details come back under the one-face tag to
    // InitdetailsInfo(), the additional pictures under the plain tag to FillExtraFaceResp().
    GetFaceInfoById(KXFaceMessage::intOf(*m_pRecord, "Id"));
    GetExtraFace();
}

// Prepares mode 1 without asking the device for anything: the only thing shown is the snapped
// picture from the record, which is also what OK sends unless the user browses for another.
void FaceItemInfo::InitAddToWidget(qint64 groupId)
{
    for (QWidget *w : {static_cast<QWidget *>(m_LeftWidget), static_cast<QWidget *>(m_LabGroup),
                       static_cast<QWidget *>(m_Labgrp), static_cast<QWidget *>(m_BtnAddImg),
                       static_cast<QWidget *>(m_AddImgLab), static_cast<QWidget *>(m_LabTitleTip),
                       static_cast<QWidget *>(scrollArea), static_cast<QWidget *>(m_BtnModify)})
        w->hide();
    if (!mayChange()) {
        m_BtnOK->hide();
        m_BtnBroswer->hide();
    }
    // The record takes the group only once the device has added the face.
    m_nAddGroup = groupId;
    m_LabMatchedPic->setPixmap(pixmapOf(m_pRecord->value(QStringLiteral("Image2"))));
}

// Fills the snapped side from the record alone; only a match also asks the device, for the stored
// face and its additional pictures.
void FaceItemInfo::InitShowInfoWidget(bool matched)
{
    // This view is read-only; changes are made in the separate dialog that the Modify button
    // opens.
    for (QWidget *w : {static_cast<QWidget *>(m_EdtName), static_cast<QWidget *>(m_EdtAge),
                       static_cast<QWidget *>(m_EdtNation), static_cast<QWidget *>(m_EdtPhoneNum),
                       static_cast<QWidget *>(m_EdtIdCode), static_cast<QWidget *>(m_EdtOccupation),
                       static_cast<QWidget *>(m_EdtDomicile), static_cast<QWidget *>(m_EdtRemark),
                       static_cast<QWidget *>(m_ComSex), static_cast<QWidget *>(m_EdtCountry),
                       static_cast<QWidget *>(m_EdtNativePlace), static_cast<QWidget *>(m_EdtEmail)})
        w->setEnabled(false);
    const QJsonObject &record = *m_pRecord;
    m_LabSnapDev->setText(record.value(QStringLiteral("DeviceName")).toString());
    // Channels count from 0 in the record and from 1 on screen: "Chn" 0 shows as CH1.
    m_LabSnapCh->setText(QStringLiteral("CH%1").arg(record.value(QStringLiteral("Chn")).toInt() + 1));
    // "StartTime" is in seconds since 1970 and is shown in UTC, without a shift to local time:
    // 86400 gives 1970-01-02 00:00:00.
    const auto seconds = quint32(record.value(QStringLiteral("StartTime")).toDouble());
    m_LabSnapTime->setText(QDateTime::fromSecsSinceEpoch(qint64(seconds), Qt::UTC)
                               .toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")));
    // Records shown in mode 3 keep their two pictures under other keys than the face records of
    // the other modes.
    const bool object = m_nMode == 3;
    m_LabSnapPic->setPixmap(
        pixmapOf(record.value(object ? QStringLiteral("ObjectImage") : QStringLiteral("Image2"))));
    m_LabBackPic->setPixmap(
        pixmapOf(record.value(object ? QStringLiteral("Background") : QStringLiteral("Image4"))));
    if (!mayChange()) {
        m_BtnAddTo->hide();
        m_BtnModify->hide();
    }
    // With no match only the snapped half remains, with its own Add To and Exit buttons. Returning
    // here also keeps the two requests below from going out for a face that has no stored entry.
    if (!matched) {
        m_RightWidget->hide();
        m_AlarmPolicyLab->hide();
        m_SimilarityLab->hide();
        return;
    }
    // A matched face is already stored, so Add To goes; the Exit button of the right half closes
    // the dialog instead of the left one.
    for (QWidget *w : {m_BtnAddTo, m_BtnExitAdd, m_BtnOK, m_BtnAddImg})
        w->hide();
    // Two decimals are always shown: 87.5 becomes 87.50%.
    m_LabSimilarity->setText(
        QStringLiteral("%1%").arg(record.value(QStringLiteral("Similarity")).toDouble(), 0, 'f', 2));
    // An unknown group, or no device, gives an empty object and so an empty group name.
    const QJsonObject group =
        m_pDevice ? m_pDevice->m_mapFaceGroups.value(KXFaceMessage::intOf(record, "GrpId")) : QJsonObject();
    m_LabGroup->setText(group.value(QStringLiteral("Name")).toString());
    const int policy = group.value(QStringLiteral("Policy")).toInt();
    // Policies 0 to 2 map to the texts 1021 to 1023, so 2 shows text 1023; a value outside that
    // range shows nothing. A missing "Policy" reads as 0.
    m_LabAlarmPolicy->setText(policy >= 0 && policy <= 2 ? LoadStringFromID(1021 + policy) : QString());
    GetExtraFace();
    GetFaceInfoById(KXFaceMessage::intOf(record, "Id"));
}

// Asks for one face with picture and feature. The tag joins the one-face prefix and the dialog's
// own tag, so the answer is told apart both from other dialogs' replies and from this dialog's
// other requests, which use the plain tag.
void FaceItemInfo::GetFaceInfoById(qint64 id)
{
    QJsonObject data{{QStringLiteral("FacesId"), QJsonArray{id}},
                     {QStringLiteral("SimpleInfo"), 0},
                     {QStringLiteral("WithImage"), 1},
                     {QStringLiteral("WithFeature"), 1}};
    send(QStringLiteral("AI_getAddedFacesById"), data,
         QLatin1String(KXFaceMessage::kTagOneFace) + QLatin1Char('#') + m_strTag);
}

// Fills the form from the reply to GetFaceInfoById(). The tag must be put together exactly as it
// is there, or the reply is ignored and the form stays empty.
void FaceItemInfo::InitdetailsInfo()
{
    if (!ownReply(QLatin1String(KXFaceMessage::kTagOneFace) + QLatin1Char('#') + m_strTag))
        return;
    // A reply without a face leaves the fields as they are.
    if (m_pFaceOperate->m_grpFacePics.isEmpty())
        return;
    // The request named a single ID, so the first entry is the face asked for.
    const QJsonObject face = m_pFaceOperate->m_grpFacePics.first();
    auto text = [&face](const char *key) { return face.value(QLatin1String(key)).toString(); };
    m_EdtName->setText(text("Name"));
    const QJsonValue age = face.value(QStringLiteral("Age"));
    // An age that is missing or no JSON number shows as 0.
    m_EdtAge->setText(QString::number(age.isDouble() ? qint64(age.toDouble()) : 0));
    m_EdtNation->setText(text("Nation"));
    m_EdtPhoneNum->setText(text("Phone"));
    m_EdtIdCode->setText(text("IdCode"));
    m_EdtOccupation->setText(text("Job"));
    m_EdtDomicile->setText(text("Domicile"));
    m_EdtRemark->setText(text("Remark"));
    m_ComSex->setCurrentIndex(face.value(QStringLiteral("Sex")).toInt());
    m_EdtCountry->setText(text("Country"));
    m_EdtNativePlace->setText(text("NativePlace"));
    m_EdtEmail->setText(text("Email"));
    m_LabMatchedPic->setPixmap(pixmapOf(face.value(QStringLiteral("Image1"))));
}

// Checks the input and sends the request, but does not close the dialog: that waits for the
// device's answer in onFaceResult(). Modes above 1 only display and stop at the first test.
void FaceItemInfo::OnBtnOKClicked()
{
    if (m_nMode > 1 || !mayChange())
        return;
    // The name is the only field that must be filled; the others go out as they stand, even when
    // empty.
    if (m_EdtName->text().isEmpty()) {
        message(kTextNoName);
        return;
    }
    const QJsonObject &record = *m_pRecord;
    QJsonObject face{{QStringLiteral("Name"), m_EdtName->text()},
                     {QStringLiteral("Age"), m_EdtAge->text()},
                     {QStringLiteral("Nation"), m_EdtNation->text()},
                     {QStringLiteral("Phone"), m_EdtPhoneNum->text()},
                     {QStringLiteral("Sex"), m_ComSex->currentIndex()},
                     {QStringLiteral("Country"), m_EdtCountry->text()},
                     {QStringLiteral("NativePlace"), m_EdtNativePlace->text()},
                     {QStringLiteral("IdCode"), m_EdtIdCode->text()},
                     {QStringLiteral("Job"), m_EdtOccupation->text()},
                     {QStringLiteral("Domicile"), m_EdtDomicile->text()},
                     {QStringLiteral("Remark"), m_EdtRemark->text()},
                     {QStringLiteral("Chn"), record.value(QStringLiteral("Chn"))},
                     {QStringLiteral("Id"), record.value(QStringLiteral("Id"))}};
    // When adding, the group comes from m_nAddGroup, since the record does not hold the chosen
    // group until the device has accepted the face.
    face.insert(QStringLiteral("GrpId"),
                m_nMode == 1 ? QJsonValue(m_nAddGroup) : record.value(QStringLiteral("GrpId")));
    // Feature and version are copied together or not at all, so a feature is not sent without the
    // version entry that goes with it.
    auto takePicture = [&face](const QJsonObject &from, const char *imageKey) {
        face.insert(QStringLiteral("Image1"), from.value(QLatin1String(imageKey)));
        if (from.contains(QStringLiteral("Feature"))) {
            face.insert(QStringLiteral("Feature"), from.value(QStringLiteral("Feature")));
            face.insert(QStringLiteral("FtVersion"), from.value(QStringLiteral("FtVersion")));
        }
    };
    // A browsed picture wins in both modes. Without one, adding sends the record's snapped
    // picture, while modifying sends no "Image1" at all, so the request carries only the text
    // fields, the sex and the IDs.
    if (!m_browsedPics.isEmpty())
        takePicture(m_browsedPics.first(), "Image1");
    else if (m_nMode == 1)
        takePicture(record, "Image2");
    send(m_nMode == 1 ? QStringLiteral("AI_addFaces") : QStringLiteral("AI_modifyFaces"),
         QJsonObject{{QStringLiteral("FaceInfo"), QJsonArray{face}}}, m_strTag);
}

// Handles the answer to OK. On a failure the dialog stays open with all entries kept, so the user
// can correct them and press OK again.
void FaceItemInfo::onFaceResult(int result, int failedText)
{
    if (!ownReply(m_strTag))
        return;
    if (result != 0) {
        message(failedText);
        return;
    }
    // Writes through the pointer into the caller's record, so the caller sees the new group once
    // the dialog has closed.
    if (m_nMode == 1)
        m_pRecord->insert(QStringLiteral("GrpId"), m_nAddGroup);
    emit doneRequest(ResultAccepted, nullptr);
}

// Runs a separate dialog in mode 0 on the same record and returns its result; only result 1, an
// accepted change, brings the success message.
int FaceItemInfo::runModify(DeviceIteminfo *device, QJsonObject *record)
{
    auto *dialog = new FaceItemInfo(0, device, record);
    dialog->InitModifyWidget();
    const int result = runFramed(dialog, LoadStringFromID(kTextModify));
    if (result == 1)
        message(kTextModified);
    return result;
}

// Runs two dialogs in turn: the group chooser, then the face form in mode 1. Leaving the chooser
// with a result other than 1 returns 0 before the form is made and before anything is sent.
int FaceItemInfo::runAddTo(DeviceIteminfo *device, QJsonObject *record)
{
    auto *chooser = new AddFaceToGrpWidget(device);
    Dialog_Base groupFrame(chooser, LoadStringFromID(kTextAdd), nullptr, true, 0);
    groupFrame.activateWindow();
    groupFrame.raise();
    if (groupFrame.exec() != 1)
        return 0;
    auto *dialog = new FaceItemInfo(1, device, record);
    // The chooser is asked after its dialog has ended, while groupFrame, which lives until this
    // function returns, still exists.
    dialog->InitAddToWidget(chooser->getGrpId());
    const int result = runFramed(dialog, QString());
    if (result == 1)
        message(kTextAdded);
    return result;
}

void FaceItemInfo::OnBtnModifyClicked()
{
    if (mayChange())
        runModify(m_pDevice, m_pRecord);
}

void FaceItemInfo::OnBtnAddToClicked()
{
    // The new dialog gets this dialog's own record, so a successful add changes its "GrpId" here
    // as well.
    if (mayChange())
        runAddTo(m_pDevice, m_pRecord);
}

// Serves both Exit buttons; nothing is sent, and edits not confirmed with OK are lost.
void FaceItemInfo::OnBtnExitClicked()
{
    emit doneRequest(ResultClosed, nullptr);
}

// ---- pictures ---------------------------------------------------------------------------------------

void FaceItemInfo::selPictrues(QList<QJsonObject> &pictures)
{
    // Chosen pictures are appended to the list, so callers clear it first; closing the option
    // dialog without a choice adds nothing. The choice is read while the frame around the option
    // dialog still exists.
    auto *option = new AddOptionDialog;
    Dialog_Base frame(option, LoadStringFromID(kTextOption), nullptr, true, 0);
    frame.activateWindow();
    frame.raise();
    if (frame.exec() != 1)
        return;
    if (option->m_nOption == 0)
        selPicFromLocal(pictures);
    else if (option->m_nOption == 1)
        selPicFromSnap(pictures, m_pDevice);
}

void FaceItemInfo::selPicFromLocal(QList<QJsonObject> &pictures)
{
    KXFileDialog chooser(this);
    chooser.fileMode = QFileDialog::ExistingFile;
    // Pictures copied from cameras and phones often carry upper-case suffixes.
    for (const char *suffix : {"jpg", "jpeg", "png", "JPG", "JPEG", "PNG"})
        chooser.nameFilter += QStringLiteral("*.%1 ").arg(QLatin1String(suffix));
    chooser.directory = QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
    chooser.showDialog();
    // A cancelled chooser ends without a message, unlike a wrong number of files.
    if (!chooser.dialog || chooser.dialog->result() != QDialog::Accepted)
        return;
    if (chooser.selectedFiles.isEmpty() || chooser.selectedFiles.size() > kMaxFiles) {
        message(kTextFileCount);
        return;
    }
    for (const QString &path : qAsConst(chooser.selectedFiles)) {
        QImage image(path);
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        // The picture is decoded and encoded again in the format its suffix names, so a file
        // ending in .PNG is saved as png.
        image.save(&buffer, QFileInfo(path).suffix().toLower().toLatin1().constData());
        // The -1 marks a picture that has no ID on the device yet; for an additional picture
        // AddExtraResp() puts in the ID the device gave.
        pictures << QJsonObject{{QStringLiteral("Id"), -1},
                                {QStringLiteral("Image1"), QString::fromLatin1(bytes.toBase64())}};
    }
}

void FaceItemInfo::selPicFromSnap(QList<QJsonObject> &pictures, DeviceIteminfo *device)
{
    // A static shared by the whole program, set before the chooser is made and put back to 0 at
    // the end. An early return between the two would leave it at 1 for later work.
    FaceOperateObj::s_EngineType = 1;
    auto *chooser = new SelDevFacePicDialog(device);
    Dialog_Base frame(chooser, LoadStringFromID(kTextChooser), nullptr, true, 0);
    frame.activateWindow();
    frame.raise();
    if (frame.exec() == 1) {
        QList<QJsonObject> chosen;
        bool snapped = true;
        chooser->getSelPic(chosen, snapped);
        // Snapped faces carry their picture as "FaceImage": sent as the picture the device expects.
        for (const QJsonObject &face : qAsConst(chosen)) {
            // Faces that were not snapped are passed on unchanged, with their own ID and keys.
            if (!snapped) {
                pictures << face;
                continue;
            }
            // Built anew, so only the picture and its feature are taken over and the other fields
            // of the snapped face stay behind.
            QJsonObject picture{{QStringLiteral("Id"), -1},
                                {QStringLiteral("Image1"), face.value(QStringLiteral("FaceImage"))}};
            if (face.contains(QStringLiteral("Feature"))) {
                picture.insert(QStringLiteral("Feature"), face.value(QStringLiteral("Feature")));
                picture.insert(QStringLiteral("FtVersion"), face.value(QStringLiteral("FtVersion")));
            }
            pictures << picture;
        }
    }
    FaceOperateObj::s_EngineType = 0;
}

void FaceItemInfo::OnBtnBrowserClicked()
{
    // Cleared first because selPictrues() appends and OK uses the first entry; an old picture
    // would otherwise win over the new one. Nothing is sent to the device until OK.
    m_browsedPics.clear();
    selPictrues(m_browsedPics);
    OnFillMatchedPic(m_browsedPics);
}

void FaceItemInfo::OnFillMatchedPic(const QList<QJsonObject> &pictures)
{
    // The label shows the picture OK sends: the first.
    if (!pictures.isEmpty())
        m_LabMatchedPic->setPixmap(pixmapOf(pictures.first().value(QStringLiteral("Image1"))));
}

// Asks for the pictures without their features, as they are only shown here. The record's "Id"
// names the face, and the answer arrives in FillExtraFaceResp().
void FaceItemInfo::GetExtraFace()
{
    send(QStringLiteral("AI_getExtraFaces"),
         QJsonObject{{QStringLiteral("FaceId"), KXFaceMessage::intOf(*m_pRecord, "Id")},
                     {QStringLiteral("WithImage"), 1},
                     {QStringLiteral("WithFeature"), 0}},
         m_strTag);
}

void FaceItemInfo::FillExtraFaceResp()
{
    if (!ownReply(m_strTag))
        return;
    // Takes a copy, so renaming the keys below does not touch the service's own list. It replaces
    // what the dialog held before.
    m_extraFaces = m_pFaceOperate->m_extraFaces;
    for (QJsonObject &face : m_extraFaces) {
        // The device sends "Image", while pictures chosen in this dialog use "Image1". Renaming
        // gives the strip and the later add and delete steps one key for both kinds.
        if (face.contains(QStringLiteral("Image"))) {
            face.insert(QStringLiteral("Image1"), face.value(QStringLiteral("Image")));
            face.remove(QStringLiteral("Image"));
        }
    }
    OnFillAdditionPic(m_extraFaces);
}

void FaceItemInfo::OnFillAdditionPic(const QList<QJsonObject> &pictures)
{
    // Hands over the full list and not just the change; the button is updated afterwards because
    // it depends on the tiles the strip now holds.
    m_WidgetImage->AddPicWidget(pictures);
    showRemoveButton();
}

void FaceItemInfo::showRemoveButton()
{
    // Other modes leave the button as Init() hid it.
    if (m_nMode == 0)
        m_BtnRemove->setVisible(mayChange() && !m_WidgetImage->tiles().isEmpty());
}

void FaceItemInfo::OnBtnAddImgClicked()
{
    if (!mayChange())
        return;
    // Holds the pictures sent until the answer comes: AddExtraResp() matches results to them by
    // position, so their order must stay that of the request.
    m_newExtraPics.clear();
    selPictrues(m_newExtraPics);
    QJsonArray pictures;
    for (const QJsonObject &picture : qAsConst(m_newExtraPics)) {
        // "FaceId" ties the picture to the stored face, and "Image1" goes back to the device's
        // name "Image", the reverse of the renaming in FillExtraFaceResp().
        QJsonObject extra{{QStringLiteral("Id"), -1},
                          {QStringLiteral("FaceId"), m_pRecord->value(QStringLiteral("Id"))},
                          {QStringLiteral("Image"), picture.value(QStringLiteral("Image1"))}};
        if (picture.contains(QStringLiteral("Feature"))) {
            extra.insert(QStringLiteral("Feature"), picture.value(QStringLiteral("Feature")));
            extra.insert(QStringLiteral("FtVersion"), picture.value(QStringLiteral("FtVersion")));
        }
        pictures << extra;
    }
    // Not sent through send(), because "Count" is put into the envelope itself and not into the
    // data; the tag therefore has to be added by hand.
    QJsonObject request = KXFaceMessage::envelope(
        QStringLiteral("AI_addExtraFaces"),
        QJsonObject{{QStringLiteral("MsgId"), m_strTag}, {QStringLiteral("ExtFaceInfo"), pictures}});
    request.insert(QStringLiteral("Count"), pictures.size());
    emit OperateReq(request, m_pDevice);
}

// Takes over the pictures the device accepted. If three were sent and "Result" is 0, 5, 0 with
// "Id" 41, 0, 42, the first and third join the list with the IDs 41 and 42 and the second is left
// out.
void FaceItemInfo::AddExtraResp(QJsonObject obj)
{
    if (!ownReply(m_strTag))
        return;
    const QJsonArray results = obj.value(QStringLiteral("Result")).toArray();
    const QJsonArray ids = obj.value(QStringLiteral("Id")).toArray();
    // Results are matched by position only, so a count that differs from the number sent means
    // none is taken over.
    if (KXFaceMessage::intOf(obj, "Count") == m_newExtraPics.size()) {
        for (int i = 0; i < m_newExtraPics.size(); ++i) {
            // A result that is missing or no number reads as -1 and counts as a failure.
            if (results.at(i).toInt(-1) != 0)
                continue;
            QJsonObject picture = m_newExtraPics.at(i);
            // The device's ID replaces the -1; without it the picture could not be named in a
            // later delete request.
            picture.insert(QStringLiteral("Id"), qint64(ids.at(i).toDouble()));
            m_extraFaces << picture;
        }
    }
    OnFillAdditionPic(m_extraFaces);
}

void FaceItemInfo::OnBtnRemoveClicked()
{
    if (!mayChange())
        return;
    // Remembers what is being deleted, since DelExtraResp() matches the results to this list by
    // position. The pictures stay in the strip until the device has answered.
    m_selExtraPics.clear();
    m_WidgetImage->getSelPic(m_selExtraPics, true);
    QJsonArray ids;
    for (const QJsonObject &picture : qAsConst(m_selExtraPics))
        ids << QJsonObject{{QStringLiteral("Id"), picture.value(QStringLiteral("Id"))}};
    // Here "Count" is part of the data, unlike in the add request.
    send(QStringLiteral("AI_deleteExtraFaces"),
         QJsonObject{{QStringLiteral("Count"), m_selExtraPics.size()}, {QStringLiteral("ExtFaceInfo"), ids}},
         m_strTag);
}

void FaceItemInfo::DelExtraResp(QJsonObject obj)
{
    if (!ownReply(m_strTag))
        return;
    // Only what the device deleted leaves: a refused picture stays in the list and the strip.
    const QJsonArray results = obj.value(QStringLiteral("Result")).toArray();
    // Deleting the IDs 7 and 9 with the results 0 and 1 removes 7, keeps 9 and shows the failure
    // text once, however many were refused. A missing result counts as refused.
    bool refused = false;
    for (int i = 0; i < m_selExtraPics.size(); ++i) {
        if (results.at(i).toInt(-1) != 0) {
            refused = true;
            continue;
        }
        const QJsonValue id = m_selExtraPics.at(i).value(QStringLiteral("Id"));
        // Runs from the end so that removeAt() does not shift entries still to be looked at.
        for (int k = m_extraFaces.size() - 1; k >= 0; --k) {
            if (m_extraFaces.at(k).value(QStringLiteral("Id")) == id)
                m_extraFaces.removeAt(k);
        }
    }
    // The answer has been used up; a further reply finds no selection and removes nothing.
    m_selExtraPics.clear();
    OnFillAdditionPic(m_extraFaces);
    if (refused)
        message(kTextDeleteFailed);
}
