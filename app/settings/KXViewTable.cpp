/*
 * Stores saved views in two tables: the view rows in one, their channel cells in the other. Most
 * calls send one statement to the database thread and collect the outcome through a lambda that
 * writes to the caller's variables, which works because the call waits. A new view needs addView
 * before addViewChs, as the cells are written with the id that the first call assigns. modViewChs
 * instead runs a whole job there, to put two statements under one savepoint.
 */
#include "KXViewTable.h"

#include <QSqlQuery>
#include <QStringList>
#include <QThread>
#include <QVariant>

#include "DataBaseWrap.h"
#include "kxDataBase.h"

namespace {

const QString kSelectViews =
    QStringLiteral("SELECT ID, Name, ScreenIndex, CruisePlanID, Time FROM TView WHERE "
                   "CruisePlanID = ? ORDER BY ID");

// Builds one INSERT with a group of placeholders per cell: two cells give "(?, ?, ?, ?),(?, ?, ?,
// ?)" and eight values. The values must be appended in the column order ChID, VideoIndex,
// ViewChStream, ViewID. The view needs at least one cell, since VALUES without a group is not
// valid SQL; both callers check that.
KXSqlStatement insertCells(const KXView &view)
{
    KXSqlStatement statement(
        QStringLiteral("INSERT INTO TViewChannel (ChID,VideoIndex,ViewChStream,ViewID) VALUES"));
    QStringList rows;
    for (auto cell = view.m_mapChannels.constBegin(); cell != view.m_mapChannels.constEnd(); ++cell) {
        rows << QStringLiteral("(?, ?, ?, ?)");
        statement.values << kxSqlInt(cell.value().m_nChID) << QVariant(cell.key())
                         << kxSqlInt(cell.value().m_nStream) << QVariant(view.m_nID);
    }
    statement.sql += rows.join(QLatin1Char(','));
    return statement;
}

// Runs on the database thread, where the views are created, and so must itself move each one to
// the owner thread; afterwards that thread could not pull them over.
void readViews(QSqlQuery *query, QList<KXView *> &views, QThread *owner)
{
    while (query->next()) {
        auto *view = new KXView();
        view->m_nID = query->value(0).toLongLong();
        view->m_strName = query->value(1).toString();
        view->m_nScreenIndex = query->value(2).toInt();
        view->m_nCruisePlanID = query->value(3).toLongLong();
        view->m_nTime = query->value(4).toInt();
        view->moveToThread(owner);
        views.append(view);
    }
}

} // namespace

KXViewTable::KXViewTable(QObject *parent) : QObject(parent) {}

KXViewTable::~KXViewTable() = default;

bool KXViewTable::addView(KXView &view)
{
    if (DataBaseWrap *wrap = DataBaseWrap::getDbWrap()) {
        wrap->sendSqlexec(
            {QStringLiteral("INSERT INTO TView(Name,ScreenIndex, Time, CruisePlanID) VALUES(?,?,?,?)"),
             {kxSqlText(view.m_strName), view.m_nScreenIndex, view.m_nTime, QVariant(view.m_nCruisePlanID)}},
            [&view](QSqlQuery *query, bool ok) {
                // The id is taken inside the handler, while the query that did the INSERT is at
                // hand.
                if (query && ok)
                    view.m_nID = query->lastInsertId().toLongLong();
            });
    }
    return view.m_nID > 0;
}

bool KXViewTable::modView(const KXView &view)
{
    // Stays false when there is no database wrapper to send to.
    bool result = false;
    if (DataBaseWrap *wrap = DataBaseWrap::getDbWrap()) {
        wrap->sendSqlexec(
            {QStringLiteral(
                 "UPDATE TView SET Name = ?, ScreenIndex = ?, Time = ?, CruisePlanID = ? WHERE ID = ?"),
             {kxSqlText(view.m_strName), view.m_nScreenIndex, view.m_nTime, QVariant(view.m_nCruisePlanID),
              QVariant(view.m_nID)}},
            [&result](QSqlQuery *query, bool ok) { result = query && ok; });
    }
    return result;
}

