#pragma once

#include <QFrame>
#include <QMap>
#include <QSharedPointer>

class KXCruisePlan;
class KXCruiseTaskWidget;
class KXFlowlayout;
class KXView;

/** The plan editor of the cruise plan page: the tasks (saved views) of one plan as tiles in a flow behind a
 *  leading add tile. Pressing the add tile adds a task, a double click or a tile's modify button edits
 *  one, its delete button deletes one; each change is stored at once and made on the plan's own view list,
 *  which the live view tours. GUI thread only. */
class KXCruisePlanWidget : public QFrame
{
    Q_OBJECT
public:
    /** The most tasks a plan gets here. */
    static constexpr int kMaxTasks = 15;

    explicit KXCruisePlanWidget(QWidget *parent = nullptr);
    ~KXCruisePlanWidget() override;

    KXCruiseTaskWidget *addTile() const { return m_pAddTile; }
    /** The task tiles in flow order. */
    QList<KXCruiseTaskWidget *> taskTiles() const;
    KXView *viewOf(KXCruiseTaskWidget *tile) const { return m_tiles.value(tile).data(); }
    KXCruisePlan *currentPlan() const { return m_pPlan; }

    /** Adds a task through the task dialog, as pressing the add tile does. */
    void addTask();
    /** Edits the task of tile through the task dialog, as a double click does. */
    void editTask(KXCruiseTaskWidget *tile);
    /** Deletes the task of tile after the operator confirms. */
    void deleteTask(KXCruiseTaskWidget *tile);

public slots:
    void OnSelPlanChanged(KXCruisePlan *plan);
    /** A tile's modify (true) or delete (false) request; the tile is the sender. */
    void ModifyOrDelRsp(bool bMod);
    void setAddBtnVisble(bool visible);

signals:
    /** A tile to delete once control is back in the event loop. */
    void removeTaskWidget(QWidget *tile);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    KXCruiseTaskWidget *addTaskTile(const QSharedPointer<KXView> &view);
    QStringList taskNames(const KXView *except) const;

    KXFlowlayout *m_pFlow = nullptr;
    KXCruiseTaskWidget *m_pAddTile = nullptr;
    QMap<KXCruiseTaskWidget *, QSharedPointer<KXView>> m_tiles;
    KXCruisePlan *m_pPlan = nullptr;
};
