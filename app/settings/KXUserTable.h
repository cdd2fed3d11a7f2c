#pragma once

#include <QList>
#include <QObject>
#include <QStringList>

#include "KXSqlStatement.h"

class KXUser;
class QSqlQuery;
class QThread;

/** Accessor of the account table TUser. Every call but the deletions waits for the database thread.
 *  Passwords arrive already in their stored form (KXPasswordHash::make); a record whose password is not in
 *  that form is refused, so no account password is ever stored readable. Login checks compare hashes in
 *  code, never in SQL. Accounts returned belong to the caller and live on the calling thread.
 *  Thread: not the database thread (the calls wait for it). */
class KXUserTable : public QObject
{
    Q_OBJECT
public:
    /** What a statement was, for the result handler. */
    enum DBOperation : int
    {
        DB_ADD = 0,
        DB_MODIFY = 1,
        DB_DELETE = 2,
        DB_QUERY_LIST = 3,
        DB_QUERY_ONE = 4,
        DB_QUERY_NAMES = 5,
    };

    explicit KXUserTable(QObject *parent = nullptr);
    ~KXUserTable() override;

    /** Inserts the account (RememberPwd and the remembered password keep their defaults) and gives the
     *  record its new id (0 on failure). Returns whether the INSERT succeeded. */
    bool addUser(KXUser *user);
    /** Stores every field of the account by id except its type. */
    bool modifyUser(const KXUser &user);
    /** Stores only AutoLogin of the account by id. */
    bool modifyUserAutoLogin(const KXUser &user);
    /** Queues the deletion by id; returns true. */
    bool deleteUser(long long id);
    /** Queues the deletion by name; returns true. */
    bool deleteUser(const QString &name);
    /** Ordinary accounts (type 1), in row order; empty when the query failed. */
    QList<KXUser *> getSubUsers();
    /** Accounts of type 0 and 1. */
    QList<KXUser *> getAllUsers();
    /** Every account name, the most recent login first; names that never logged in come last. */
    QStringList getRecentUserNames();
    /** The account of that name whose password hash matches the password as typed, or null. */
    KXUser *getUser(const QString &name, const QString &password);
    /** The account of that name, or null. */
    KXUser *getUser(const QString &name);
    /** The first super user (type 0), or null when none is registered. */
    KXUser *getSuperUser();
    /** Number of rows of TUser, of any type. */
    int allUserCount();
    /** Whether the account's password is still the one of its last login (both hashes equal and set);
     *  false for null. */
    static bool checkPwd(const KXUser *user);

    /** The result handler; runs on the database thread while the caller waits. */
    void OnUserTableOPResult(QSqlQuery *query, bool success, DBOperation operation);

private:
    bool run(const KXSqlStatement &statement, DBOperation operation);
    QList<KXUser *> takeUsers(const KXSqlStatement &statement);
    KXUser *takeOne(const KXSqlStatement &statement);
    KXUser *readRow(QSqlQuery *query) const;

    qint64 m_nLastInsertId = 0;
    bool m_bResult = false;
    QList<KXUser *> m_users;
    QStringList m_names;
    KXUser *m_pUser = nullptr;
    QThread *m_pCallerThread = nullptr;
};
