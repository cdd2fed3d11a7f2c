/*
 * Reads, adds and deletes the account names in TUserForCMSLogin; reading and adding wait for the
 * database, deleting is only queued.
 */
#include "KXUserForCMSLoginTable.h"

#include <QSqlQuery>
#include <QVariant>

#include "settings/DataBaseWrap.h"
#include "settings/KXSqlStatement.h"

QStringList KXUserForCMSLoginTable::getUsers()
{
    QStringList names;
    // Without a database the list stays empty, just as after a failed read. Ordering by rowid
    // gives the names in the order SQLite numbered them.
    if (DataBaseWrap *wrap = DataBaseWrap::getDbWrap())
        wrap->sendSqlexec(KXSqlStatement("SELECT Name FROM TUserForCMSLogin ORDER BY rowid"),
                          [&names](QSqlQuery *query, bool ok) {
                              while (query && ok && query->next())
                                  names << query->value(0).toString();
                          });
    return names;
}

bool KXUserForCMSLoginTable::addUser(const QString &name)
{
    // Stays false when there is no database or the insert fails.
    bool stored = false;
    if (DataBaseWrap *wrap = DataBaseWrap::getDbWrap())
        wrap->sendSqlexec({QStringLiteral("INSERT INTO TUserForCMSLogin(Name) VALUES(?)"), {kxSqlText(name)}},
                          [&stored](QSqlQuery *, bool ok) { stored = ok; });
    return stored;
}

void KXUserForCMSLoginTable::delUser(const QString &name)
{
    if (DataBaseWrap *wrap = DataBaseWrap::getDbWrap())
        wrap->postSqlexec({QStringLiteral("DELETE FROM TUserForCMSLogin WHERE Name = ?"), {kxSqlText(name)}});
}
