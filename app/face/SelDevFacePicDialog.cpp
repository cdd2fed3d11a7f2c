/*
 * Lets the operator browse face pictures held by one device, page by page, and check some of them.
 * Selecting a source row or moving the day span emits OperateReq to the face service. The
 * service's signals then bring the page count and the pictures, which go to the tile widget. A
 * modal waiting dialog covers each request until the tile widget reports that it is done or the
 * timer runs out. Page number and source row are the shared state: later page requests derive
 * their offset from the one and their kind from the other.
 */
#include "SelDevFacePicDialog.h"
#include "FacePaging.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateTime>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QJsonArray>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

#include "FaceOperateObj.h"
#include "KXFaceMessage.h"
#include "KXSearchPicWidget.h"
#include "SelChannelWidget.h"
#include "devices/DeviceIteminfo.h"
#include "shell/Model_ServiceLocator.h"
#include "widgets/CXmlLanguage.h"
#include "widgets/KxDateTimeEdit.h"
#include "widgets/Model_MsgHelper.h"
#include "widgets/ResFun.h"
#include "widgets/SSToolButton.h"
#include "widgets/WaitingDialog.h"

namespace {
constexpr int kMaxPage = 666666666;
constexpr int kPopupHeight = 450;
// Groups whose "Policy" has this value are left out of the source list.
constexpr int kNoGroupPolicy = 2;
constexpr int kTextPageNumber = 195;
constexpr int kTextNoChannel = 626;
constexpr int kTextSnapped = 1003;
// Without an AM/PM marker Qt writes hh as a 24-hour value, so the end of a day goes out as
// 23:59:59.
const char *const kRequestTime = "yyyy-MM-dd hh:mm:ss";

// Drops the text silently when there is no message helper.
void message(int text)
{
    if (Model_MsgHelper *helper = Msg())
        *helper << LoadStringFromID(text);
}

SSToolButton *skinned(const char *name, const char *picture, QWidget *parent)
{
    auto *button = new SSToolButton(parent);
    button->setObjectName(QLatin1String(name));
    button->setBorderImage(ResFun::GetPngResUrlByName(QLatin1String(picture), true), 3, 16, 6, 0);
    button->setMinimumSize(24, 24);
    return button;
}
} // namespace

