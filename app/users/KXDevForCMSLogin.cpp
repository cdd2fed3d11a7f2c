/*
 * Keeps the remembered device logins in the table TDevForCMSLogin and in a list in memory. The
 * accessor turns an entry into bound values for insert and update, and turns rows back into
 * entries. The list object loads its entries through the accessor when it is built, then sends
 * each change to the table and adjusts itself to match. The password is sealed on the way to the
 * table and opened on the way back, so the rest of the program works with plain text. Statements
 * whose result matters wait for the database, while a deletion is only queued.
 */
#include "KXDevForCMSLogin.h"

#include <QSqlQuery>
#include <QVariant>

#include "settings/DataBaseWrap.h"
#include "settings/KXDebugLine.h"
#include "settings/KXSqlStatement.h"
#include "settings/KXStoredSecret.h"
#include "shell/Model_ServiceLocator.h"

namespace {

// A password is kept only while "remember" is ticked, and then only in the stored-password form; one the
// cipher cannot hold is not remembered at all rather than kept in clear.
QString storedPassword(const KXDevForCMSLogin &dev)
{
    // An entry without the flag yields an empty string, so unticking it and writing the entry
    // again also wipes a password stored earlier.
    return dev.RemeberPwd ? KXStoredSecret::seal(dev.Password) : QString();
}

// The seven values follow the column order shared by the INSERT and the UPDATE. A new column has
// to be added here and in both statements at the same position, or values land in the wrong
// columns.
QVariantList columnValues(const KXDevForCMSLogin &dev)
{
    return {kxSqlText(dev.IP),      dev.Port,
            kxSqlText(dev.User),    kxSqlText(storedPassword(dev)),
            dev.RemeberPwd ? 1 : 0, dev.LastLogin ? 1 : 0,
            kxSqlText(dev.newP2PID)};
}

} // namespace

// QObject itself cannot be copied, so the copy starts as a fresh object without a parent and takes
// over only the data fields.
KXDevForCMSLogin::KXDevForCMSLogin(const KXDevForCMSLogin &other) : QObject(nullptr)
{
    *this = other;
}

// Copies the row's fields one by one; parent and signal connections stay those of the target. A
// field added to the class must be added here too, or copies silently lose it.
KXDevForCMSLogin &KXDevForCMSLogin::operator=(const KXDevForCMSLogin &other)
{
    ID = other.ID;
    IP = other.IP;
    newP2PID = other.newP2PID;
    User = other.User;
    Password = other.Password;
    Port = other.Port;
    RemeberPwd = other.RemeberPwd;
    LastLogin = other.LastLogin;
    return *this;
}

bool KXDevForCMSLoginTable::addDev(KXDevForCMSLogin &dev)
{
    DataBaseWrap *wrap = DataBaseWrap::getDbWrap();
    if (!wrap)
        return false;
    // The callback writes this local by reference, which works because sendSqlexec returns only
    // after the callback has run. It stays 0 when the insert fails.
    qint64 id = 0;
    wrap->sendSqlexec({QStringLiteral("INSERT INTO TDevForCMSLogin(IP, Port, User, Password, RemeberPwd, "
                                      "LastLogin, newP2PID) VALUES(?, ?, ?, ?, ?, ?, ?)"),
                       columnValues(dev)},
                      [&id](QSqlQuery *query, bool ok) {
                          if (query && ok)
                              id = query->lastInsertId().toLongLong();
                      });
    if (id > 0)
        dev.ID = id;
    // Testing id as well as dev.ID matters for an entry that already had an ID: with dev.ID 5 and
    // a failed insert, id is 0 and the result is false.
    return dev.ID > 0 && id > 0;
}

bool KXDevForCMSLoginTable::modDev(const KXDevForCMSLogin &dev)
{
    DataBaseWrap *wrap = DataBaseWrap::getDbWrap();
    if (!wrap)
        return false;
    QVariantList values = columnValues(dev);
    // The ID comes last because it fills the eighth placeholder, the one in the WHERE clause.
    values << dev.ID;
    bool done = false;
    wrap->sendSqlexec({QStringLiteral("UPDATE TDevForCMSLogin SET IP = ?, Port = ?, User = ?, Password = ?, "
                                      "RemeberPwd = ?, LastLogin = ?, newP2PID = ? WHERE ID = ?"),
                       values},
                      [&done](QSqlQuery *, bool ok) { done = ok; });
    return done;
}

bool KXDevForCMSLoginTable::clearLastLogin()
{
    DataBaseWrap *wrap = DataBaseWrap::getDbWrap();
    if (!wrap)
        return false;
    bool done = false;
    wrap->sendSqlexec(KXSqlStatement("UPDATE TDevForCMSLogin SET LastLogin = 0"),
                      [&done](QSqlQuery *, bool ok) { done = ok; });
    return done;
}

void KXDevForCMSLoginTable::delDev(qint64 id)
{
    // Nobody waits for this statement, so a failure is not reported to the caller.
    if (DataBaseWrap *wrap = DataBaseWrap::getDbWrap())
        wrap->postSqlexec({QStringLiteral("DELETE FROM TDevForCMSLogin WHERE ID = ?"), {id}});
}

