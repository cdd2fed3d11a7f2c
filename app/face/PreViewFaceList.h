#pragma once

#include <QJsonObject>
#include <QList>
#include <QListWidget>
#include <QPoint>
#include <QPointer>
#include <QTimer>

#include <memory>
#include <optional>

#include "PreViewFaceListItem.h"

class FaceOperateObj;
class QAction;
class QMenu;

/** The strip of recent face alarms beside the live video: each record the face protocol service hands
 *  over (previewFaceAlarm) becomes a card at the top; at most 200 cards, the oldest dropped. A press
 *  anywhere pauses the service's feed for 3000 ms; a press on a card reads that card's face file back, and
 *  once the record is at hand its context menu offers, by the card's kind, to show it, to modify the
 *  matched library face or to add the snapshot to a library group (modify and add only with the face
 *  right). A right press opens the menu when the read-back record arrives. Thread: GUI thread. */
class PreViewFaceList : public QListWidget
{
    Q_OBJECT
public:
    static constexpr int kMaxCards = 200;
    static constexpr int kResumeMs = 3000;

    explicit PreViewFaceList(QWidget *parent = nullptr);
    ~PreViewFaceList() override;

    void init();
    /** Puts card at row 0, dropping the last row when the list is full. Ownership: takes card. */
    void addFaceItem(PreViewFaceListItem *card);
    /** The card of row, or null. */
    PreViewFaceListItem *cardAt(int row) const;
    /** The card of the last press that hit a card, or null. */
    PreViewFaceListItem *currentCard() const { return m_pCurItem; }
    /** The read-back record of the current card, or null while none is at hand. */
    const QJsonObject *currentRecord() const { return m_pCurObj ? &*m_pCurObj : nullptr; }
    QMenu *menu() const { return m_menu; }
    QAction *modifyAction() const { return m_modify; }
    QAction *addAction() const { return m_add; }
    QAction *showAction() const { return m_show; }
    bool resumePending() const { return m_resumeTimer.isActive(); }

public slots:
    /** Makes a card from a copy of *obj (borrowed until return). */
    void receiveFaceAlarm(QJsonObject *obj);
    /** The face file read of a press: the first record becomes the current card's record when it is that
     *  card's (same "UniquelyId"); an answer of an earlier press is dropped. */
    void diskReadFinishResp(QList<QJsonObject> records);
    void slotModifyInfo();
    void slotShowInfo();
    void slotAdd();

signals:
    /** Emitted on the face disk worker's thread. */
    void diskReadFinishReq(QList<QJsonObject> records);
    /** The operator took hold of the list: the feed pauses. */
    void mouseMoveinList();
    /** The operator let go: the feed resumes. */
    void mouseMoveoutList();

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    void customEvent(QEvent *event) override;

private:
    struct ReadGuard;

    void readBack(PreViewFaceListItem *card);
    void runMenu(const QPoint &globalPos);
    void forgetCurrent();

    QPointer<PreViewFaceListItem> m_pCurItem;
    std::optional<QJsonObject> m_pCurObj;
    /** Where a context menu was asked for before the current card's record arrived. */
    std::optional<QPoint> m_menuWanted;
    QMenu *m_menu = nullptr;
    QAction *m_modify = nullptr;
    QAction *m_add = nullptr;
    QAction *m_show = nullptr;
    QPointer<FaceOperateObj> m_pFaceOperate;
    QTimer m_resumeTimer;
    std::shared_ptr<ReadGuard> m_readGuard;
};
