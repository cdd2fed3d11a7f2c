/*
 * Reads and writes account rows by handing SQL statements to the database thread. The waiting
 * calls go through run, which clears the result members, sends the statement and returns once
 * OnUserTableOPResult has filled them on the other thread. The callers then take the results out
 * of those members, so one object serves one call at a time. Deletions bypass this path: they are
 * posted without a result handler.
 */
#include "KXUserTable.h"

#include <QDebug>
#include <QSqlQuery>
#include <QThread>
#include <QVariant>

#include "DataBaseWrap.h"
#include "KXDebugLine.h"
#include "KXPasswordHash.h"
#include "KXUser.h"

namespace {

// readRow fetches these columns by position, from 0 for ID to 17 for RememberedPwd. A column added
// or moved here must be renumbered there. The trailing space lets the callers append their where
// clause directly.
const QString kColumns = QStringLiteral(
    "select ID, Name, Password, Type,LoginTimes, LastLoginTime, DeviceOP, GroupOP, LogOP, EmapOP, "
    "LocalRecScheOP, AlarmConfig, GetReportOP,AutoLogin, RememberPwd, PwdLength, LastLoginPwd, RememberedPwd "
    "from TUser ");

int flag(bool on)
{
    return on ? 1 : 0;
}

// Gate of addUser and modifyUser, the two calls that write the Password column.
// modifyUserAutoLogin leaves that column alone and so does not ask.
bool passwordStorable(const KXUser &user)
{
    if (KXPasswordHash::isStoredForm(user.m_strPassword))
        return true;
    KXDebugLine() << "account not stored: its password is not a password hash";
    return false;
}

} // namespace

KXUserTable::KXUserTable(QObject *parent) : QObject(parent) {}

KXUserTable::~KXUserTable()
{
    // The accounts belong to whoever received them; only the lists go.
}

// Resets every result first, so a statement that fails or never runs leaves false, 0, null and
// empty lists rather than those of the previous call. The lists are cleared without deleting
// accounts, which is why takeUsers and takeOne hand them out right after the run. The handler may
// capture this because the call waits for it.
bool KXUserTable::run(const KXSqlStatement &statement, DBOperation operation)
{
    m_nLastInsertId = 0;
    m_bResult = false;
    m_users.clear();
    m_names.clear();
    m_pUser = nullptr;
    // Noted before sending: inside the handler the current thread is the database thread, and
    // readRow needs the one the accounts are to live on.
    m_pCallerThread = QThread::currentThread();
    DataBaseWrap *wrap = DataBaseWrap::getDbWrap();
    if (!wrap)
        return false;
    wrap->sendSqlexec(statement, [this, operation](QSqlQuery *query, bool ok) {
        OnUserTableOPResult(query, ok, operation);
    });
    return m_bResult;
}

// Sorts the outcome into the result members by operation. A list query without rows is still a
// success with an empty list, whereas a one-row query without a row leaves m_bResult false and
// m_pUser null.
void KXUserTable::OnUserTableOPResult(QSqlQuery *query, bool success, DBOperation operation)
{
    switch (operation) {
    case DB_ADD:
        m_bResult = success;
        m_nLastInsertId = success && query ? query->lastInsertId().toLongLong() : 0;
        break;
    case DB_MODIFY:
        m_bResult = success;
        break;
    case DB_DELETE:
        break;
    case DB_QUERY_LIST:
        m_bResult = success;
        if (success && query) {
            m_users.clear();
            while (query->next())
                m_users.append(readRow(query));
        }
        break;
    case DB_QUERY_ONE:
        // Only the first row is read, even when the query matches several.
        if (query && query->next()) {
            m_bResult = success;
            m_pUser = readRow(query);
        }
        break;
    case DB_QUERY_NAMES:
        m_bResult = success;
        if (success && query) {
            while (query->next())
                m_names.append(query->value(0).toString());
        }
        break;
    }
}