SelDevFacePicDialog::SelDevFacePicDialog(DeviceIteminfo *dev, QWidget *parent)
    : Widget_DialogBase(parent), m_pDev(dev)
{
    // May be null when the service is not registered or has another type. The connections and
    // requestPage check for that.
    m_pFaceOperate =
        qobject_cast<FaceOperateObj *>(Model_ServiceLocator::getService(QStringLiteral("kx_faceOperateObj")));
    // Must come first: the text table and the connections below use the widgets it creates.
    buildForm();

    // Init
    const struct
    {
        QWidget *widget;
        int text;
    } texts[] = {{m_pLabStartTime, 798}, {m_pLabEndTime, 799}, {m_pBtnSearch, 764},   {m_pChkAll, 795},
                 {m_pBtnOK, 754},        {m_pBtnCancel, 755},  {m_pBtnChannels, 921}, {m_pLabName, 486}};
    // Labels and buttons have no common setText, so each entry is cast to find which of the two it
    // is.
    for (const auto &t : texts) {
        if (auto *l = qobject_cast<QLabel *>(t.widget))
            l->setText(LoadStringFromID(t.text));
        else if (auto *b = qobject_cast<QAbstractButton *>(t.widget))
            b->setText(LoadStringFromID(t.text));
    }
    const QDate today = QDate::currentDate();
    m_pDateStart->setDateTime(QDateTime(today, QTime(0, 0, 0)));
    m_pDateEnd->setDateTime(QDateTime(today, QTime(23, 59, 59)));
    m_pEditPage->setValidator(new QIntValidator(1, kMaxPage, m_pEditPage));
    m_pTimer = new QTimer(this);
    m_pTimer->setSingleShot(true);
    m_pSelChannelWidget = new SelChannelWidget(this);
    // Checks every channel, so the first search of snapped faces covers all of them.
    m_pSelChannelWidget->initChsList(dev);
    // The item data holds the length in days, which moveSpan reads. The texts are for display
    // only.
    m_pComDay->addItem(QStringLiteral("1") + LoadStringFromID(999), 1);
    for (int days = 2; days <= 6; ++days)
        m_pComDay->addItem(QString::number(days) + LoadStringFromID(1000), days);
    m_pComDay->addItem(LoadStringFromID(1001), 7);
    m_pComDay->addItem(LoadStringFromID(1002), 30);

    // CreateConnect
    if (m_pFaceOperate) {
        connect(m_pFaceOperate, &FaceOperateObj::updatePageCountReqEx, this,
                &SelDevFacePicDialog::updatePageCountRsp);
        connect(m_pFaceOperate, &FaceOperateObj::updatePicForPageReqEx, this,
                &SelDevFacePicDialog::updatePicForPageRsp);
        connect(m_pFaceOperate, &FaceOperateObj::sendCompareByNameReq, this,
                &SelDevFacePicDialog::updateGrpFacePicForPageRsp);
        connect(this, &SelDevFacePicDialog::OperateReq, m_pFaceOperate, &FaceOperateObj::OnOperateRsp);
    }
    connect(m_pBtnSearch, &QPushButton::clicked, this, &SelDevFacePicDialog::OnSearchBtnClick);
    connect(m_pSearchPic, &KXSearchPicWidget::addPicFinish, this, &SelDevFacePicDialog::stopWaitForDialg);
    connect(m_pSearchPic, &KXSearchPicWidget::picSelReq, this, &SelDevFacePicDialog::setSelAllChkBoxStatus);
    // One slot serves all four buttons and tells them apart by sender(), so it works only when
    // called through a signal.
    for (SSToolButton *button : {m_pBtnFirst, m_pBtnLast, m_pBtnPrev, m_pBtnNext})
        connect(button, &SSToolButton::clicked, this, &SelDevFacePicDialog::OnPageBtnClick);
    connect(m_pBtnOK, &QPushButton::clicked, this, [this] { emit doneRequest(ResultAccepted, nullptr); });
    connect(m_pBtnCancel, &QPushButton::clicked, this, [this] { emit doneRequest(ResultClosed, nullptr); });
    // Uses clicked, which fires for the operator only. The setCheckState calls in this class
    // therefore never check or uncheck tiles.
    connect(m_pChkAll, &QCheckBox::clicked, m_pSearchPic, &KXSearchPicWidget::setAllPicChkStates);
    connect(m_pTimer, &QTimer::timeout, this, &SelDevFacePicDialog::stopWaitForDialg);
    connect(m_pBtnChannels, &QPushButton::clicked, this, [this] {
        // Places the popup directly under the button and as wide as it. The popup is a window of
        // its own, so it needs global coordinates.
        const QPoint at = m_pBtnChannels->mapToGlobal(QPoint(0, m_pBtnChannels->height()));
        m_pSelChannelWidget->setGeometry(at.x(), at.y(), m_pBtnChannels->width(), kPopupHeight);
        m_pSelChannelWidget->show();
    });
    connect(m_pListGrp, &QListWidget::currentRowChanged, this, &SelDevFacePicDialog::OnSearchBtnClick);
    connect(m_pBtnPrevDay, &SSToolButton::clicked, this, &SelDevFacePicDialog::OnPrevDayBtnClick);
    connect(m_pBtnNextDay, &SSToolButton::clicked, this, &SelDevFacePicDialog::OnNextDayBtnClick);
    connect(m_pEditName, &QLineEdit::textChanged, this, &SelDevFacePicDialog::OnNameEditTextChange);

    InitGrpList();
}

SelDevFacePicDialog::~SelDevFacePicDialog()
{
    // Sent while the connection to the service still exists. m_pDev is a guarded pointer, so a
    // device deleted in the meantime is passed as null.
    emit OperateReq(KXFaceMessage::envelope(QStringLiteral("AI_stopSearchSnapedFaces"),
                                            QJsonObject{{QStringLiteral("MsgId"), QStringLiteral("VMS")},
                                                        {QStringLiteral("Engine"), QJsonArray{1}}}),
                    m_pDev);
    // Ends a wait that is still running, because its modal loop would otherwise outlive this
    // dialog.
    stopWaitForDialg();
}

