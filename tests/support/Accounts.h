// Accounts stored as the account editor stores them, for the tests that log in, switch accounts or weigh
// rights.
#pragma once

#include <QString>

namespace kxtest {

/** Stores an account of that name and type (0: super user, 1: operator) in the current database, its
 *  password as its salted hash and its length; returns its id, 0 when the store refuses it. */
qint64 addAccount(const QString &name, const QString &password, int type = 1);

} // namespace kxtest
