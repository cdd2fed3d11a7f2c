/*
 * Searches a device's snapped faces, or its humans and vehicles, and lets the operator page
 * through, play and compare the results. A search builds a JSON request, send() wraps it for the
 * shared FaceOperateObj, and waitForDialog blocks in a modal loop while the answers arrive as
 * signals. The count signal sets the pager, the page signal fills the result grid, and the grid's
 * addPicFinish ends the wait. Compare pictures go the same way into a grid of their own. The
 * current index of m_pStack decides which of the two result lists the paging, click and
 * full-screen code reads.
 */
#include "KXFaceID.h"

#include <QBuffer>
#include <QCheckBox>
#include <QDateTime>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QImage>
#include <QIntValidator>
#include <QJsonArray>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QStandardPaths>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

#include "AddOptionDialog.h"
#include "AlarmGrpWidget.h"
#include "FaceOperateObj.h"
#include "FacePaging.h"
#include "KXComparePicWidget.h"
#include "KXFaceImageWidget.h"
#include "KXFaceMessage.h"
#include "KXFacePlaybackWidget.h"
#include "KXSearchPicWidget.h"
#include "SelChannelWidget.h"
#include "SelDevFacePicDialog.h"
#include "devices/DeviceIteminfo.h"
#include "devices/kxChannelData.h"
#include "playback/Widget_Playback_Fisheye.h"
#include "widgets/CXmlLanguage.h"
#include "widgets/Dialog_Base.h"
#include "widgets/KXFacePicWidget.h"
#include "widgets/KXFileDialog.h"
#include "widgets/KxDateTimeEdit.h"
#include "widgets/Model_MsgHelper.h"
#include "widgets/ResFun.h"
#include "widgets/SSToolButton.h"
#include "widgets/WaitingDialog.h"

// Static, so it is shared by all instances; showFaceMode rewrites it, and it holds the mode shown
// last.
bool KXFaceID::s_bFaceSearch = true;

namespace {
// Longest wait for an answer, in milliseconds: one minute.
constexpr int kWaitMs = 60000;
constexpr int kPopupHeight = 450;
constexpr int kMaxPage = 666666666;
// The kText values are text numbers for LoadStringFromID.
constexpr int kTextPageNumber = 195;
constexpr int kTextStopPlayback = 625;
constexpr int kTextNoChannel = 626;
constexpr int kTextFullScreenTitle = 427;
constexpr int kTextWindowOpen = 1160;
constexpr int kTextAddOption = 628;
constexpr int kTextNoPicture = 630;
constexpr int kTextChooser = 631;
constexpr int kTextManualCompare = 998;
constexpr int kMaxLocalFiles = 30;
// Without an AM/PM mark Qt reads hh and HH alike as 00 to 23, so both formats give 24-hour times.
const char *const kRequestTime = "yyyy-MM-dd hh:mm:ss";
const char *const kShownTime = "yyyy-MM-dd HH:mm:ss";

void message(const QString &text)
{
    // Without a message helper the text is dropped.
    if (Model_MsgHelper *helper = Msg())
        *helper << text;
}

/** A record's time: seconds since 1970 (UTC), held as a UTC date-time. */
QDateTime recordTime(const QJsonObject &record, const char *key)
{
    // A missing or non-numeric value reads as 0 and gives 1970-01-01 00:00:00. The unsigned 32-bit
    // range carries times on into the year 2106.
    return QDateTime::fromSecsSinceEpoch(qint64(quint32(record.value(QLatin1String(key)).toDouble())),
                                         Qt::UTC);
}

// The record's "Background" picture, decoded from Base64; empty when the record has none, as with
// the empty record a failed lookup returns.
QByteArray backgroundOf(const QJsonObject &record)
{
    return QByteArray::fromBase64(record.value(QStringLiteral("Background")).toString().toLatin1());
}

QLabel *label(int text, QWidget *parent)
{
    auto *made = new QLabel(LoadStringFromID(text), parent);
    made->setMaximumWidth(150);
    return made;
}

QLineEdit *detailField(QWidget *parent)
{
    auto *made = new QLineEdit(parent);
    made->setReadOnly(true);
    made->setMaximumWidth(150);
    made->setMinimumHeight(23);
    return made;
}
} // namespace