KXUser *KXUserTable::readRow(QSqlQuery *query) const
{
    auto *user = new KXUser();
    user->m_nID = query->value(0).toLongLong();
    user->m_strName = query->value(1).toString();
    user->m_strPassword = query->value(2).toString();
    user->m_nType = static_cast<quint8>(query->value(3).toInt());
    user->m_nLoginTimes = query->value(4).toULongLong();
    user->m_strLastLoginTime = query->value(5).toString();
    // In the order of columns 6 to 12 of kColumns: index 4, for example, reads column 10,
    // LocalRecScheOP, into m_bLocalRecScheOP.
    bool *const rights[] = {&user->m_bDeviceOP,   &user->m_bGroupOP,        &user->m_bLogOP,
                            &user->m_bEmapOP,     &user->m_bLocalRecScheOP, &user->m_bAlarmConfig,
                            &user->m_bGetReportOP};
    for (int i = 0; i < 7; ++i)
        *rights[i] = query->value(6 + i).toInt() != 0;
    user->m_bAutoLogin = query->value(13).toInt() != 0;
    user->m_bRememberPwd = query->value(14).toInt() != 0;
    user->m_nPwdLength = query->value(15).toInt();
    user->m_strLastLoginPwd = query->value(16).toString();
    user->m_strRememberedPwd = query->value(17).toString();
    // The record was created on the database thread, and Qt lets an object be pushed to another
    // thread only from the one it lives in. It must therefore move here, not after run has
    // returned; it has no parent, which moveToThread also requires.
    user->moveToThread(m_pCallerThread);
    return user;
}

