/*
 * The new id is read back from the same record that was handed to the user table, so it counts
 * only after addUser succeeded.
 */
#include "support/Accounts.h"

#include "settings/KXPasswordHash.h"
#include "settings/KXUser.h"
#include "settings/KXUserTable.h"

namespace kxtest {

qint64 addAccount(const QString &name, const QString &password, int type)
{
    KXUser user;
    user.m_strName = name;
    user.m_nType = quint8(type);
    user.m_strPassword = KXPasswordHash::make(password);
    user.m_nPwdLength = password.size();
    return KXUserTable().addUser(&user) ? user.m_nID : 0;
}

} // namespace kxtest