// The service is looked up once, here. When none is registered, or it is another KXFace
// implementation, the pointer is null: the page is still built, but its signals stay unconnected
// and send() does nothing.
KXFaceID::KXFaceID(DeviceIteminfo *dev, QWidget *parent)
    : QFrame(parent), m_pFaceOperate(dynamic_cast<FaceOperateObj *>(KXFace::instance())), m_pDev(dev)
{
    setObjectName(QStringLiteral("KXFaceID"));
    buildForm();

    m_pEditSimilarity->setText(QStringLiteral("80"));
    // The search span starts as the whole of today, from 00:00:00 to 23:59:59.
    const QDate today = QDate::currentDate();
    m_pDateStart->setDateTime(QDateTime(today, QTime(0, 0, 0)));
    m_pDateEnd->setDateTime(QDateTime(today, QTime(23, 59, 59)));
    // The validator only filters typing. An empty field or a number past the last page can still
    // be there when Return is pressed, so typedPage checks again.
    m_pEditPage->setValidator(new QIntValidator(1, kMaxPage, m_pEditPage));
    m_pWaitTimer = new QTimer(this);
    m_pWaitTimer->setSingleShot(true);
    // setChecked emits no clicked signal, and the mode switch hangs on clicked, so showFaceMode is
    // called by hand.
    m_pRadFace->setChecked(true);
    showFaceMode(true);
    m_pAlarmGrpWidget = new AlarmGrpWidget(this);
    if (dev)
        m_pAlarmGrpWidget->updateAlarmGrpItem(dev->m_mapFaceGroups);
    m_pSelChannelWidget = new SelChannelWidget(this);
    m_pSelChannelWidget->initChsList(dev);
    m_pChkHuman->setChecked(true);
    m_pChkVehicle->setChecked(true);
    // Nothing is checked in the result grid yet. A check mark there enables the button, and the
    // end of every wait disables it again.
    m_pBtnMCompare->setEnabled(false);

    if (m_pFaceOperate) {
        connect(m_pFaceOperate, &FaceOperateObj::updatePageCountReq, this, &KXFaceID::updatePageCountRsp);
        connect(m_pFaceOperate, &FaceOperateObj::updatePicForPageReq, this, &KXFaceID::updatePicForPageRsp);
        connect(m_pFaceOperate, &FaceOperateObj::updateHVPicForPageReq, this,
                &KXFaceID::updateHVPicForPageRsp);
        connect(m_pFaceOperate, &FaceOperateObj::addComparePicFinish, this, &KXFaceID::OnAddComparePicFinish);
        connect(m_pFaceOperate, &FaceOperateObj::addComparePicFinishEx, this,
                &KXFaceID::OnAddComparePicFinishEx);
    }
    // The wait ends when the tiles are built, not when the answer arrives, so the operator gets
    // the page back with the results in place.
    connect(m_pSearchPic, &KXSearchPicWidget::addPicFinish, this, &KXFaceID::stopWaitForDialg);
    connect(m_pSearchPic, &KXSearchPicWidget::picClickReq, this, &KXFaceID::picClickRsp);
    connect(m_pSearchPic, &KXSearchPicWidget::quickCompareReq, this, &KXFaceID::QuickCompareRsp);
    connect(m_pSearchPic, &KXSearchPicWidget::picSelReq, this, [this] { m_pBtnMCompare->setEnabled(true); });
    connect(m_pComparePic, &KXComparePicWidget::addPicFinish, this, &KXFaceID::stopWaitForDialg);
    connect(m_pComparePic, &KXComparePicWidget::picSelReq, this, &KXFaceID::setSelAllChkBoxStatus);
    connect(m_pWaitTimer, &QTimer::timeout, this, &KXFaceID::stopWaitForDialg);
    connect(m_pBtnSearch, &QPushButton::clicked, this, &KXFaceID::OnSearchBtnClick);
    // The four buttons share one slot, which tells them apart by sender().
    for (SSToolButton *button : {m_pBtnFirst, m_pBtnPrev, m_pBtnNext, m_pBtnLast})
        connect(button, &SSToolButton::clicked, this, &KXFaceID::OnPageBtnClick);
    // Connected to clicked, which setCheckState does not emit: showCompareChecks can set the box
    // without starting another round of check marks.
    connect(m_pChkAll, &QCheckBox::clicked, this, [this](bool checked) {
        m_pComparePic->setAllPicChkStates(checked);
        // Without tiles no check mark changes; the box must still show the count.
        showCompareChecks();
    });
    connect(m_pBtnAdd, &QToolButton::clicked, this, &KXFaceID::OnAddBtnClick);
    connect(m_pBtnDel, &QToolButton::clicked, this, &KXFaceID::OnDelBtnClick);
    connect(m_pBtnMCompare, &QPushButton::clicked, this, &KXFaceID::OnMCompareBtnClick);
    connect(m_pBtnSearchHV, &QPushButton::clicked, this, &KXFaceID::OnHVSearchBtnClick);
    connect(m_pRadFace, &QRadioButton::clicked, this, [this] { showFaceMode(true); });
    connect(m_pRadHuman, &QRadioButton::clicked, this, [this] { showFaceMode(false); });
    connect(m_pBtnReturn, &QPushButton::clicked, this, &KXFaceID::goBackMainWidget);
    connect(m_pBtnAlarmGrp, &QPushButton::clicked, this,
            [this] { showPopup(m_pAlarmGrpWidget, m_pBtnAlarmGrp); });
    connect(m_pBtnChannels, &QPushButton::clicked, this,
            [this] { showPopup(m_pSelChannelWidget, m_pBtnChannels); });
    connect(m_pVideo, &KXFacePlaybackWidget::OnFullScreenReq, this, &KXFaceID::OnFullScreenRsp);
}

// Tells the device to stop searching, then closes a wait still open. The wait dialog has no
// parent, so it would not go with the page. Both steps need members and child widgets, which still
// exist in the destructor body.
KXFaceID::~KXFaceID()
{
    QJsonObject data;
    data.insert(QStringLiteral("MsgId"), QStringLiteral("VMS"));
    data.insert(QStringLiteral("Engine"), QJsonArray{0});
    send(QStringLiteral("AI_stopSearchSnapedFaces"), data);
    stopWaitForDialg();
}

