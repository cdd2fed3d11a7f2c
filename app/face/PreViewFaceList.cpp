/*
 * Shows face alarms as cards and lets the operator act on one. An alarm goes from the service's
 * signal through receiveFaceAlarm() to addFaceItem(). A press on a card makes it current and
 * starts readBack(); the disk worker's answer crosses to the GUI thread as a queued signal, and
 * diskReadFinishResp() stores it and opens a menu that was waiting for it. The current card, its
 * record and the waiting menu position belong together, so forgetCurrent() resets all three.
 * Pausing and resuming the feed are signals to the service, sent around presses, the menu and its
 * dialogs.
 */
#include "PreViewFaceList.h"

#include <QAction>
#include <QContextMenuEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QScrollBar>

#include <mutex>

#include "DiskThreadWrap.h"
#include "FaceItemInfo.h"
#include "FaceOperateObj.h"
#include "PreViewFaceListItem.h"
#include "devices/DeviceIteminfo.h"
#include "devices/KXUserRights.h"
#include "shell/Model_ServiceLocator.h"
#include "widgets/CXmlLanguage.h"
#include "widgets/Dialog_Base.h"

namespace {

constexpr int kTextAdd = 767;
constexpr int kTextModify = 1010;
constexpr int kTextShow = 1011;

bool mayChangeLibrary()
{
    // Without a rights object the answer is no, which hides the modify and add actions and stops
    // their slots.
    KXUserRights *rights = Model_ServiceLocator::getCurUserRight();
    return rights && rights->isPermissionFaceOP();
}

QString uniquelyIdOf(const QJsonObject &record)
{
    return record.value(QStringLiteral("UniquelyId")).toString();
}

} // namespace

/** Lets the face disk worker's callback reach the list only while it exists. */
struct PreViewFaceList::ReadGuard
{
    std::mutex lock;
    // Null once the list is destroyed; the worker's callback reads it under lock.
    PreViewFaceList *list = nullptr;
};

PreViewFaceList::PreViewFaceList(QWidget *parent)
    : QListWidget(parent), m_readGuard(std::make_shared<ReadGuard>())
{
    m_readGuard->list = this;
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setContentsMargins(8, 0, 8, 0);
    setSpacing(8);
    init();
}

PreViewFaceList::~PreViewFaceList()
{
    // Waits for a callback that is just emitting through the list; callbacks that come later find
    // null and do nothing.
    std::lock_guard<std::mutex> lock(m_readGuard->lock);
    m_readGuard->list = nullptr;
}

void PreViewFaceList::init()
{
    m_resumeTimer.setSingleShot(true);
    m_resumeTimer.setInterval(kResumeMs);
    m_menu = new QMenu(this);
    m_modify = m_menu->addAction(LoadStringFromID(kTextModify));
    m_add = m_menu->addAction(LoadStringFromID(kTextAdd));
    m_show = m_menu->addAction(LoadStringFromID(kTextShow));
    connect(m_modify, &QAction::triggered, this, &PreViewFaceList::slotModifyInfo);
    connect(m_show, &QAction::triggered, this, &PreViewFaceList::slotShowInfo);
    connect(m_add, &QAction::triggered, this, &PreViewFaceList::slotAdd);
    // The signal is emitted on the worker's thread while the guard's lock is held. Queuing moves
    // the slot to the GUI thread and out of that lock, so a menu or dialog opened from it does not
    // block the worker.
    connect(this, &PreViewFaceList::diskReadFinishReq, this, &PreViewFaceList::diskReadFinishResp,
            Qt::QueuedConnection);
    // The timeout is wired to the signal itself: 3000 ms after the last press the feed resumes,
    // unless the menu has stopped the timer.
    connect(&m_resumeTimer, &QTimer::timeout, this, &PreViewFaceList::mouseMoveoutList);
    m_pFaceOperate =
        qobject_cast<FaceOperateObj *>(Model_ServiceLocator::getService(QStringLiteral("kx_faceOperateObj")));
    if (FaceOperateObj *service = m_pFaceOperate) {
        connect(service, &FaceOperateObj::previewFaceAlarm, this, &PreViewFaceList::receiveFaceAlarm);
        connect(this, &PreViewFaceList::mouseMoveinList, service, &FaceOperateObj::PauseFaceTimer);
        connect(this, &PreViewFaceList::mouseMoveoutList, service, &FaceOperateObj::RestartFaceTimer);
    }
}

void PreViewFaceList::receiveFaceAlarm(QJsonObject *obj)
{
    if (obj)
        addFaceItem(new PreViewFaceListItem(obj));
}

void PreViewFaceList::addFaceItem(PreViewFaceListItem *card)
{
    if (!card)
        return;
    // Makes room before the insert: with 200 cards row 199 goes, and the new card brings the count
    // back to 200.
    while (count() >= kMaxCards) {
        QListWidgetItem *last = item(count() - 1);
        QWidget *lastCard = itemWidget(last);
        // Deleting the card would null only m_pCurItem; its record and a waiting menu have to go
        // too.
        if (lastCard && lastCard == m_pCurItem)
            forgetCurrent();
        removeItemWidget(last);
        // takeItem() hands the row over to the caller, so it must be deleted here.
        delete takeItem(count() - 1);
        delete lastCard;
    }
    auto *row = new QListWidgetItem;
    // The card has set its final size in its constructor, 200 high when matched and 152 otherwise,
    // and the row takes its height from that.
    row->setSizeHint(card->size());
    insertItem(0, row);
    setItemWidget(row, card);
}

PreViewFaceListItem *PreViewFaceList::cardAt(int row) const
{
    QListWidgetItem *at = item(row);
    return at ? qobject_cast<PreViewFaceListItem *>(itemWidget(at)) : nullptr;
}

