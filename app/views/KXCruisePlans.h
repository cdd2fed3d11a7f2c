#pragma once

#include <QList>
#include <QObject>
#include <QString>

#include "KXCruisePlan.h"
#include "KXViews.h"

/** The cruise plan service: the ordered list of every plan, shared by the plan pages and the live view,
 *  which reads the list directly and follows planOPReq to keep its plan selector current. The registry
 *  creates it as the service "kx_cruisePlans" when the plan subsystem registers it, and the registration
 *  then loads the stored plans (load); without it there is no plan. Plans made for the list are children
 *  of the service. Thread: GUI thread. */
class KXCruisePlans : public QObject, public KXCruisePlanSource
{
    Q_OBJECT
public:
    explicit KXCruisePlans(QObject *parent = nullptr);
    ~KXCruisePlans() override;

    /** Lists the stored plans by ascending id, each with its views. With no stored plan (or a failed read)
     *  it stores and lists the default plan, named text 274 followed by "0"; when that fails there is no
     *  plan. */
    void load();

    /** The listed plan with that id (the last one when several have it), or null. */
    KXCruisePlan *planForID(qint64 id) const;

    /** Stores plan and, on success, lists it (taking it as a child) and emits planOPReq(id, name, 0).
     *  Returns false with nothing listed or emitted; the caller then keeps the plan. */
    bool addPlan(KXCruisePlan *plan);
    /** Stores the plan's current name; on success emits planOPReq(id, name, 1). Returns whether the row
     *  took the name. */
    bool modPlan(KXCruisePlan *plan);
    /** Queues the deletion of the plan's row, its views' cells and its views, emits planOPReq(id, "", 2)
     *  and takes the plan out of the list. The plan object lives on as a child of the service, so that
     *  pages still pointing at it stay safe; its views live on while a tour holds them. */
    void delPlan(qint64 id);

    QList<Entry> planEntries() const override;
    bool planViews(qint64 id, QList<QSharedPointer<KXView>> &views) const override;
    QMetaObject::Connection followChanges(QObject *context, Change changed) override;

    QList<KXCruisePlan *> m_listPlan; ///< stored plans by ascending id, then those added while running

signals:
    /** A plan was added (op 0, its name), renamed (op 1, the new name) or deleted (op 2, empty name). */
    void planOPReq(qint64 id, QString name, int op);
};