// Creates and arranges the controls; the constructor sets start values and connections afterwards
// and relies on the pointers assigned here. The left column holds modes, search span, mode page
// and player, the right one the results and the pager, in a width ratio of 2 to 5.
void KXFaceID::buildForm()
{
    auto *columns = new QHBoxLayout(this);
    auto *left = new QVBoxLayout();
    columns->addLayout(left, 2);

    auto *modes = new QHBoxLayout();
    modes->setContentsMargins(0, 16, 0, 16);
    m_pRadFace = new QRadioButton(this);
    m_pRadFace->setObjectName(QStringLiteral("m_pRadFace"));
    m_pRadHuman = new QRadioButton(this);
    m_pRadHuman->setObjectName(QStringLiteral("m_pRadHuman"));
    m_pRadFace->setIcon(QIcon(ResFun::GetPngResUrlByName(QStringLiteral("faceID/face"), true)));
    m_pRadHuman->setIcon(QIcon(ResFun::GetPngResUrlByName(QStringLiteral("faceID/human"), true)));
    for (QRadioButton *radio : {m_pRadFace, m_pRadHuman}) {
        radio->setIconSize(QSize(32, 32));
        radio->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        modes->addWidget(radio);
    }
    modes->addStretch(1);
    left->addLayout(modes);

    auto *span = new QGridLayout();
    m_pLabStartTime = label(798, this);
    m_pLabEndTime = label(799, this);
    m_pDateStart = new KxDateTimeEdit(this);
    m_pDateStart->setObjectName(QStringLiteral("m_pDateStart"));
    m_pDateEnd = new KxDateTimeEdit(this);
    m_pDateEnd->setObjectName(QStringLiteral("m_pDateEnd"));
    for (KxDateTimeEdit *edit : {m_pDateStart, m_pDateEnd}) {
        edit->setMinimumSize(180, 20);
        edit->setDisplayFormat(QLatin1String(kShownTime));
    }
    m_pBtnAlarmGrp = new QPushButton(LoadStringFromID(797), this);
    m_pBtnAlarmGrp->setObjectName(QStringLiteral("m_pBtnAlarmGrp"));
    m_pBtnChannels = new QPushButton(LoadStringFromID(921), this);
    m_pBtnChannels->setObjectName(QStringLiteral("m_pBtnChannels"));
    m_pBtnAlarmGrp->setMinimumHeight(25);
    m_pBtnChannels->setMinimumHeight(25);
    span->addWidget(m_pLabStartTime, 0, 0);
    span->addWidget(m_pDateStart, 0, 1);
    span->addWidget(m_pBtnAlarmGrp, 0, 2);
    span->addWidget(m_pLabEndTime, 1, 0);
    span->addWidget(m_pDateEnd, 1, 1);
    span->addWidget(m_pBtnChannels, 1, 2);
    left->addLayout(span);

    m_pStack = new QStackedWidget(this);
    m_pStack->setObjectName(QStringLiteral("stackedWidget"));
    left->addWidget(m_pStack, 3);

    // Face mode: the compare pictures, the similarity and Search.
    m_pPageFace = new QWidget(m_pStack);
    m_pPageFace->setObjectName(QStringLiteral("m_pPageFace"));
    auto *face = new QVBoxLayout(m_pPageFace);
    m_pFrameComparePic = new QFrame(m_pPageFace);
    m_pFrameComparePic->setObjectName(QStringLiteral("m_pFrameComparePic"));
    auto *compareRow = new QHBoxLayout(m_pFrameComparePic);
    compareRow->setContentsMargins(0, 0, 0, 0);
    m_pChkAll = new QCheckBox(LoadStringFromID(795), m_pFrameComparePic);
    m_pChkAll->setObjectName(QStringLiteral("m_pChkAll"));
    compareRow->addWidget(m_pChkAll);
    // Adds a button to the compare row in the order of the calls. Both buttons get the same object
    // name, so a lookup by name cannot tell them apart.
    const auto compareButton = [this, compareRow](const char *picture) {
        auto *button = new QToolButton(m_pFrameComparePic);
        button->setObjectName(QStringLiteral("compareOPBtn"));
        button->setIcon(QIcon(ResFun::GetPngResUrlByName(QLatin1String(picture), true)));
        button->setIconSize(QSize(20, 20));
        compareRow->addWidget(button);
        return button;
    };
    m_pBtnAdd = compareButton("Equipmentmanagement/AddDevice");
    m_pBtnDel = compareButton("Equipmentmanagement/DeleteDevice");
    compareRow->addStretch(1);
    face->addWidget(m_pFrameComparePic);
    auto *compareScroll = new QScrollArea(m_pPageFace);
    compareScroll->setWidgetResizable(true);
    m_pComparePic = new KXComparePicWidget(compareScroll);
    m_pComparePic->setObjectName(QStringLiteral("m_pComparePic"));
    compareScroll->setWidget(m_pComparePic);
    face->addWidget(compareScroll, 1);
    auto *searchRow = new QHBoxLayout();
    m_pLabSimilarity = new QLabel(LoadStringFromID(796), m_pPageFace);
    m_pLabSimilarity->setObjectName(QStringLiteral("m_pLabSimilarity"));
    m_pEditSimilarity = new QLineEdit(m_pPageFace);
    m_pEditSimilarity->setObjectName(QStringLiteral("m_pEditSimilarity"));
    m_pEditSimilarity->setMinimumHeight(23);
    m_pBtnSearch = new QPushButton(LoadStringFromID(764), m_pPageFace);
    m_pBtnSearch->setObjectName(QStringLiteral("m_pBtnSearch"));
    m_pBtnSearch->setMinimumSize(100, 35);
    searchRow->addWidget(m_pLabSimilarity);
    searchRow->addWidget(m_pEditSimilarity);
    searchRow->addWidget(new QLabel(QStringLiteral("%"), m_pPageFace));
    searchRow->addStretch(1);
    searchRow->addWidget(m_pBtnSearch);
    face->addLayout(searchRow);
    // Added first, so it has index 0 in the stack. Paging, clicks and full screen test for that
    // index to mean face mode; a page inserted before it would turn their choice around.
    m_pStack->addWidget(m_pPageFace);

    // Human and vehicle mode: the types, Search and the clicked result's details.
    m_pPageHuman = new QWidget(m_pStack);
    m_pPageHuman->setObjectName(QStringLiteral("m_pPageHuman"));
    auto *human = new QVBoxLayout(m_pPageHuman);
    auto *types = new QHBoxLayout();
    types->setContentsMargins(0, 30, 0, 20);
    m_pChkHuman = new QCheckBox(QStringLiteral("Human"), m_pPageHuman);
    m_pChkHuman->setObjectName(QStringLiteral("m_pChkHuman"));
    m_pChkVehicle = new QCheckBox(QStringLiteral("Vehicle"), m_pPageHuman);
    m_pChkVehicle->setObjectName(QStringLiteral("m_pChkVehicle"));
    m_pBtnSearchHV = new QPushButton(QStringLiteral("Search"), m_pPageHuman);
    m_pBtnSearchHV->setObjectName(QStringLiteral("m_pBtnSearchHV"));
    m_pBtnSearchHV->setMinimumHeight(30);
    types->addWidget(m_pChkHuman);
    types->addWidget(m_pChkVehicle);
    types->addWidget(m_pBtnSearchHV);
    human->addLayout(types);
    auto *details = new QGroupBox(m_pPageHuman);
    details->setMinimumHeight(100);
    auto *detailRows = new QVBoxLayout(details);
    auto *heading = new QLabel(QStringLiteral("Snapped Information"), details);
    heading->setObjectName(QStringLiteral("m_pLabSnapInfo"));
    QFont bold = heading->font();
    bold.setPointSize(10);
    bold.setBold(true);
    heading->setFont(bold);
    detailRows->addWidget(heading);
    auto *sideBySide = new QHBoxLayout();
    auto *fields = new QGridLayout();
    m_pEditCh = detailField(details);
    m_pEditCh->setObjectName(QStringLiteral("m_pEditCh"));
    m_pEditStart = detailField(details);
    m_pEditStart->setObjectName(QStringLiteral("m_pEditStart"));
    m_pEditEnd = detailField(details);
    m_pEditEnd->setObjectName(QStringLiteral("m_pEditEnd"));
    m_pEditID = detailField(details);
    m_pEditID->setObjectName(QStringLiteral("m_pEditID"));
    m_pEditType = detailField(details);
    m_pEditType->setObjectName(QStringLiteral("m_pEditType"));
    // Text number and field of each detail row, from top to bottom. 798 and 799 are the texts that
    // also label the start and end of the search span.
    const std::pair<int, QLineEdit *> rows[] = {
        {808, m_pEditCh}, {798, m_pEditStart}, {799, m_pEditEnd}, {997, m_pEditID}, {492, m_pEditType}};
    int at = 0;
    for (const auto &row : rows) {
        fields->addWidget(label(row.first, details), at, 0);
        fields->addWidget(row.second, at, 1);
        ++at;
    }
    sideBySide->addLayout(fields);
    m_pHVPicWidget = new KXFacePicWidget(details);
    m_pHVPicWidget->setObjectName(QStringLiteral("m_pHVPicWidget"));
    sideBySide->addWidget(m_pHVPicWidget, 1);
    detailRows->addLayout(sideBySide);
    human->addWidget(details);
    human->addStretch(1);
    m_pStack->addWidget(m_pPageHuman);

    // One player serves both modes, so it stands outside the stack and stays visible when the mode
    // changes.
    m_pVideo = new KXFacePlaybackWidget(this);
    m_pVideo->setObjectName(QStringLiteral("m_pVideo"));
    left->addWidget(m_pVideo, 2);
    auto *back = new QHBoxLayout();
    m_pBtnReturn = new QPushButton(LoadStringFromID(801), this);
    m_pBtnReturn->setObjectName(QStringLiteral("m_pBtnReturn"));
    m_pBtnReturn->setMinimumSize(150, 25);
    back->addWidget(m_pBtnReturn);
    back->addStretch(1);
    left->addLayout(back);

    // Right column: the results and the page controls.
    auto *right = new QVBoxLayout();
    columns->addLayout(right, 5);
    auto *resultScroll = new QScrollArea(this);
    resultScroll->setWidgetResizable(true);
    m_pSearchPic = new KXSearchPicWidget(resultScroll);
    m_pSearchPic->setObjectName(QStringLiteral("m_pSearchPic"));
    resultScroll->setWidget(m_pSearchPic);
    right->addWidget(resultScroll, 1);
    auto *pages = new QHBoxLayout();
    m_pBtnMCompare = new QPushButton(LoadStringFromID(kTextManualCompare), this);
    m_pBtnMCompare->setObjectName(QStringLiteral("m_pBtnMCompare"));
    m_pBtnMCompare->setMinimumHeight(25);
    pages->addWidget(m_pBtnMCompare);
    pages->addStretch(1);
    // Each call appends its button to the row at once, so the page field and its label come
    // between Prev and Next only because they are added between those calls.
    const auto pageButton = [this, pages](const char *name, const char *picture) {
        auto *button = new SSToolButton(this);
        button->setObjectName(QLatin1String(name));
        button->setIcon(QIcon(ResFun::GetPngResUrlByName(QLatin1String(picture), true)));
        button->setIconSize(QSize(24, 24));
        button->setMinimumSize(24, 24);
        pages->addWidget(button);
        return button;
    };
    m_pBtnFirst = pageButton("m_pBtnFirst", "faceID/first");
    m_pBtnPrev = pageButton("m_pBtnPrev", "faceID/prev");
    m_pEditPage = new QLineEdit(this);
    m_pEditPage->setObjectName(QStringLiteral("m_pEditPage"));
    m_pEditPage->setFixedWidth(100);
    m_pEditPage->setMinimumHeight(23);
    pages->addWidget(m_pEditPage);
    // Placeholder until the first result count arrives and updatePageCountRsp writes the real
    // number of pages.
    m_pLabPage = new QLabel(QStringLiteral("/999999"), this);
    m_pLabPage->setObjectName(QStringLiteral("m_pLabPage"));
    m_pLabPage->setMinimumHeight(25);
    pages->addWidget(m_pLabPage);
    m_pBtnNext = pageButton("m_pBtnNext", "faceID/next");
    m_pBtnLast = pageButton("m_pBtnLast", "faceID/last");
    pages->addStretch(1);
    right->addLayout(pages);
}