void PreViewFaceList::forgetCurrent()
{
    m_pCurItem = nullptr;
    m_pCurObj.reset();
    m_menuWanted.reset();
}

void PreViewFaceList::mousePressEvent(QMouseEvent *event)
{
    emit mouseMoveinList();
    // Each press starts the 3000 ms anew, so repeated presses keep the feed paused.
    m_resumeTimer.start();
    QListWidget::mousePressEvent(event);
    QListWidgetItem *row = itemAt(event->pos());
    auto *card = row ? qobject_cast<PreViewFaceListItem *>(itemWidget(row)) : nullptr;
    if (!card)
        return;
    // The old record must go before the new read starts, or the menu could offer it for the newly
    // pressed card.
    forgetCurrent();
    m_pCurItem = card;
    readBack(card);
}

void PreViewFaceList::readBack(PreViewFaceListItem *card)
{
    if (!card->device() || !m_pFaceOperate)
        return;
    // The intake names the file from the device id, not from "UniquelyId": ask it where it wrote it.
    const QString path = m_pFaceOperate->faceFilePath(uniquelyIdOf(*card->getObj()));
    DiskThreadWrap *disk = path.isEmpty() ? nullptr : DiskThreadWrap::getDkWrap();
    if (!disk)
        return;
    // The callback owns a share of the guard, not of the list, so the lock is still there when the
    // answer comes after the list is gone.
    const std::shared_ptr<ReadGuard> guard = m_readGuard;
    disk->getData({path}, [guard](QList<QJsonObject> records) {
        std::lock_guard<std::mutex> lock(guard->lock);
        if (guard->list)
            emit guard->list->diskReadFinishReq(records);
    });
}

void PreViewFaceList::diskReadFinishResp(QList<QJsonObject> records)
{
    if (records.isEmpty() || !m_pCurItem)
        return;
    if (uniquelyIdOf(records.first()) != uniquelyIdOf(*m_pCurItem->getObj()))
        return;
    m_pCurObj = records.first();
    if (m_menuWanted) {
        // The position is copied and cleared first because runMenu() runs a nested event loop, in
        // which another press may ask for a menu of its own.
        const QPoint at = *m_menuWanted;
        m_menuWanted.reset();
        runMenu(at);
    }
}

// Moves are swallowed, so the base class starts no drag and extends no selection while a button is
// held.
void PreViewFaceList::mouseMoveEvent(QMouseEvent *) {}

void PreViewFaceList::customEvent(QEvent *) {}

void PreViewFaceList::contextMenuEvent(QContextMenuEvent *event)
{
    QListWidget::contextMenuEvent(event);
    if (!m_pCurItem)
        return;
    if (!m_pCurObj) {
        // The right press that brought this request has only just asked for the record: open the menu when
        // it arrives. A card without a device reads nothing, so it never opens one.
        if (m_pCurItem->device())
            m_menuWanted = event->globalPos();
        return;
    }
    runMenu(event->globalPos());
}

void PreViewFaceList::runMenu(const QPoint &globalPos)
{
    if (!m_pCurItem || !m_pCurObj || !m_pCurItem->device())
        return;
    // With the timer running, the feed would resume under the open menu and could drop the card it
    // belongs to. The resume is sent by hand once the menu closes.
    m_resumeTimer.stop();
    const int kind = m_pCurItem->matchType();
    const bool change = mayChangeLibrary();
    // A matched card offers modify, an unmatched one add, and an object card neither; show is
    // there for each of them.
    m_modify->setVisible(change && kind == PreViewFaceListItem::Matched);
    m_add->setVisible(change && kind == PreViewFaceListItem::Unmatched);
    m_show->setVisible(true);
    m_menu->exec(globalPos);
    emit mouseMoveoutList();
}

void PreViewFaceList::slotModifyInfo()
{
    // The slot runs inside the menu's exec(), before runMenu() gets to its own resume. Without
    // this line the feed would stay paused until the dialog closes.
    emit mouseMoveoutList();
    DeviceIteminfo *device = m_pCurItem ? m_pCurItem->device() : nullptr;
    if (!device || !m_pCurObj || !mayChangeLibrary())
        return;
    // The feed runs again while the dialog is open and may drop this card: the dialog works on a copy.
    QJsonObject record = *m_pCurObj;
    FaceItemInfo::runModify(device, &record);
}

void PreViewFaceList::slotAdd()
{
    emit mouseMoveoutList();
    DeviceIteminfo *device = m_pCurItem ? m_pCurItem->device() : nullptr;
    // The slot is public and can be called without the menu, so card, record and right are checked
    // here again.
    if (!device || !m_pCurObj || !mayChangeLibrary())
        return;
    QJsonObject record = *m_pCurObj;
    FaceItemInfo::runAddTo(device, &record);
}

void PreViewFaceList::slotShowInfo()
{
    emit mouseMoveoutList();
    DeviceIteminfo *device = m_pCurItem ? m_pCurItem->device() : nullptr;
    if (!device || !m_pCurObj)
        return;
    const int kind = m_pCurItem->matchType();
    QJsonObject record = *m_pCurObj;
    auto *content = new FaceItemInfo(kind == PreViewFaceListItem::Object ? 3 : 2, device, &record);
    content->InitShowInfoWidget(kind == PreViewFaceListItem::Matched);
    // frame is declared after record and so is destroyed first: the record outlives the dialog
    // that shows it.
    Dialog_Base frame(content, LoadStringFromID(kTextShow), nullptr, true, 0);
    frame.activateWindow();
    frame.raise();
    frame.exec();
}