// Creates the widgets with placeholder texts, which the constructor replaces for most of them. The
// source list takes one fifth of the width and the picture side four fifths, through the stretch
// factors 1 and 4.
void SelDevFacePicDialog::buildForm()
{
    setObjectName(QStringLiteral("SelDevFacePicDialog"));
    setWindowTitle(QStringLiteral("Form"));
    setMinimumSize(1024, 728);
    resize(1024, 728);
    auto *outer = new QHBoxLayout(this);
    outer->setSpacing(4);
    outer->setContentsMargins(2, 2, 2, 2);
    auto *sources = new QVBoxLayout;
    sources->setSpacing(3);
    m_pListGrp = new QListWidget(this);
    m_pListGrp->setObjectName(QStringLiteral("m_pListGrp"));
    sources->addWidget(m_pListGrp);
    outer->addLayout(sources, 1);

    auto *right = new QVBoxLayout;
    m_pRightStack = new QStackedWidget(this);
    m_pRightStack->setObjectName(QStringLiteral("m_pRightStack"));
    auto *groupPage = new QWidget(m_pRightStack);
    groupPage->setObjectName(QStringLiteral("m_pGrpFacePage"));
    auto *groupRow = new QHBoxLayout(groupPage);
    groupRow->setSpacing(4);
    groupRow->setContentsMargins(20, 0, 0, 0);
    m_pLabName = new QLabel(QStringLiteral("Search"), groupPage);
    m_pLabName->setObjectName(QStringLiteral("m_pLabName"));
    m_pLabName->setMinimumWidth(80);
    m_pEditName = new QLineEdit(groupPage);
    m_pEditName->setObjectName(QStringLiteral("m_pEditName"));
    m_pEditName->setMinimumHeight(25);
    m_pEditName->setMaximumSize(200, 200);
    groupRow->addWidget(m_pLabName);
    groupRow->addWidget(m_pEditName);
    groupRow->addStretch();
    // The order of the pages matters: this one gets index 0 and the snapshot page index 1, the
    // numbers OnSearchBtnClick uses.
    m_pRightStack->addWidget(groupPage);

    auto *snapPage = new QWidget(m_pRightStack);
    snapPage->setObjectName(QStringLiteral("m_pCaptureFacePage"));
    auto *snapRow = new QHBoxLayout(snapPage);
    snapRow->setSpacing(4);
    snapRow->setContentsMargins(0, 0, 0, 0);
    m_pLabStartTime = new QLabel(QStringLiteral("Start Time"), snapPage);
    m_pLabStartTime->setObjectName(QStringLiteral("m_pLabStartTime"));
    m_pDateStart = new KxDateTimeEdit(snapPage);
    m_pDateStart->setObjectName(QStringLiteral("m_pDateStart"));
    m_pLabEndTime = new QLabel(QStringLiteral("End Time"), snapPage);
    m_pLabEndTime->setObjectName(QStringLiteral("m_pLabEndTime"));
    m_pDateEnd = new KxDateTimeEdit(snapPage);
    m_pDateEnd->setObjectName(QStringLiteral("m_pDateEnd"));
    for (KxDateTimeEdit *edit : {m_pDateStart, m_pDateEnd}) {
        edit->setMinimumSize(180, 20);
        edit->setCalendarPopup(true);
        edit->setDisplayFormat(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    }
    auto *spanRow = new QHBoxLayout;
    spanRow->setSpacing(2);
    m_pBtnPrevDay = skinned("m_pBtnPrevDay", "faceID/prev", snapPage);
    m_pComDay = new QComboBox(snapPage);
    m_pComDay->setObjectName(QStringLiteral("m_pComDay"));
    m_pComDay->setMinimumHeight(25);
    m_pBtnNextDay = skinned("m_pBtnNextDay", "faceID/next", snapPage);
    spanRow->addWidget(m_pBtnPrevDay);
    spanRow->addWidget(m_pComDay);
    spanRow->addWidget(m_pBtnNextDay);
    m_pBtnChannels = new QPushButton(QStringLiteral("Channels"), snapPage);
    m_pBtnChannels->setObjectName(QStringLiteral("m_pBtnChannels"));
    m_pBtnChannels->setMinimumSize(110, 28);
    m_pBtnSearch = new QPushButton(QStringLiteral("Search"), snapPage);
    m_pBtnSearch->setObjectName(QStringLiteral("m_pBtnSearch"));
    m_pBtnSearch->setMinimumHeight(28);
    m_pBtnSearch->hide();
    snapRow->addWidget(m_pLabStartTime);
    snapRow->addWidget(m_pDateStart);
    snapRow->addWidget(m_pLabEndTime);
    snapRow->addWidget(m_pDateEnd);
    snapRow->addLayout(spanRow);
    snapRow->addWidget(m_pBtnChannels);
    snapRow->addWidget(m_pBtnSearch);
    snapRow->addStretch();
    m_pRightStack->addWidget(snapPage);
    right->addWidget(m_pRightStack);

    auto *scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("scrollArea"));
    scroll->setWidgetResizable(true);
    m_pSearchPic = new KXSearchPicWidget(scroll);
    m_pSearchPic->setObjectName(QStringLiteral("m_pSearchPic"));
    scroll->setWidget(m_pSearchPic);
    right->addWidget(scroll, 1);

    auto *pages = new QHBoxLayout;
    m_pChkAll = new QCheckBox(QStringLiteral("Sel All"), this);
    m_pChkAll->setObjectName(QStringLiteral("m_pChkAll"));
    pages->addWidget(m_pChkAll);
    pages->addStretch();
    m_pBtnFirst = skinned("m_pBtnFirst", "faceID/first", this);
    m_pBtnPrev = skinned("m_pBtnPrev", "faceID/prev", this);
    m_pEditPage = new QLineEdit(this);
    m_pEditPage->setObjectName(QStringLiteral("m_pEditPage"));
    m_pEditPage->setMinimumHeight(23);
    m_pEditPage->setFixedWidth(100);
    m_pLabPage = new QLabel(QStringLiteral("/999999"), this);
    m_pLabPage->setObjectName(QStringLiteral("m_pLabPage"));
    m_pLabPage->setMinimumHeight(25);
    m_pBtnNext = skinned("m_pBtnNext", "faceID/next", this);
    m_pBtnLast = skinned("m_pBtnLast", "faceID/last", this);
    for (QWidget *w : {static_cast<QWidget *>(m_pBtnFirst), static_cast<QWidget *>(m_pBtnPrev),
                       static_cast<QWidget *>(m_pEditPage), static_cast<QWidget *>(m_pLabPage),
                       static_cast<QWidget *>(m_pBtnNext), static_cast<QWidget *>(m_pBtnLast)})
        pages->addWidget(w);
    pages->addStretch();
    right->addLayout(pages);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    m_pBtnOK = new QPushButton(QStringLiteral("OK"), this);
    m_pBtnOK->setObjectName(QStringLiteral("m_pBtnOK"));
    m_pBtnCancel = new QPushButton(QStringLiteral("Cancel"), this);
    m_pBtnCancel->setObjectName(QStringLiteral("m_pBtnCancel"));
    for (QPushButton *b : {m_pBtnOK, m_pBtnCancel}) {
        b->setMinimumSize(100, 30);
        buttons->addWidget(b);
    }
    right->addLayout(buttons);
    outer->addLayout(right, 4);
}