// Switches the left page and hides what serves faces alone: the alarm group choice and the manual
// compare button. The results on the right and the pager are left as they are.
void KXFaceID::showFaceMode(bool face)
{
    m_pStack->setCurrentWidget(face ? m_pPageFace : m_pPageHuman);
    m_pBtnAlarmGrp->setVisible(face);
    m_pBtnMCompare->setVisible(face);
    s_bFaceSearch = face;
}

void KXFaceID::showPopup(QWidget *popup, QWidget *button)
{
    // The geometry is in screen coordinates, 2 pixels below the button, which fits a popup that is
    // a window of its own. Both popups take the width of the alarm group button.
    const QPoint at = button->mapToGlobal(QPoint(0, button->height() + 2));
    popup->setGeometry(at.x(), at.y(), m_pBtnAlarmGrp->width(), kPopupHeight);
    popup->show();
}

// Wraps data in the envelope with "msgType" and "data" and hands it over for this page's device.
// Without a service or a device it returns silently and callers are not told; a wait they open
// then lasts until its timer runs out.
void KXFaceID::send(const QString &type, const QJsonObject &data)
{
    if (!m_pFaceOperate || !m_pDev)
        return;
    QJsonObject message;
    message.insert(QStringLiteral("msgType"), type);
    message.insert(QStringLiteral("data"), data);
    m_pFaceOperate->OnOperateRsp(message, m_pDev);
}