void KXDevForCMSLoginTable::getDevs(QList<KXDevForCMSLogin *> &devs)
{
    DataBaseWrap *wrap = DataBaseWrap::getDbWrap();
    if (!wrap)
        return;
    wrap->sendSqlexec(KXSqlStatement("SELECT ID, IP, Port, User, Password, RemeberPwd, LastLogin, newP2PID "
                                     "FROM TDevForCMSLogin ORDER BY ID"),
                      [&devs](QSqlQuery *query, bool ok) {
                          // The column numbers below follow the SELECT list, not the table's own
                          // order.
                          while (query && ok && query->next()) {
                              auto *dev = new KXDevForCMSLogin;
                              dev->ID = query->value(0).toLongLong();
                              dev->IP = query->value(1).toString();
                              dev->Port = query->value(2).toInt();
                              dev->User = query->value(3).toString();
                              // The flag is read before the password because it decides whether
                              // the stored text is opened at all; without it the password stays
                              // empty whatever the column holds.
                              dev->RemeberPwd = query->value(5).toBool();
                              const QString stored = query->value(4).toString();
                              dev->Password =
                                  dev->RemeberPwd ? KXStoredSecret::open(stored) : QString();
                              dev->LastLogin = query->value(6).toBool();
                              dev->newP2PID = query->value(7).toString();
                              devs << dev;
                          }
                      });
}

void KXDevForCMSLoginTable::repairDevLoginTable(QSqlQuery *query)
{
    if (!query)
        return;
    // A database older than the remembered device logins has no table at all; it gets the first form,
    // which the probe below then completes like any older copy.
    if (!query->exec(
            QStringLiteral("CREATE TABLE IF NOT EXISTS TDevForCMSLogin (ID INTEGER PRIMARY KEY "
                           "AUTOINCREMENT, IP TEXT NOT NULL DEFAULT '', Port INTEGER NOT NULL DEFAULT 0, "
                           "User TEXT NOT NULL DEFAULT '', Password TEXT NOT NULL DEFAULT '', "
                           "RemeberPwd INTEGER NOT NULL DEFAULT 0, LastLogin INTEGER NOT NULL DEFAULT 0)")))
        KXDebugLine() << "remembered device logins: the table could not be made";
    // Selecting a column that does not exist makes the statement fail, so success means that the
    // table is already complete.
    if (query->exec(QStringLiteral("SELECT newP2PID FROM TDevForCMSLogin")))
        return;
    // The column is added without a default, so existing rows hold NULL there, which getDevs reads
    // as an empty string.
    if (!query->exec(QStringLiteral("ALTER TABLE TDevForCMSLogin ADD newP2PID TEXT")))
        KXDebugLine() << "remembered device logins: newP2PID could not be added";
}

KXDevForCMSLogins::KXDevForCMSLogins(QObject *parent) : QObject(parent)
{
    KXDevForCMSLoginTable().getDevs(m_entries);
}

KXDevForCMSLogins::~KXDevForCMSLogins()
{
    // Both lists own their entries. m_current only points at an entry in one of them and is not
    // deleted separately.
    qDeleteAll(m_entries);
    qDeleteAll(m_removed);
}

KXDevForCMSLogins *KXDevForCMSLogins::instance()
{
    return qobject_cast<KXDevForCMSLogins *>(
        Model_ServiceLocator::getService(QStringLiteral("kx_DevForCMSLogins")));
}

bool KXDevForCMSLogins::addDev(KXDevForCMSLogin *dev)
{
    // On false the list has not taken the entry, so it still belongs to the caller.
    if (!dev || !KXDevForCMSLoginTable().addDev(*dev))
        return false;
    m_entries.append(dev);
    return true;
}

bool KXDevForCMSLogins::modDev(KXDevForCMSLogin *dev)
{
    return dev && KXDevForCMSLoginTable().modDev(*dev);
}

void KXDevForCMSLogins::delDev(qint64 id)
{
    KXDevForCMSLoginTable().delDev(id);
    // Runs from the end because takeAt shifts the later entries down; counting upwards would skip
    // the entry after a removed one.
    for (int i = m_entries.size() - 1; i >= 0; --i) {
        if (m_entries.at(i)->ID == id)
            m_removed.append(m_entries.takeAt(i));
    }
}

KXDevForCMSLogin *KXDevForCMSLogins::getCurDev(qint64 id) const
{
    // Only the live list is searched, so a deleted entry is no longer found even though it still
    // exists in m_removed.
    for (KXDevForCMSLogin *dev : m_entries) {
        if (dev->ID == id)
            return dev;
    }
    return nullptr;
}

bool KXDevForCMSLogins::clearLastLogin()
{
    return KXDevForCMSLoginTable().clearLastLogin();
}

bool KXDevForCMSLogins::isNewDev(const QString &ip, int port)
{
    // The user name is not compared, so with two logins for one address and port the one listed
    // first becomes current. Without a match the previous current entry stays.
    for (KXDevForCMSLogin *dev : m_entries) {
        if (dev->IP == ip && dev->Port == port) {
            m_current = dev;
            return true;
        }
    }
    return false;
}
