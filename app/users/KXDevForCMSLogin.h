#pragma once

#include <QList>
#include <QObject>
#include <QString>

class QSqlQuery;

/** One remembered device login: a row of TDevForCMSLogin. Password is the plain text in memory; the table
 *  keeps it only while RemeberPwd is set, and then only sealed under the installation's key (KXStoredSecret). */
class KXDevForCMSLogin : public QObject
{
    Q_OBJECT
public:
    KXDevForCMSLogin() : QObject(nullptr) {}
    KXDevForCMSLogin(const KXDevForCMSLogin &other);
    KXDevForCMSLogin &operator=(const KXDevForCMSLogin &other);

    qint64 ID = 0;
    QString IP;       ///< as typed: address, domain name or P2P device ID
    QString newP2PID; ///< the exchanged P2P ID the first login used; empty otherwise
    QString User;
    QString Password;
    int Port = 0;
    bool RemeberPwd = false;
    bool LastLogin = false;
};

/** Accessor of TDevForCMSLogin; values are bound, so any typed text is stored as it is. Made on the stack
 *  for each use. Blocking calls wait for the database worker. */
class KXDevForCMSLoginTable : public QObject
{
    Q_OBJECT
public:
    explicit KXDevForCMSLoginTable(QObject *parent = nullptr) : QObject(parent) {}

    /** Stores the entry and sets its ID; true when the ID is then above 0. Blocks. */
    bool addDev(KXDevForCMSLogin &dev);
    /** Writes every column of the entry by its ID. Blocks. */
    bool modDev(const KXDevForCMSLogin &dev);
    /** Clears LastLogin on every row. Blocks. */
    bool clearLastLogin();
    /** Queues the deletion of the row. */
    void delDev(qint64 id);
    /** Appends one new entry per row in ID order (the caller owns them); nothing when the read fails. */
    void getDevs(QList<KXDevForCMSLogin *> &devs);
    /** Adds newP2PID to a table made before it existed (the probe fails only then). On the worker's query. */
    static void repairDevLoginTable(QSqlQuery *query);
};

/** The remembered device logins of the process (service "kx_DevForCMSLogins"), loaded once and kept in step
 *  with the table. GUI thread. */
class KXDevForCMSLogins : public QObject
{
    Q_OBJECT
public:
    explicit KXDevForCMSLogins(QObject *parent = nullptr);
    ~KXDevForCMSLogins() override;

    /** The service of the registry, or null before it is made. */
    static KXDevForCMSLogins *instance();

    /** Stores the entry; only when stored does the list take it over. */
    bool addDev(KXDevForCMSLogin *dev);
    /** Writes the entry, changed in place by the caller. */
    bool modDev(KXDevForCMSLogin *dev);
    /** Queues the deletion and takes the entry out of the list; it stays allocated, so current stays valid.
     */
    void delDev(qint64 id);
    KXDevForCMSLogin *getCurDev(qint64 id) const;
    /** Clears LastLogin in the table only; the entries keep their flags. */
    bool clearLastLogin();
    /** True when address and port (exact text) are remembered; that entry then becomes current. */
    bool isNewDev(const QString &ip, int port);

    const QList<KXDevForCMSLogin *> &entries() const { return m_entries; }
    KXDevForCMSLogin *current() const { return m_current; }

private:
    QList<KXDevForCMSLogin *> m_entries;
    QList<KXDevForCMSLogin *> m_removed; ///< forgotten entries, kept alive for references to them
    KXDevForCMSLogin *m_current = nullptr;
};