// Returns before the queued DELETE has run, so true says nothing about whether the view existed.
bool KXViewTable::delView(long long viewId)
{
    if (DataBaseWrap *wrap = DataBaseWrap::getDbWrap())
        wrap->postSqlexec(
            KXSqlStatement(QStringLiteral("DELETE FROM TView WHERE ID = ?"), {QVariant(viewId)}));
    return true;
}

void KXViewTable::delViewEx(long long cruisePlanId)
{
    if (DataBaseWrap *wrap = DataBaseWrap::getDbWrap())
        wrap->postSqlexec(KXSqlStatement(QStringLiteral("DELETE FROM TView WHERE CruisePlanID = ?"),
                                         {QVariant(cruisePlanId)}));
}

QList<KXView *> KXViewTable::getViews()
{
    QList<KXView *> views;
    // -1 is the plan id a KXView starts with, so this selects the views that belong to no cruise
    // plan.
    getViewsEx(views, -1);
    return views;
}

// Appends without clearing, unlike getViewChs, so the lists of several plans can be gathered in
// one. On failure the list stays as it was.
void KXViewTable::getViewsEx(QList<KXView *> &views, long long cruisePlanId)
{
    DataBaseWrap *wrap = DataBaseWrap::getDbWrap();
    if (!wrap)
        return;
    // Taken on the calling side; within the lambda it would be the database thread.
    QThread *owner = QThread::currentThread();
    wrap->sendSqlexec({kSelectViews, {QVariant(cruisePlanId)}}, [&views, owner](QSqlQuery *query, bool ok) {
        if (query && ok)
            readViews(query, views, owner);
    });
}

bool KXViewTable::addViewChs(const KXView &view)
{
    if (view.m_mapChannels.isEmpty())
        return true;
    bool result = false;
    if (DataBaseWrap *wrap = DataBaseWrap::getDbWrap())
        wrap->sendSqlexec(insertCells(view), [&result](QSqlQuery *query, bool ok) { result = query && ok; });
    return result;
}

void KXViewTable::getViewChs(QMap<long long, ViewChInfo> &cells, long long viewId)
{
    cells.clear();
    DataBaseWrap *wrap = DataBaseWrap::getDbWrap();
    if (!wrap)
        return;
    wrap->sendSqlexec(
        {QStringLiteral(
             "SELECT ChID, VideoIndex, ViewChStream FROM TViewChannel WHERE ViewID = ? ORDER BY ID"),
         {QVariant(viewId)}},
        [&cells](QSqlQuery *query, bool ok) {
            if (!query || !ok)
                return;
            while (query->next()) {
                ViewChInfo cell;
                cell.m_nChID = query->value(0).toULongLong();
                cell.m_nStream = query->value(2).toULongLong();
                // Rows come in ID order and insert replaces an existing key, so of two rows for
                // cell 3 the one with the higher ID remains.
                cells.insert(query->value(1).toLongLong(), cell);
            }
        });
}

// Deletes the old cells and inserts the new ones as one job on the database thread, working
// directly on the registered database. The result stays false if there is no database or the
// savepoint cannot be opened.
bool KXViewTable::modViewChs(const KXView &view)
{
    DataBaseWrap *wrap = DataBaseWrap::getDbWrap();
    if (!wrap)
        return false;
    bool result = false;
    wrap->sendSqlexec([&view, &result](QSqlQuery *, bool) {
        kxDataBase *db = kxDataBase::registered();
        if (!db || !db->beginSavepoint("kxviewcells"))
            return;
        // A failed DELETE skips the INSERT. A view without cells counts as done after the DELETE,
        // which is how a layout is emptied.
        result = db->execSql(
                     {QStringLiteral("DELETE FROM TViewChannel WHERE ViewID = ?"), {QVariant(view.m_nID)}}) &&
                 (view.m_mapChannels.isEmpty() || db->execSql(insertCells(view)));
        // Reached on success and failure alike, so an opened savepoint is closed either way; the
        // result tells it which outcome to apply.
        db->endSavepoint("kxviewcells", result);
    });
    return result;
}