// Searching for faces, paging and choosing a result would pull the recording from under the
// player, so they ask here first. True means that the operator has been told to stop playback and
// the caller must return.
bool KXFaceID::refusedWhilePlaying()
{
    if (!m_pVideo->m_bPlaying)
        return false;
    message(LoadStringFromID(kTextStopPlayback));
    return true;
}

// Fills channels with the checked ones. False means that none is checked and the operator has been
// told; no request may go out then.
bool KXFaceID::checkedChannels(QList<int> &channels)
{
    m_pSelChannelWidget->getChkChannels(channels);
    if (!channels.isEmpty())
        return true;
    message(LoadStringFromID(kTextNoChannel));
    return false;
}

void KXFaceID::OnSearchBtnClick()
{
    if (refusedWhilePlaying())
        return;
    QList<QJsonObject> pictures;
    // All compare pictures count here, checked or not: a single tile in the grid turns the search
    // into a compare search.
    m_pComparePic->getSelPic(pictures, false);
    if (pictures.isEmpty())
        OnSearchReq();
    else
        OnCompareReq(pictures);
}

void KXFaceID::OnSearchReq()
{
    searchFaces({}, false);
}

void KXFaceID::OnCompareReq(const QList<QJsonObject> &pictures)
{
    searchFaces(pictures, true);
}

// Common body of the plain and the compare search; pictures is read only when compare is set. The
// player is emptied first because its recording belongs to a result that is about to be replaced.
void KXFaceID::searchFaces(const QList<QJsonObject> &pictures, bool compare)
{
    m_pVideo->setPlaybackParam(nullptr, QDateTime(), QByteArray());
    // Both modes are static state of the service and must be set before the request goes out,
    // since the service handles the answers by them.
    FaceOperateObj::s_SearchType = compare ? 1 : 0;
    FaceOperateObj::s_EngineType = 0;
    QList<int> channels;
    if (!checkedChannels(channels))
        return;
    QList<qint64> groups;
    m_pAlarmGrpWidget->getCheckedItems(groups);
    QJsonArray groupArray;
    // JSON numbers are doubles, so a group id stays exact up to 2 to the power of 53.
    for (qint64 id : groups)
        groupArray.append(double(id));
    QJsonArray channelArray;
    for (int channel : channels)
        channelArray.append(channel);
    QJsonObject data;
    data.insert(QStringLiteral("MsgId"), QStringLiteral("VMS"));
    data.insert(QStringLiteral("StartTime"), m_pDateStart->dateTime().toString(QLatin1String(kRequestTime)));
    data.insert(QStringLiteral("EndTime"), m_pDateEnd->dateTime().toString(QLatin1String(kRequestTime)));
    data.insert(QStringLiteral("AlarmGroup"), groupArray);
    data.insert(QStringLiteral("Chn"), channelArray);
    data.insert(QStringLiteral("WithRecord"), 1);
    data.insert(QStringLiteral("Engine"), 0);
    if (compare) {
        // Text that is no whole number counts as 0: "80" sends 80, "8o" sends 0. A plain search
        // sends -1 instead, so the two cases stay distinct.
        bool ok = false;
        const int similarity = m_pEditSimilarity->text().toInt(&ok, 10);
        data.insert(QStringLiteral("Similarity"), ok ? similarity : 0);
        data.insert(QStringLiteral("count"), int(pictures.size()));
        QJsonArray faces;
        for (const QJsonObject &picture : pictures)
            faces.append(picture);
        data.insert(QStringLiteral("FaceInfo"), faces);
    } else {
        data.insert(QStringLiteral("Similarity"), -1);
        data.insert(QStringLiteral("count"), 0);
    }
    send(QStringLiteral("AI_searchSnapedFaces"), data);
    // Last step, because it blocks in the modal loop; the answers are handled inside this call.
    waitForDialog();
}

void KXFaceID::clearDetail()
{
    // The picture is a plain member of the widget, so it must be told to repaint after the change.
    m_pHVPicWidget->m_picData.clear();
    m_pHVPicWidget->update();
    for (QLineEdit *field : {m_pEditCh, m_pEditStart, m_pEditEnd, m_pEditID, m_pEditType})
        field->clear();
}

void KXFaceID::OnHVSearchBtnClick()
{
    clearDetail();
    FaceOperateObj::s_EngineType = 0;
    QList<int> channels;
    if (!checkedChannels(channels))
        return;
    // At least one type is needed, as the "Type" list would otherwise go out empty.
    if (!m_pChkHuman->isChecked() && !m_pChkVehicle->isChecked()) {
        message(QStringLiteral("Please choose the type"));
        return;
    }
    QJsonArray channelArray;
    for (int channel : channels)
        channelArray.append(channel);
    QJsonArray types;
    // 1 stands for human and 2 for vehicle, the same numbers by which picClickRsp names a result's
    // type.
    if (m_pChkHuman->isChecked())
        types.append(1);
    if (m_pChkVehicle->isChecked())
        types.append(2);
    QJsonObject data;
    data.insert(QStringLiteral("MsgId"), QStringLiteral("VMS"));
    data.insert(QStringLiteral("StartTime"), m_pDateStart->dateTime().toString(QLatin1String(kRequestTime)));
    data.insert(QStringLiteral("EndTime"), m_pDateEnd->dateTime().toString(QLatin1String(kRequestTime)));
    data.insert(QStringLiteral("Chn"), channelArray);
    data.insert(QStringLiteral("Engine"), 0);
    data.insert(QStringLiteral("Type"), types);
    send(QStringLiteral("AI_searchSnapedObjects"), data);
    waitForDialog();
}