// Fills the source list with the device's face groups in order of their ids, then the row for
// snapped faces. Without a device only that last row appears.
void SelDevFacePicDialog::InitGrpList()
{
    // Keeps a change of the current row during filling from starting a search.
    m_pListGrp->blockSignals(true);
    auto addRow = [this](const QString &text, qint64 id) {
        // The list owns the item. The map uses its address as a key, so a row that is removed must
        // leave the map as well.
        auto *item = new QListWidgetItem(text, m_pListGrp);
        item->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled);
        item->setSizeHint(QSize(0, 30));
        m_grpItems.insert(item, id);
    };
    if (m_pDev) {
        for (auto it = m_pDev->m_mapFaceGroups.cbegin(); it != m_pDev->m_mapFaceGroups.cend(); ++it) {
            if (it.value().value(QStringLiteral("Policy")).toInt() != kNoGroupPolicy)
                addRow(it.value().value(QStringLiteral("Name")).toString(), it.key());
        }
    }
    // Has to stay the last row, since snappedSource recognises it by position. The id -1 marks it
    // for OnSearchBtnClick.
    addRow(LoadStringFromID(kTextSnapped), -1);
    m_pListGrp->blockSignals(false);
    // The first source is searched once the dialog's frame runs.
    QTimer::singleShot(0, this, [this] { m_pListGrp->setCurrentRow(0); });
}

bool SelDevFacePicDialog::snappedSource() const
{
    return m_pListGrp->currentRow() == m_pListGrp->count() - 1;
}

void SelDevFacePicDialog::OnSearchBtnClick()
{
    // Yields -1 for the snapped-faces row and also when no row is current, so both cases search
    // snapped faces.
    const qint64 group = m_grpItems.value(m_pListGrp->currentItem(), -1);
    if (group != -1) {
        m_pRightStack->setCurrentIndex(0);
        OnSearchGrpFaces(group);
    } else {
        m_pRightStack->setCurrentIndex(1);
        OnSearchSnappedFaces();
    }
}

