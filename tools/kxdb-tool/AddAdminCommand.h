#pragma once

#include <QString>
#include <QStringList>

/** kxdb-tool --settings FILE.ini add-admin DATABASE --name NAME --password-file FILE: stores the administrator
 *  account (the super user) as the client's first-run registration does, logged in once and set to log in
 *  automatically, and switches the settings file's client to its account mode (the complete version), where
 *  that account is used. The password is read from the file (first line) and stored only as its salted hash.
 *  A database that already has an administrator is left as it is. Returns the exit code: 0 stored, 1 not
 *  stored, 2 bad arguments, 3 an administrator exists already. */
int runAddAdminCommand(const QStringList &arguments, const QString &settingsFile);
