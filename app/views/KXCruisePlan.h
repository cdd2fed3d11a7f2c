#pragma once

#include <QList>
#include <QObject>
#include <QSharedPointer>
#include <QString>

class KXView;

/** A cruise plan: a named, ordered list of saved views that the live view tours one after the other,
 *  each for its own dwell time. The views are shared: a tour that took a plan's list keeps the views it
 *  shows alive after the plan editor has dropped one. Thread: GUI thread. */
class KXCruisePlan : public QObject
{
    Q_OBJECT
public:
    explicit KXCruisePlan(QObject *parent = nullptr);
    /** Copies all four fields; the copy has no parent and lists the same view objects. */
    KXCruisePlan(const KXCruisePlan &other);
    KXCruisePlan &operator=(const KXCruisePlan &other);
    ~KXCruisePlan() override;

    /** Appends the plan's stored views, by ascending view id, each with its cells. */
    void getViewsForID();

    bool m_bDefault = false; ///< the plan made on the first start; never offered for deletion
    qint64 m_nID = 0;        ///< TCruisePlan.ID; 0 until stored
    QString m_strName;
    QList<QSharedPointer<KXView>> m_listViews; ///< in tour order; views without Qt parent
};
