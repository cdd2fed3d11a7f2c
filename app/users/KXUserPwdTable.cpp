/*
 * Stores, reads and clears the security answers in TUserPwdSecurity, blocking on the database each
 * time.
 */
#include "KXUserPwdTable.h"

#include <QSqlQuery>
#include <QVariant>

#include "settings/DataBaseWrap.h"
#include "settings/KXSqlStatement.h"
#include "settings/kxDataBase.h"

bool KXUserPwdTable::setSecurityAnswer(const QList<SecurityAnswer> &answers)
{
    DataBaseWrap *wrap = DataBaseWrap::getDbWrap();
    bool stored = false;
    if (!wrap)
        return false;
    // The work runs as one callback on the database thread so that the deletion and the inserts
    // share one savepoint. Capturing by reference relies on the call blocking until the callback
    // is done.
    wrap->sendSqlexec([&](QSqlQuery *, bool) {
        kxDataBase db;
        if (!db.beginSavepoint("kxanswers"))
            return;
        bool ok = db.execSql(KXSqlStatement("DELETE FROM TUserPwdSecurity"));
        // The first failure ends the loop, and ok then tells endSavepoint not to keep the work. An
        // empty list inserts nothing and simply leaves the table empty.
        for (const SecurityAnswer &answer : answers) {
            if (!ok)
                break;
            ok = db.execSql({QStringLiteral("INSERT INTO TUserPwdSecurity(QuestionID, Answer) VALUES(?, ?)"),
                             {answer.QuestionID, kxSqlText(answer.Answer)}});
        }
        // Counts as stored only if the statements and the closing of the savepoint both succeeded.
        stored = db.endSavepoint("kxanswers", ok) && ok;
    });
    return stored;
}

QList<SecurityAnswer> KXUserPwdTable::getSecurityAnswer()
{
    QList<SecurityAnswer> answers;
    if (DataBaseWrap *wrap = DataBaseWrap::getDbWrap())
        wrap->sendSqlexec(KXSqlStatement("SELECT QuestionID, Answer FROM TUserPwdSecurity ORDER BY rowid"),
                          [&answers](QSqlQuery *query, bool ok) {
                              while (query && ok && query->next())
                                  answers.append({query->value(0).toInt(), query->value(1).toString()});
                          });
    return answers;
}

bool KXUserPwdTable::clearData()
{
    bool ran = false;
    if (DataBaseWrap *wrap = DataBaseWrap::getDbWrap())
        wrap->sendSqlexec(KXSqlStatement("DELETE FROM TUserPwdSecurity"),
                          [&ran](QSqlQuery *, bool ok) { ran = ok; });
    return ran;
}