void KXFaceID::updatePageCountRsp(int total)
{
    // A negative total counts as no results. The division rounds up: with 30 results to a page, 60
    // give 2 pages and 61 give 3. No results give "/0", while the page field still shows 1.
    const int count = std::max(total, 0);
    m_nPageCount = count / kPageSize + (count % kPageSize ? 1 : 0);
    m_pLabPage->setText(QStringLiteral("/") + QString::number(m_nPageCount));
    // The page index counts from 0 and the field from 1. A new count comes with a new search, so
    // both return to the first page.
    m_nCurPage = 0;
    m_pEditPage->setText(QStringLiteral("1"));
}

void KXFaceID::updatePicForPageRsp()
{
    // AddPicWidget replaces the tiles from the service's page list; its addPicFinish then closes
    // the wait.
    if (m_pFaceOperate)
        m_pSearchPic->AddPicWidget(m_pFaceOperate->m_pagePics);
}

void KXFaceID::updateHVPicForPageRsp()
{
    if (m_pFaceOperate)
        m_pSearchPic->AddHVPicWidget(m_pFaceOperate->m_HVPagePics);
}

void KXFaceID::OnPageBtnClick()
{
    if (refusedWhilePlaying())
        return;
    // sender() is valid only while a signal is calling this slot, so the method cannot be called
    // directly. On page 0 Prev gives -1 and nothing is sent; First and Last give a page even when
    // it is the current one, which is then fetched again.
    const int page = kxface::pressedPage({m_pBtnFirst, m_pBtnPrev, m_pBtnNext, m_pBtnLast}, sender(),
                                         m_nCurPage, m_nPageCount);
    if (page < 0)
        return;
    m_nCurPage = page;
    m_pEditPage->setText(QString::number(m_nCurPage + 1));
    requestPage();
}

void KXFaceID::keyPressEvent(QKeyEvent *event)
{
    // A line edit passes Return on to its parent, so the key arrives here from any of the page's
    // fields and always means the typed page number.
    if (event->key() != Qt::Key_Return && event->key() != Qt::Key_Enter) {
        QFrame::keyPressEvent(event);
        return;
    }
    if (refusedWhilePlaying())
        return;
    // Numbers past the end lead to the last page: 9 typed with 3 pages gives index 2. The field is
    // then rewritten to 3, so it shows where the operator really is.
    const int page = kxface::typedPage(m_pEditPage->text(), m_nPageCount);
    if (page < 0) {
        message(LoadStringFromID(kTextPageNumber));
        return;
    }
    m_nCurPage = page;
    m_pEditPage->setText(QString::number(m_nCurPage + 1));
    requestPage();
}

// Fetches the page m_nCurPage points to; callers set the index and the page field first. Player
// and details are cleared because they show a result of the page being left.
void KXFaceID::requestPage()
{
    m_pVideo->setPlaybackParam(nullptr, QDateTime(), QByteArray());
    clearDetail();
    if (!m_pFaceOperate)
        return;
    // Index of the first result: page index 2 with 30 to a page starts at 60. The product is
    // formed in 64 bits so that it cannot overflow before the cast.
    const int start = int(qint64(m_nCurPage) * kPageSize);
    // The mode on screen picks the list to page through.
    if (m_pStack->currentIndex() == 0)
        m_pFaceOperate->getPicForPage(start);
    else
        m_pFaceOperate->getHVPicForPage(start);
    waitForDialog();
}

// Shows the wait dialog and returns only after stopWaitForDialg has closed it. Answers and the
// timer run in the dialog's own event loop, so slots of this page are called before this method
// returns. A call while a dialog is open returns at once, so there is one at most.
void KXFaceID::waitForDialog()
{
    if (m_pWaitDlg)
        return;
    m_pWaitDlg = new WaitingDialog(nullptr, 1);
    m_pWaitDlg->Start();
    // Started before exec, which blocks. The timer ends the wait when no answer comes.
    m_pWaitTimer->start(kWaitMs);
    m_pWaitDlg->exec();
}

// Ends the wait from whichever side comes first: a filled grid, the timer or the destructor.
// Without a wait it does nothing, so a grid rebuilt outside a request can call it too.
void KXFaceID::stopWaitForDialg()
{
    if (!m_pWaitDlg)
        return;
    // A new set of tiles starts with nothing checked, so manual compare stays off until a tile is
    // checked.
    m_pBtnMCompare->setEnabled(false);
    m_pWaitTimer->stop();
    WaitingDialog *dialog = m_pWaitDlg;
    // The member is cleared before the dialog is closed, so a call arriving during the closing
    // finds no wait and a new one can be opened.
    m_pWaitDlg = nullptr;
    dialog->setParent(nullptr);
    dialog->Stop();
    // Its modal loop ends here; the dialog goes once that loop has returned.
    dialog->done(0);
    dialog->deleteLater();
}

void KXFaceID::picClickRsp(qint64 id)
{
    if (refusedWhilePlaying() || !m_pFaceOperate)
        return;
    // Kept for the full-screen window, which looks the record up again by this id.
    m_nCurPicID = id;
    if (m_pStack->currentIndex() == 0) {
        const QJsonObject result = m_pFaceOperate->getJsonObjForID(id);
        // A result whose channel is not found gives null here, the same value that empties the
        // player elsewhere.
        m_pVideo->setPlaybackParam(m_pFaceOperate->getChByPicID(id, 0), recordTime(result, "StartTime"),
                                   backgroundOf(result));
        return;
    }
    const QJsonObject result = m_pFaceOperate->getHVJsonObjForID(id);
    const QByteArray picture = backgroundOf(result);
    m_pHVPicWidget->m_picData = picture;
    m_pHVPicWidget->update();
    // Channels count from 0 in the record and from 1 on screen: "Chn" 0 shows as CH1.
    m_pEditCh->setText(QStringLiteral("CH") +
                       QString::number(result.value(QStringLiteral("Chn")).toInt() + 1));
    const QDateTime start = recordTime(result, "StartTime");
    m_pVideo->setPlaybackParam(m_pFaceOperate->getChByPicID(id, 1), start, picture);
    m_pEditStart->setText(start.toString(QLatin1String(kShownTime)));
    m_pEditEnd->setText(recordTime(result, "EndTime").toString(QLatin1String(kShownTime)));
    // Read as a double and cast to 64 bits, because toInt would turn a number beyond the int range
    // into 0.
    m_pEditID->setText(QString::number(qint64(result.value(QStringLiteral("SnapId")).toDouble())));
    // Every value other than 1 is shown as a vehicle.
    m_pEditType->setText(result.value(QStringLiteral("Type")).toInt() == 1 ? QStringLiteral("Human")
                                                                           : QStringLiteral("Vehicle"));
}

