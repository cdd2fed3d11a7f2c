/*
 * Reads, updates, inserts and deletes the rows of TChannelRight by handing bound SQL statements to
 * the database thread. Records are QObjects, so they are flattened into RightRow values before
 * leaving the calling thread, and a read builds new records only after its rows are back. New
 * channels take another path: InsertForAddChannels gives them to a registered job, while
 * InsertForAddChannel and writeNewChannelRows create rows for the accounts in TUser with SQL
 * alone. The eight flags keep one fixed order in the statements, RightRow and the record
 * conversions.
 */
#include "KXChannelRightTable.h"

#include <QSqlQuery>
#include <QVariant>

#include <algorithm>
#include <atomic>
#include <vector>

#include "settings/DataBaseWrap.h"
#include "KXChannelRight.h"
#include "settings/KXDebugLine.h"
#include "settings/KXSqlStatement.h"
#include "settings/KXUser.h"
#include "kxChannelData.h"
#include "settings/kxDataBase.h"

using kxusers::KXChannelRight;

namespace {

// getChannelRights reads by position: columns 0 and 1 are the key, 2 to 9 the flags in RightRow
// order.
const char kSelect[] = "SELECT UserID, GroupChannelID, LiveView, PTZControl, Capture, Record, Playback, "
                       "DownloadRecord, RemoteRecord, LocalPlayBack FROM TChannelRight WHERE UserID = ?";
// The flags are bound first and the two key values last, the reverse of kInsert.
const char kUpdate[] = "UPDATE TChannelRight SET LiveView = ?, PTZControl = ?, Capture = ?, Record = ?, "
                       "Playback = ?, DownloadRecord = ?, RemoteRecord = ?, LocalPlayBack = ? "
                       "WHERE UserID = ? AND GroupChannelID = ?";
const char kInsert[] =
    "INSERT INTO TChannelRight(UserID, GroupChannelID, LiveView, PTZControl, Capture, Record, "
    "Playback, DownloadRecord, RemoteRecord, LocalPlayBack) VALUES(?, ?, ?, ?, ?, ?, ?, ?, ?, ?)";
// One statement per new channel: every account gets its row, the flags 1 only for super users and the
// current account.
const char kInsertForChannel[] =
    "INSERT INTO TChannelRight(UserID, GroupChannelID, LiveView, PTZControl, Capture, Record, Playback, "
    "DownloadRecord, RemoteRecord, LocalPlayBack) "
    "SELECT ID, ?, f, f, f, f, f, f, f, f FROM (SELECT ID, (Type = 0 OR ID = ?) AS f FROM TUser ORDER BY ID)";

KXChannelRightTable::AddChannelsJob &job()
{
    // A local static is built on the first call, so registration works even during the start-up of
    // other static objects.
    static KXChannelRightTable::AddChannelsJob registered;
    return registered;
}

// Atomic because writeNewChannelRows may read it on the database thread while the GUI thread sets
// it.
std::atomic<qint64> g_currentAccount{0};

// A plain copy of a record: records made on the database thread would belong to it.
struct RightRow
{
    qint64 user = -1;
    qint64 channel = -1;
    bool flags[8] = {};
};

RightRow rowOf(const KXChannelRight &r)
{
    // The flag order here must equal the column order of the statements; a swap would store one
    // right under another's name.
    return {r.UserID,
            r.GroupChannelID,
            {r.LiveView, r.PTZControl, r.Capture, r.Record, r.Playback, r.DownloadRecord, r.RemoteRecord,
             r.LocalPlayBack}};
}

QVariantList flagValues(const RightRow &row)
{
    QVariantList values;
    for (bool flag : row.flags)
        values << (flag ? 1 : 0);
    return values;
}

std::vector<RightRow> rowsOf(const KXChannelRightMap &rights)
{
    std::vector<RightRow> rows;
    for (const KXChannelRight *right : rights) // ascending channel id
        if (right)
            rows.push_back(rowOf(*right));
    return rows;
}

// Runs the statements in one transaction on the database thread; a failed statement does not stop the others.
void queueInTransaction(std::vector<KXSqlStatement> statements)
{
    DataBaseWrap *wrap = DataBaseWrap::getDbWrap();
    if (!wrap)
        return;
    wrap->postSqlexec([statements = std::move(statements)] {
        kxDataBase db;
        // If no transaction could be started, the statements still run, each by itself, and there
        // is none to end.
        const bool began = db.beginTransaction();
        for (const KXSqlStatement &statement : statements)
            db.execSql(statement);
        if (began)
            db.endTransaction();
    });
}

} // namespace

void KXChannelRightTable::registerAddChannelsJob(AddChannelsJob added)
{
    job() = std::move(added);
}

bool KXChannelRightTable::hasAddChannelsJob()
{
    return bool(job());
}

