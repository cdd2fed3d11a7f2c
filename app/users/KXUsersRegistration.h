#pragma once

class KXExtensionTable;
class kxAccountTableModel;

/** The accounts part of registerUsers (KXUsersHooks.h), without the lock bar and the account page: the
 *  account service "kx_users" and its start-up load, the schema repair of its tables, the rights object of
 *  the current account, the "current account changed" connector, the start-up registration and login, the
 *  switch-user login form, and the channel rights of new channels. GUI thread, at start-up. */
void registerAccounts(KXExtensionTable &table);

/** The account service, or null before the registry made it. */
kxAccountTableModel *kxAccounts();
