#pragma once

#include <QList>
#include <QObject>
#include <QString>

#include "KXCruisePlan.h"
#include "KXViews.h"

/** The cruise plan service: the ordered list of every plan, shared by the plan pages and the live view,
 *  which reads the list directly and follows planOPReq to keep its plan selector current. The registry
 *  creates it as the service "kx_cruisePlans" when the plan subsystem registers it; without it there is
 *  no plan. Plans made for the list are children of the service. Thread: GUI thread. */
class KXCruisePlans : public QObject, public KXCruisePlanList
{
    Q_OBJECT
public:
    explicit KXCruisePlans(QObject *parent = nullptr);
    ~KXCruisePlans() override;

    /** The listed plan with that id (the last one when several have it), or null. */
    KXCruisePlan *planForID(qint64 id) const;

    QList<Entry> planEntries() const override;
    bool planViews(qint64 id, QList<KXView *> &views) const override;
    QMetaObject::Connection followChanges(QObject *context, Change changed) override;

    QList<KXCruisePlan *> m_listPlan; ///< stored plans by ascending id, then those added while running

signals:
    /** A plan was added (op 0, its name), renamed (op 1, the new name) or deleted (op 2, empty name). */
    void planOPReq(qint64 id, QString name, int op);
};
