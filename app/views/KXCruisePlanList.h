#pragma once

#include <QListWidget>
#include <QMap>

class KXCruisePlan;
class KXCruisePlanListItem;
class KXCruisePlans;

/** The list of cruise plans on the cruise plan page: one row per plan of the plan service, which it adds,
 *  renames and deletes through the service. GUI thread only. */
class KXCruisePlanList : public QListWidget
{
    Q_OBJECT
public:
    /** Lists the plans of the registry's plan service (none without it). */
    explicit KXCruisePlanList(QWidget *parent = nullptr);
    ~KXCruisePlanList() override;

    KXCruisePlanListItem *addCruisePlanItemSub(const QString &name, bool bDefault);
    /** Asks for a name (refusing the other plans' names) and adds a plan; a failed insert says so. */
    void addCruisePlanItem();
    /** Checks or unchecks every row that has a check box. */
    void selAllPlan(bool checked);
    /** Deletes every plan whose row is checked. */
    void delSelItem();
    /** The plan of the current row, or null. */
    KXCruisePlan *getPlanForItem() const;
    /** The row of the list row number row, or null. */
    KXCruisePlanListItem *rowAt(int row) const;
    KXCruisePlan *planOf(KXCruisePlanListItem *row) const { return m_plans.value(row); }

public slots:
    /** Asks for a new name for row's plan (null: the sender's row). A name the table refuses is taken
     *  back in the row and the plan, and said. */
    void ModifyItemRsp(KXCruisePlanListItem *row);

signals:
    void switchCruisePlan(KXCruisePlan *plan);
    void StateChangeReq(int state);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QStringList planNames(const KXCruisePlan *except) const;

    KXCruisePlans *m_pService = nullptr;
    QMap<KXCruisePlanListItem *, KXCruisePlan *> m_plans;
};