void KXFaceID::OnFullScreenRsp()
{
    // One full-screen window at a time. The count rises before exec blocks and falls on the
    // frame's close request, so a request that comes in between is refused with a message.
    if (m_nFullScreenCount > 0) {
        message(LoadStringFromID(kTextWindowOpen));
        return;
    }
    // A negative id means that no result has been clicked yet.
    if (!m_pFaceOperate || m_nCurPicID < 0)
        return;
    const bool face = m_pStack->currentIndex() == 0;
    const QJsonObject result =
        face ? m_pFaceOperate->getJsonObjForID(m_nCurPicID) : m_pFaceOperate->getHVJsonObjForID(m_nCurPicID);
    kxChannelData *channel = m_pFaceOperate->getChByPicID(m_nCurPicID, face ? 0 : 1);
    // The window plays one channel: without one it is not opened.
    if (!channel)
        return;
    auto *window = new Widget_Playback_Fisheye(nullptr, 1);
    window->setFixedSize(1027, 768);
    window->searchRecFile(channel, 0, recordTime(result, "StartTime"));
    ++m_nFullScreenCount;
    Dialog_Base frame(window, LoadStringFromID(kTextFullScreenTitle), nullptr, true, 0);
    connect(&frame, &Dialog_Base::sendCloseReq, this, [this] { --m_nFullScreenCount; });
    frame.show();
    frame.activateWindow();
    frame.raise();
    frame.exec();
}

// ---- compare pictures -----------------------------------------------------------------------------

void KXFaceID::OnAddBtnClick()
{
    auto *option = new AddOptionDialog;
    Dialog_Base frame(option, LoadStringFromID(kTextAddOption), nullptr, true, 0);
    frame.activateWindow();
    frame.raise();
    // Only the result 1 counts as confirmed. The option is read while the frame still exists.
    if (frame.exec() != 1)
        return;
    QList<QJsonObject> pictures;
    if (option->m_nOption == 0) {
        selPicByLocal(pictures);
        OnFillComparePicJson(pictures, m_pDev, QLatin1String(KXFaceMessage::kTagAddCompare));
    } else if (option->m_nOption == 1) {
        // The return value tells where the pictures came from. Snapped ones go to the device
        // first, which adds what a compare needs; library faces go straight into the compare list
        // without a request. A cancelled chooser returns true with an empty list, and
        // OnFillComparePicJson ignores that.
        if (selPicByDevCapture(pictures, m_pDev))
            OnFillComparePicJson(pictures, m_pDev, QLatin1String(KXFaceMessage::kTagAddCompare));
        else if (m_pFaceOperate)
            m_pFaceOperate->AddComparePicInfo(pictures);
    }
}

void KXFaceID::selPicByLocal(QList<QJsonObject> &pictures)
{
    KXFileDialog chooser;
    chooser.fileMode = QFileDialog::ExistingFile;
    // Pictures copied from cameras and phones often carry upper-case suffixes.
    for (const char *suffix : {"jpg", "jpeg", "png", "JPG", "JPEG", "PNG"})
        chooser.nameFilter += QStringLiteral("*.%1 ").arg(QLatin1String(suffix));
    chooser.directory = QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
    chooser.showDialog();
    // A cancelled dialog and a choice of more than 30 files end the same way: a message and no
    // picture taken.
    if (chooser.selectedFiles.isEmpty() || chooser.selectedFiles.size() > kMaxLocalFiles) {
        message(LoadStringFromID(kTextNoPicture));
        return;
    }
    for (const QString &path : qAsConst(chooser.selectedFiles)) {
        // A file that is no picture gives an empty picture: the device refuses it like any bad one.
        const QImage image(path);
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        // The picture is encoded anew in the format its suffix names, so PHOTO.JPG is written as
        // "jpg" whatever case the suffix has.
        image.save(&buffer, QFileInfo(path).suffix().toLower().toLatin1().constData());
        pictures << QJsonObject{{QStringLiteral("Id"), -1},
                                {QStringLiteral("GrpId"), 1},
                                {QStringLiteral("Image1"), QString::fromLatin1(bytes.toBase64())}};
    }
}

bool KXFaceID::selPicByDevCapture(QList<QJsonObject> &pictures, DeviceIteminfo *dev)
{
    // While the chooser is open, answers must go to it and not to this page. The mode is set back
    // to 0 on the single way out below, so an early return added in between would leave this page
    // without its results.
    FaceOperateObj::s_EngineType = 1;
    auto *chooser = new SelDevFacePicDialog(dev);
    Dialog_Base frame(chooser, LoadStringFromID(kTextChooser), nullptr, true, 0);
    frame.activateWindow();
    frame.raise();
    // Stays true when the chooser is cancelled; getSelPic sets it to false when library faces were
    // chosen.
    bool snapped = true;
    if (frame.exec() == 1) {
        QList<QJsonObject> chosen;
        chooser->getSelPic(chosen, snapped);
        for (const QJsonObject &face : qAsConst(chosen)) {
            QJsonObject picture;
            if (snapped) {
                // A snapped face is not in the library, so it gets id -1 and group 1, like a local
                // file. A library face keeps its own id and group.
                picture.insert(QStringLiteral("Id"), -1);
                picture.insert(QStringLiteral("GrpId"), 1);
                picture.insert(QStringLiteral("Image1"), face.value(QStringLiteral("FaceImage")));
            } else {
                picture.insert(QStringLiteral("Id"), face.value(QStringLiteral("Id")));
                picture.insert(QStringLiteral("GrpId"), face.value(QStringLiteral("GrpId")));
                picture.insert(QStringLiteral("Image1"), face.value(QStringLiteral("Image1")));
            }
            // A feature the record already has is passed along; the key is left out when there is
            // none.
            if (face.contains(QStringLiteral("Feature")))
                picture.insert(QStringLiteral("Feature"), face.value(QStringLiteral("Feature")));
            pictures << picture;
        }
    }
    FaceOperateObj::s_EngineType = 0;
    return snapped;
}

