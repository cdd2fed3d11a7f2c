/*
 * Turns operations on plans into SQL statements with bound values and hands them to DataBaseWrap.
 * Statements whose outcome matters go through sendSqlexec, with a callback that writes into the
 * caller's variables. Deletions go through postSqlexec and report nothing back. Without a
 * DataBaseWrap each call leaves its arguments as they were and does nothing else.
 */
#include "KXCruisePlanTable.h"

#include <QSqlQuery>
#include <QThread>
#include <QVariant>

#include "KXCruisePlan.h"
#include "settings/DataBaseWrap.h"

KXCruisePlanTable::KXCruisePlanTable(QObject *parent) : QObject(parent) {}

KXCruisePlanTable::~KXCruisePlanTable() = default;

bool KXCruisePlanTable::addCruisePlan(KXCruisePlan &plan)
{
    if (DataBaseWrap *wrap = DataBaseWrap::getDbWrap()) {
        // The callback holds plan by reference, which works because sendSqlexec waits for the
        // database thread; a posted statement could outlive the plan.
        wrap->sendSqlexec({QStringLiteral("INSERT INTO TCruisePlan(Name, bDefault) VALUES(?, ?)"),
                           {kxSqlText(plan.m_strName), QVariant(plan.m_bDefault ? 1 : 0)}},
                          [&plan](QSqlQuery *query, bool ok) {
                              if (query && ok)
                                  plan.m_nID = query->lastInsertId().toLongLong();
                          });
    }
    // The id itself is the success flag, so a plan has to come in without a positive id. A failed
    // insert then leaves it as it was and the result is false.
    return plan.m_nID > 0;
}

bool KXCruisePlanTable::modCruisePlan(KXCruisePlan &plan)
{
    // Starts as false, so the result also stands when there is no database to ask and the callback
    // does not run.
    bool result = false;
    if (DataBaseWrap *wrap = DataBaseWrap::getDbWrap()) {
        wrap->sendSqlexec({QStringLiteral("UPDATE TCruisePlan SET Name = ? WHERE ID = ?"),
                           {kxSqlText(plan.m_strName), QVariant(plan.m_nID)}},
                          [&result](QSqlQuery *query, bool ok) {
                              // A row that is gone is no rename either.
                              result = query && ok && query->numRowsAffected() > 0;
                          });
    }
    return result;
}

void KXCruisePlanTable::delCruisePlan(qint64 id)
{
    DataBaseWrap *wrap = DataBaseWrap::getDbWrap();
    if (!wrap)
        return;
    wrap->postSqlexec({QStringLiteral("DELETE FROM TCruisePlan WHERE ID = ?"), {QVariant(id)}});
}

// The cells are deleted by name before their views, so that none is left behind for a later view even in a
// database file whose foreign keys are off.
void KXCruisePlanTable::delPlanViewCells(qint64 planId)
{
    // The cells carry only a view id, so the plan's cells are found through the TView rows that
    // name the plan. Once those rows are gone this statement matches nothing.
    if (DataBaseWrap *wrap = DataBaseWrap::getDbWrap())
        wrap->postSqlexec({QStringLiteral("DELETE FROM TViewChannel WHERE ViewID IN "
                                          "(SELECT ID FROM TView WHERE CruisePlanID = ?)"),
                           {QVariant(planId)}});
}

void KXCruisePlanTable::delViewCells(qint64 viewId)
{
    if (DataBaseWrap *wrap = DataBaseWrap::getDbWrap())
        wrap->postSqlexec({QStringLiteral("DELETE FROM TViewChannel WHERE ViewID = ?"), {QVariant(viewId)}});
}

void KXCruisePlanTable::getCruisePlans(QList<KXCruisePlan *> &plans)
{
    DataBaseWrap *wrap = DataBaseWrap::getDbWrap();
    if (!wrap)
        return;
    // Taken here, before the statement is sent, because inside the callback the current thread is
    // the database thread.
    QThread *owner = QThread::currentThread();
    wrap->sendSqlexec({QStringLiteral("SELECT ID, Name, bDefault FROM TCruisePlan ORDER BY ID")},
                      [&plans, owner](QSqlQuery *query, bool ok) {
                          if (!query || !ok)
                              return;
                          while (query->next()) {
                              auto *plan = new KXCruisePlan;
                              plan->m_nID = query->value(0).toLongLong();
                              plan->m_strName = query->value(1).toString();
                              // A NULL flag converts to 0, so such a row counts as an ordinary
                              // plan.
                              plan->m_bDefault = query->value(2).toInt() != 0;
                              // The plan was created in the database thread and so belongs to it.
                              // Qt lets an object be pushed to another thread only from the one it
                              // lives in, so the hand-over must happen here and not in the caller.
                              plan->moveToThread(owner);
                              plans.append(plan);
                          }
                      });
}
