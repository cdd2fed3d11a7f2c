#pragma once

#include <QObject>
#include <QStringList>

/** Accessor of TUserForCMSLogin, the account names the login dialog remembers. Names are bound values, so
 *  any text (quotes included) is stored as it is. Made on the stack for each use. GUI thread. */
class KXUserForCMSLoginTable : public QObject
{
    Q_OBJECT
public:
    explicit KXUserForCMSLoginTable(QObject *parent = nullptr) : QObject(parent) {}

    /** Every remembered name in table order; empty when the read fails. Blocks. */
    QStringList getUsers();
    /** Returns whether the name was stored. Blocks. */
    bool addUser(const QString &name);
    /** Queues the deletion of the name's rows. */
    void delUser(const QString &name);
};