// Asks the device for faces snapped between the two times on the checked channels. With no channel
// checked it shows a message and sends nothing, so the pictures on view stay.
void SelDevFacePicDialog::OnSearchSnappedFaces()
{
    // A static member, so the value applies to the whole service and not just to this dialog.
    FaceOperateObj::s_SearchType = 0;
    QList<int> channels;
    m_pSelChannelWidget->getChkChannels(channels);
    if (channels.isEmpty()) {
        message(kTextNoChannel);
        return;
    }
    QJsonArray chn;
    for (int ch : qAsConst(channels))
        chn << ch;
    emit OperateReq(
        KXFaceMessage::envelope(
            QStringLiteral("AI_searchSnapedFaces"),
            QJsonObject{
                {QStringLiteral("MsgId"), QStringLiteral("VMS")},
                {QStringLiteral("StartTime"), m_pDateStart->dateTime().toString(QLatin1String(kRequestTime))},
                {QStringLiteral("EndTime"), m_pDateEnd->dateTime().toString(QLatin1String(kRequestTime))},
                {QStringLiteral("Chn"), chn},
                {QStringLiteral("Similarity"), -1},
                {QStringLiteral("WithRecord"), 1},
                {QStringLiteral("Engine"), 1},
                {QStringLiteral("count"), 0}}),
        m_pDev);
    // Comes after the request because it blocks until the wait ends. The same order holds in
    // OnSearchGrpFaces and requestPage.
    waitForDialog(nullptr);
}

void SelDevFacePicDialog::OnSearchGrpFaces(qint64 group)
{
    emit OperateReq(
        KXFaceMessage::envelope(QStringLiteral("AI_searchAddedFaces"),
                                QJsonObject{{QStringLiteral("MsgId"), QStringLiteral("VMS")},
                                            {QStringLiteral("FaceInfo"),
                                             QJsonArray{QJsonObject{{QStringLiteral("GrpId"), group}}}}}),
        m_pDev);
    waitForDialog(nullptr);
}

// Turns the number of hits into pages, rounding up: 60 hits give (60 + 29) / 30 = 2 pages, 61 give
// 3, and 0 or a negative total gives 0. It also goes back to the first page, which is 0 in
// m_nCurPage but 1 in the edit field.
void SelDevFacePicDialog::updatePageCountRsp(int total)
{
    m_nPageCount = (qMax(total, 0) + kPageSize - 1) / kPageSize;
    m_pLabPage->setText(QStringLiteral("/%1").arg(m_nPageCount));
    m_nCurPage = 0;
    m_pEditPage->setText(QStringLiteral("1"));
}

void SelDevFacePicDialog::updatePicForPageRsp()
{
    // The new page replaces the tiles, so the count of checked ones starts again from zero.
    m_nSelCount = 0;
    m_pChkAll->setCheckState(Qt::Unchecked);
    m_pSearchPic->AddPicWidget(m_pFaceOperate->m_pagePicsEx);
}

void SelDevFacePicDialog::updateGrpFacePicForPageRsp()
{
    m_nSelCount = 0;
    m_pChkAll->setCheckState(Qt::Unchecked);
    m_pSearchPic->AddGrpFacePic(m_pFaceOperate->m_grpFacePics);
}

// Blocks in a nested event loop, in which replies, timers and even the destruction of this dialog
// can run. Each caller therefore makes it its last step and touches no member afterwards. A call
// during a running wait returns at once and does not restart the timer.
void SelDevFacePicDialog::waitForDialog(QWidget *parent)
{
    if (m_pWaitDlg)
        return;
    // Started before exec, so that a request without an answer ends after 15 seconds.
    m_pTimer->start(kWaitMs);
    m_pWaitDlg = new WaitingDialog(parent, 1);
    m_pWaitDlg->Start();
    m_pWaitDlg->exec();
}

void SelDevFacePicDialog::startWaitForDialg(QWidget *pParent)
{
    waitForDialog(pParent);
}

// Ends the wait when the pictures are in, when the timer fires or when this dialog is destroyed.
// Calls without a running wait do nothing.
void SelDevFacePicDialog::stopWaitForDialg()
{
    if (!m_pWaitDlg)
        return;
    m_pTimer->stop();
    WaitingDialog *dialog = m_pWaitDlg;
    // Cleared before the dialog is closed, so a nested call returns early and a new wait can
    // start.
    m_pWaitDlg = nullptr;
    // Detached so that a parent destroyed in the meantime does not delete the dialog while its
    // loop is still returning.
    dialog->setParent(nullptr);
    dialog->Stop();
    // Its modal loop ends here; the dialog goes once that loop has returned.
    dialog->done(0);
    dialog->deleteLater();
}