bool KXUserTable::addUser(KXUser *user)
{
    if (!user)
        return false;
    if (!passwordStorable(*user)) {
        user->m_nID = 0;
        return false;
    }
    // The values bind by position, so the list must follow the 15 named columns exactly.
    const KXSqlStatement statement(
        QStringLiteral(
            "INSERT INTO TUser(Name, Password, Type, LoginTimes, LastLoginTime, DeviceOP, GroupOP, "
            "LogOP, EmapOP, LocalRecScheOP, AlarmConfig, GetReportOP,AutoLogin, PwdLength, "
            "LastLoginPwd) VALUES(?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
        {kxSqlText(user->m_strName), kxSqlText(user->m_strPassword), static_cast<int>(user->m_nType),
         kxSqlInt(user->m_nLoginTimes), kxSqlText(user->m_strLastLoginTime), flag(user->m_bDeviceOP),
         flag(user->m_bGroupOP), flag(user->m_bLogOP), flag(user->m_bEmapOP), flag(user->m_bLocalRecScheOP),
         flag(user->m_bAlarmConfig), flag(user->m_bGetReportOP), flag(user->m_bAutoLogin), user->m_nPwdLength,
         kxSqlText(user->m_strLastLoginPwd)});
    const bool ok = run(statement, DB_ADD);
    // run has set the id to 0 beforehand, so a failed INSERT also clears any id the record had.
    user->m_nID = m_nLastInsertId;
    return ok;
}

// Finds the row by m_nID, so Name may change too. Since all the listed columns are overwritten,
// pass a record read from the table and then altered, not one filled in part. Type is not written:
// a changed m_nType has no effect on the row.
bool KXUserTable::modifyUser(const KXUser &user)
{
    if (!passwordStorable(user))
        return false;
    const KXSqlStatement statement(
        QStringLiteral(
            "UPDATE TUser SET Password = ?,LoginTimes = ?, LastLoginTime = ?,DeviceOP = ?, "
            "GroupOP = ?, LogOP = ?,EmapOP = ?, LocalRecScheOP = ?, AlarmConfig = ?, GetReportOP = ?,"
            "AutoLogin = ?, RememberPwd = ?, PwdLength = ?, LastLoginPwd = ?, Name = ?, "
            "RememberedPwd = ? WHERE ID = ?"),
        {kxSqlText(user.m_strPassword), kxSqlInt(user.m_nLoginTimes), kxSqlText(user.m_strLastLoginTime),
         flag(user.m_bDeviceOP), flag(user.m_bGroupOP), flag(user.m_bLogOP), flag(user.m_bEmapOP),
         flag(user.m_bLocalRecScheOP), flag(user.m_bAlarmConfig), flag(user.m_bGetReportOP),
         flag(user.m_bAutoLogin), flag(user.m_bRememberPwd), user.m_nPwdLength,
         kxSqlText(user.m_strLastLoginPwd), kxSqlText(user.m_strName), kxSqlText(user.m_strRememberedPwd),
         QVariant(user.m_nID)});
    return run(statement, DB_MODIFY);
}

bool KXUserTable::modifyUserAutoLogin(const KXUser &user)
{
    return run({QStringLiteral("UPDATE TUser SET  AutoLogin = ? WHERE ID = ?"),
                {flag(user.m_bAutoLogin), QVariant(user.m_nID)}},
               DB_MODIFY);
}

// Only queues the DELETE and returns before it has run; true therefore does not tell that a row
// was removed.
bool KXUserTable::deleteUser(long long id)
{
    if (DataBaseWrap *wrap = DataBaseWrap::getDbWrap())
        wrap->postSqlexec(KXSqlStatement(QStringLiteral("DELETE FROM TUser WHERE ID = ?"), {QVariant(id)}));
    return true;
}

bool KXUserTable::deleteUser(const QString &name)
{
    if (DataBaseWrap *wrap = DataBaseWrap::getDbWrap())
        wrap->postSqlexec(
            KXSqlStatement(QStringLiteral("DELETE FROM TUser WHERE Name = ?"), {kxSqlText(name)}));
    return true;
}

// Empties the member without deleting the accounts, which passes their ownership to the caller. A
// failed query gives an empty list.
QList<KXUser *> KXUserTable::takeUsers(const KXSqlStatement &statement)
{
    run(statement, DB_QUERY_LIST);
    QList<KXUser *> users = m_users;
    m_users.clear();
    return users;
}

KXUser *KXUserTable::takeOne(const KXSqlStatement &statement)
{
    run(statement, DB_QUERY_ONE);
    KXUser *user = m_pUser;
    m_pUser = nullptr;
    return user;
}

QList<KXUser *> KXUserTable::getSubUsers()
{
    return takeUsers(kColumns + QStringLiteral("where Type = 1 "));
}

QList<KXUser *> KXUserTable::getAllUsers()
{
    return takeUsers(kColumns + QStringLiteral("where Type = 0 or Type = 1;"));
}

QStringList KXUserTable::getRecentUserNames()
{
    // LastLoginTime is text with the year first and fixed-width parts, so sorting it as text sorts
    // it by time; an empty one comes last.
    run(QStringLiteral("select Name from TUser order by LastLoginTime desc;"), DB_QUERY_NAMES);
    return m_names;
}

// The hash is salted, so SQL could not search for it: rows are selected by name and each hash is
// verified here. The first match is kept; every other account is deleted, since takeUsers gave up
// ownership of them all.
KXUser *KXUserTable::getUser(const QString &name, const QString &password)
{
    KXUser *match = nullptr;
    for (KXUser *user : takeUsers({kColumns + QStringLiteral("where Name = ?;"), {kxSqlText(name)}})) {
        if (!match && KXPasswordHash::verify(password, user->m_strPassword))
            match = user;
        else
            delete user;
    }
    return match;
}

KXUser *KXUserTable::getUser(const QString &name)
{
    return takeOne({kColumns + QStringLiteral("where Name = ?;"), {kxSqlText(name)}});
}

KXUser *KXUserTable::getSuperUser()
{
    return takeOne(kColumns + QStringLiteral("where Type=0;"));
}

int KXUserTable::allUserCount()
{
    return getRecentUserNames().size();
}

// Without the test for empty, a record with neither hash set would compare equal and pass.
bool KXUserTable::checkPwd(const KXUser *user)
{
    return user && !user->m_strLastLoginPwd.isEmpty() && user->m_strLastLoginPwd == user->m_strPassword;
}