void KXChannelRightTable::setCurrentAccountId(qint64 id)
{
    g_currentAccount = id;
}

qint64 KXChannelRightTable::currentAccountId()
{
    return g_currentAccount;
}

KXChannelRightMap KXChannelRightTable::getChannelRights(const KXUser *user)
{
    KXChannelRightMap rights;
    DataBaseWrap *wrap = DataBaseWrap::getDbWrap();
    if (!user || !wrap)
        return rights;
    std::vector<RightRow> rows;
    // The callback writes to the local rows by reference, which holds because sendSqlexec returns
    // after the database thread has run it.
    wrap->sendSqlexec({QString::fromLatin1(kSelect), {QVariant(user->m_nID)}},
                      [&rows](QSqlQuery *query, bool ok) {
                          if (!query || !ok)
                              return;
                          while (query->next()) {
                              RightRow row;
                              row.user = query->value(0).toLongLong();
                              row.channel = query->value(1).toLongLong();
                              for (int i = 0; i < 8; ++i)
                                  row.flags[i] = query->value(2 + i).toInt() != 0;
                              rows.push_back(row);
                          }
                      });
    for (const RightRow &row : rows) {
        // Created here, on the calling thread, so the records belong to it and not to the database
        // thread.
        auto *right = new KXChannelRight;
        right->UserID = row.user;
        right->GroupChannelID = row.channel;
        bool *flags[8] = {&right->LiveView,     &right->PTZControl,   &right->Capture,
                          &right->Record,       &right->Playback,     &right->DownloadRecord,
                          &right->RemoteRecord, &right->LocalPlayBack};
        for (int i = 0; i < 8; ++i)
            *flags[i] = row.flags[i];
        // A later row of the same channel replaces the earlier one.
        delete rights.value(quint64(row.channel), nullptr);
        // QMap::insert overwrites the stored pointer without freeing it, so the delete has to come
        // first.
        rights.insert(quint64(row.channel), right);
    }
    return rights;
}

void KXChannelRightTable::setChannelRights(const KXChannelRightMap &rights)
{
    std::vector<KXSqlStatement> statements;
    // rowsOf copies the values now, so the caller may change or delete the records while the
    // update is still queued.
    for (const RightRow &row : rowsOf(rights))
        statements.push_back(
            {QString::fromLatin1(kUpdate), flagValues(row) << QVariant(row.user) << QVariant(row.channel)});
    queueInTransaction(std::move(statements));
}

void KXChannelRightTable::deleteUserRights(qint64 userId)
{
    if (DataBaseWrap *wrap = DataBaseWrap::getDbWrap())
        wrap->sendSqlexec({QStringLiteral("DELETE FROM TChannelRight WHERE UserID = ?"), {QVariant(userId)}},
                          {});
}

void KXChannelRightTable::InsertChannelRights(const KXChannelRightMap &rights)
{
    std::vector<KXSqlStatement> statements;
    for (const RightRow &row : rowsOf(rights))
        statements.push_back({QString::fromLatin1(kInsert),
                              QVariantList{QVariant(row.user), QVariant(row.channel)} + flagValues(row)});
    queueInTransaction(std::move(statements));
}

void KXChannelRightTable::InsertForAddChannel(kxChannelData &channel, kxDataBase *db)
{
    if (db && channel.getID() != 0)
        writeNewChannelRows({channel.getID()}, db);
}

void KXChannelRightTable::InsertForAddChannels(QList<kxChannelData *> channels, kxDataBase *db)
{
    // A channel whose insert failed has no row: rights for id 0 would land on nothing, or on a later row.
    channels.erase(
        std::remove_if(channels.begin(), channels.end(),
                       [](const kxChannelData *channel) { return !channel || channel->getID() == 0; }),
        channels.end());
    if (channels.isEmpty() || !job())
        return;
    job()(channels, db);
}

void KXChannelRightTable::writeNewChannelRows(const QList<quint64> &channelIds, kxDataBase *db)
{
    // The account is read now, so a login change before a queued run does not alter who gets the
    // rights.
    const qint64 current = currentAccountId();
    std::vector<KXSqlStatement> statements;
    // With accounts 1 (Type 0), 2 and 3 and current account 3, each channel gets three rows with
    // flags 1, 0 and 1.
    for (quint64 id : channelIds)
        statements.push_back({QString::fromLatin1(kInsertForChannel), {kxSqlInt(id), QVariant(current)}});
    if (!db) {
        queueInTransaction(std::move(statements));
        return;
    }
    // The caller's transaction covers these inserts, so none is opened here; a failed channel is
    // logged and the next one still tried.
    for (const KXSqlStatement &statement : statements)
        if (!db->execSql(statement))
            KXDebugLine() << "channel rights of a new channel not written";
}