// Fetches the page in m_nCurPage from the service. The offset counts pictures, so page index 2
// starts at picture 60. Callers must set m_nCurPage first.
void SelDevFacePicDialog::requestPage()
{
    if (!m_pFaceOperate)
        return;
    if (snappedSource())
        m_pFaceOperate->getPicForPage(m_nCurPage * kPageSize);
    else
        m_pFaceOperate->getGrpFacePicForPage(m_nCurPage * kPageSize);
    waitForDialog(nullptr);
}

void SelDevFacePicDialog::OnPageBtnClick()
{
    // The buttons are passed in the order first, previous, next, last. A negative result means
    // there is no page to go to, and nothing is requested.
    const int page = kxface::pressedPage({m_pBtnFirst, m_pBtnPrev, m_pBtnNext, m_pBtnLast}, sender(),
                                         m_nCurPage, m_nPageCount);
    if (page < 0)
        return;
    m_nCurPage = page;
    m_pEditPage->setText(QString::number(m_nCurPage + 1));
    requestPage();
}

// Return, or Enter on the keypad, jumps to the typed page instead of reaching the base class. A
// line edit passes these keys on, so this also happens while the name field has the focus.
void SelDevFacePicDialog::keyPressEvent(QKeyEvent *event)
{
    if (event->key() != Qt::Key_Return && event->key() != Qt::Key_Enter) {
        Widget_DialogBase::keyPressEvent(event);
        return;
    }
    const int page = kxface::typedPage(m_pEditPage->text(), m_nPageCount);
    if (page < 0) {
        message(kTextPageNumber);
        return;
    }
    m_nCurPage = page;
    m_pEditPage->setText(QString::number(m_nCurPage + 1));
    // Accepted before the request, because requestPage may block in the waiting dialog.
    event->accept();
    requestPage();
}

// Follows single tiles being checked or unchecked. With 30 tiles, 29 checked show the partial
// state and 30 the full one. The test for zero comes first, so a page without tiles shows an empty
// box.
void SelDevFacePicDialog::setSelAllChkBoxStatus(int state)
{
    m_nSelCount += state == Qt::Checked ? 1 : -1;
    const int tiles = m_pSearchPic->tiles().size();
    m_pChkAll->setCheckState(m_nSelCount <= 0       ? Qt::Unchecked
                             : m_nSelCount >= tiles ? Qt::Checked
                                                    : Qt::PartiallyChecked);
}

// Moves the span by the chosen number of days and searches again. One end is moved and the other
// derived from it, so the result always covers exactly that many days, whatever the span was
// before.
void SelDevFacePicDialog::moveSpan(int direction)
{
    const int days = m_pComDay->currentData().toInt();
    if (direction < 0) {
        // With 7 days and a start on the 10th at 00:00:00, the new span runs from the 3rd at
        // 00:00:00 to the 9th at 23:59:59, ending one second before the old start.
        const QDateTime start = m_pDateStart->dateTime().addDays(-days);
        m_pDateStart->setDateTime(start);
        m_pDateEnd->setDateTime(start.addDays(days).addSecs(-1));
    } else {
        // With 7 days and an end on the 10th at 23:59:59, the new span runs from the 11th at
        // 00:00:00 to the 17th at 23:59:59.
        const QDateTime end = m_pDateEnd->dateTime().addDays(days);
        m_pDateEnd->setDateTime(end);
        m_pDateStart->setDateTime(end.addDays(-days).addSecs(1));
    }
    // Called directly, without looking at the source row, since the span buttons sit on the
    // snapshot page.
    OnSearchSnappedFaces();
}

void SelDevFacePicDialog::OnPrevDayBtnClick()
{
    moveSpan(-1);
}

void SelDevFacePicDialog::OnNextDayBtnClick()
{
    moveSpan(1);
}

void SelDevFacePicDialog::OnNameEditTextChange(QString text)
{
    m_pSearchPic->compareName(text);
}

void SelDevFacePicDialog::getSelPic(QList<QJsonObject> &pics, bool &fromSnapped) const
{
    // Taken from the row that is current now, so it has to be read together with the pictures,
    // before another source is selected.
    fromSnapped = snappedSource();
    m_pSearchPic->getSelPic(pics);
}
