#pragma once

#include <QPointer>
#include <QWidget>

#include "KXLocalRecordStrategy.h"

class KXAlarmConfigDelege;
class KxTreeView;
class QComboBox;
class QFrame;
class QListWidget;
class QListWidgetItem;
class QModelIndex;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QTableView;
class WaitingDialog;
class kxScheduleFrame;
class kxTreeModel;
class kxTreeModelProxy;
class localrecordscheduleModelMng;

/** The record strategy editor: the channel tree with a local-record tick per channel, the strategy list,
 *  and the shown strategy's switch interval, stream and week plan. Saving stores the strategy, then the
 *  channels' schedule rows, behind a waiting box until the database thread confirms the rows.
 *  Thread: GUI thread. */
class localrecordscheduleWidget : public QWidget
{
    Q_OBJECT
public:
    /** On the registry's strategy store and group tree. */
    explicit localrecordscheduleWidget(QWidget *parent = nullptr);
    /** On the given store and tree (either may be null: that part of the editor stays empty).
     *  Ownership: borrows both for the editor's life. */
    localrecordscheduleWidget(localrecordscheduleModelMng *store, kxTreeModel *tree,
                              QWidget *parent = nullptr);
    ~localrecordscheduleWidget() override;

    /** The shown strategy's id, 0 when none is shown. */
    quint64 shownStrategyId() const { return m_shownId; }
    /** The editor's copy of the shown strategy (the store's until saved). */
    const KXLocalRecordStrategy &shownStrategy() const { return m_shown; }
    bool hasShownStrategy() const { return m_hasShown; }

    QListWidget *strategyList() const { return m_list; }
    kxScheduleFrame *board() const { return m_board; }
    KxTreeView *treeView() const { return m_treeView; }
    QSpinBox *switchTime() const { return m_switchTime; }
    QComboBox *stream() const { return m_stream; }
    QPushButton *addButton() const { return m_add; }
    QPushButton *deleteButton() const { return m_delete; }
    QPushButton *clearButton() const { return m_clear; }
    QPushButton *saveButton() const { return m_save; }
    QTableView *statusTable() const { return m_statusTable; }

public slots:
    void itemClickRes(QListWidgetItem *item);
    void clickTreeItemRes(const QModelIndex &index);
    void addStrategy();
    void delStraTegy();
    /** Asks for a new name of the strategy of item and stores it. */
    void renameStrategy(QListWidgetItem *item);
    void SaveConcreteStrategy();
    void RecordNormal();
    void RecordAlarm();
    void ClearSchedule();
    void StopWaiting(int type, bool ok);

private:
    void buildForm();
    void startWaitForDialg(int x, int y);
    /** Shows the list's current item, or nothing when the list is empty. */
    void showCurrent();
    void spinBoxTip(int textId);

    localrecordscheduleModelMng *m_store = nullptr;
    kxTreeModel *m_tree = nullptr;

    KxTreeView *m_treeView = nullptr;
    kxTreeModelProxy *m_proxy = nullptr;
    KXAlarmConfigDelege *m_delegate = nullptr;
    QListWidget *m_list = nullptr;
    QPushButton *m_add = nullptr;
    QPushButton *m_delete = nullptr;
    QSpinBox *m_switchTime = nullptr;
    QComboBox *m_stream = nullptr;
    QRadioButton *m_radioNormal = nullptr;
    QRadioButton *m_radioAlarm = nullptr;
    kxScheduleFrame *m_board = nullptr;
    QPushButton *m_clear = nullptr;
    QPushButton *m_save = nullptr;
    QTableView *m_statusTable = nullptr;

    KXLocalRecordStrategy m_shown;
    bool m_hasShown = false;
    quint64 m_shownId = 0;
    QPointer<WaitingDialog> m_waiting;
    bool m_saveAnswered = true;
};