// Asks the device to prepare the pictures for comparing, with image and feature in the answer. The
// device argument is not used: the request goes to the page's own device. msgId tells the two
// callers apart, a plain addition and a manual compare.
void KXFaceID::OnFillComparePicJson(QList<QJsonObject> pictures, DeviceIteminfo *, QString msgId)
{
    // Without pictures there is no request and so no wait.
    if (pictures.isEmpty())
        return;
    QJsonArray faces;
    for (const QJsonObject &picture : qAsConst(pictures))
        faces.append(picture);
    QJsonObject data;
    data.insert(QStringLiteral("MsgId"), msgId);
    data.insert(QStringLiteral("Count"), int(pictures.size()));
    data.insert(QStringLiteral("WithImage"), 1);
    data.insert(QStringLiteral("WithFeature"), 1);
    data.insert(QStringLiteral("FaceInfo"), faces);
    send(QStringLiteral("AI_addCompareFaces"), data);
    waitForDialog();
}

// Rebuilds the tiles from the service's list, which is the master copy. The new tiles bring new
// check marks, so the select-all box is counted afresh.
void KXFaceID::refreshComparePics()
{
    if (m_pFaceOperate)
        m_pComparePic->AddPicWidget(m_pFaceOperate->m_comparePics);
    showCompareChecks();
}

void KXFaceID::OnAddComparePicFinish(int)
{
    refreshComparePics();
}

void KXFaceID::OnAddComparePicFinishEx()
{
    // The refresh must come first: its addPicFinish closes the wait of the add request. After
    // OnCompareReq has opened the next wait, the same signal would close that one too early.
    refreshComparePics();
    QList<QJsonObject> pictures;
    m_pComparePic->getSelPic(pictures, false);
    // Every picture refused: there is nothing to compare against.
    if (!pictures.isEmpty())
        OnCompareReq(pictures);
}

void KXFaceID::OnDelBtnClick()
{
    QList<QJsonObject> removed;
    m_pComparePic->delSelPic(removed);
    // The service's list must lose the same records, or the next refresh would bring the deleted
    // tiles back.
    if (m_pFaceOperate && !removed.isEmpty())
        m_pFaceOperate->delSelComparePic(removed);
    showCompareChecks();
}

void KXFaceID::setSelAllChkBoxStatus(int)
{
    showCompareChecks();
}

void KXFaceID::showCompareChecks()
{
    // Counted from the tiles, so that a mark set twice, a rebuilt grid or deleted tiles cannot skew it.
    QList<QJsonObject> checked;
    m_pComparePic->getSelPic(checked, true);
    m_nSelCompareCount = int(checked.size());
    const int all = int(m_pComparePic->tiles().size());
    // With 3 tiles, 1 or 2 checked give the partial mark, 3 the full one and 0 none. An empty grid
    // has 0 checked and shows the box unchecked. In Qt, setting the partial state also turns
    // tristate on, which is why the other branch turns it off again.
    if (m_nSelCompareCount > 0 && m_nSelCompareCount < all) {
        m_pChkAll->setCheckState(Qt::PartiallyChecked);
        return;
    }
    m_pChkAll->setCheckState(m_nSelCompareCount > 0 ? Qt::Checked : Qt::Unchecked);
    // Out of the partial state a click checks or clears all, never shows the partial mark itself.
    m_pChkAll->setTristate(false);
}

// Compares against one result at once, without adding it to the compare pictures or asking the
// device to prepare it. A result no longer on the current page gives an empty record and is
// ignored.
void KXFaceID::QuickCompareRsp(qint64 objID)
{
    if (!m_pFaceOperate)
        return;
    const QJsonObject result = m_pFaceOperate->getJsonObjForID(objID);
    if (result.isEmpty())
        return;
    QJsonObject picture;
    picture.insert(QStringLiteral("Id"), 0);
    picture.insert(QStringLiteral("Image1"), result.value(QStringLiteral("FaceImage")));
    if (result.contains(QStringLiteral("Feature")))
        picture.insert(QStringLiteral("Feature"), result.value(QStringLiteral("Feature")));
    OnCompareReq({picture});
}

void KXFaceID::OnMCompareBtnClick()
{
    QList<QJsonObject> checked;
    m_pSearchPic->getSelPic(checked);
    // The grid hands its checked records back in no set order: they go in the order they stand.
    QList<qint64> order;
    for (KXFaceImageWidget *tile : m_pSearchPic->tiles())
        order << tile->m_id;
    // Sorts by position on screen: tiles 7, 3, 9 with 9 and 7 handed back have the positions 2 and
    // 0, so 7 goes first. A record without a tile has position -1 and goes to the front.
    std::stable_sort(checked.begin(), checked.end(), [&order](const QJsonObject &a, const QJsonObject &b) {
        return order.indexOf(KXFaceMessage::intOf(a, "UUId")) <
               order.indexOf(KXFaceMessage::intOf(b, "UUId"));
    });
    QList<QJsonObject> pictures;
    for (const QJsonObject &result : qAsConst(checked)) {
        QJsonObject picture;
        picture.insert(QStringLiteral("Id"), -1);
        picture.insert(QStringLiteral("GrpId"), 1);
        picture.insert(QStringLiteral("Image1"), result.value(QStringLiteral("FaceImage")));
        if (result.contains(QStringLiteral("Feature")))
            picture.insert(QStringLiteral("Feature"), result.value(QStringLiteral("Feature")));
        pictures << picture;
    }
    // With nothing checked the call returns without a request. Otherwise the manual compare tag
    // marks the request, and OnAddComparePicFinishEx is the slot that goes on to the search once
    // the pictures are in.
    OnFillComparePicJson(pictures, m_pDev, QLatin1String(KXFaceMessage::kTagManualCompare));
}
