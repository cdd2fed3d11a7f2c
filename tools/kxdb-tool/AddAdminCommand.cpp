/*
 * Stores the administrator account in an existing database and then switches the settings file to
 * the mode that uses it. Control runs from the cheap checks to the lasting changes: arguments,
 * password, database file, account rows, settings file. Database work starts with setDatabaseFile
 * and getDbWrap, and every return after that point comes after releaseDbWrap. The settings are
 * touched only once the account is stored.
 */
#include "AddAdminCommand.h"

#include <QDateTime>
#include <QFileInfo>
#include <QMap>
#include <QSettings>
#include <QTextStream>

#include <memory>

#include "settings/DataBaseWrap.h"
#include "settings/KXPasswordHash.h"
#include "settings/KXPrivateFile.h"
#include "settings/KXSqlStatement.h"
#include "settings/KXUser.h"
#include "settings/KXUserTable.h"
#include "settings/kxDataBase.h"
#include "kxtool/Password.h"

namespace {

constexpr int kAdminExists = 3;

int usage()
{
    QTextStream(stderr) << "usage: kxdb-tool --settings FILE.ini add-admin DATABASE --name NAME --password-file FILE\n";
    return 2;
}

// The login dialog offers the names of this table; registration adds the administrator's.
bool rememberName(DataBaseWrap *wrap, const QString &name)
{
    // The callback writes this local by reference, so the result counts on it having run by the
    // time sendSqlexec returns. Left uncalled, it keeps the value false.
    bool stored = false;
    const bool ran =
        wrap->sendSqlexec({QStringLiteral("INSERT INTO TUserForCMSLogin(Name) VALUES(?)"), {kxSqlText(name)}},
                          [&stored](QSqlQuery *, bool ok) { stored = ok; });
    return ran && stored;
}

} // namespace

int runAddAdminCommand(const QStringList &arguments, const QString &settingsFile)
{
    // Five arguments are the database and two option-value pairs, so the loop below reads the
    // pairs at 1 and 3.
    if (arguments.size() != 5 || settingsFile.isEmpty())
        return usage();
    const QString database = arguments.first();
    QMap<QString, QString> options;
    for (int i = 1; i + 1 < arguments.size(); i += 2)
        options.insert(arguments.at(i), arguments.at(i + 1));
    // Giving --name twice leaves one key in the map, so the size check refuses it, as the contains
    // checks refuse an unknown option.
    if (options.size() != 2 || !options.contains("--name") || !options.contains("--password-file"))
        return usage();
    const QString name = options.value("--name").trimmed();
    if (name.isEmpty())
        return usage();
    std::string secret;
    std::string error;
    if (!kxtool::findPassword(nullptr, options.value("--password-file").toLocal8Bit().constData(), nullptr, secret,
                              error)) {
        QTextStream(stderr) << "kxdb-tool: " << QString::fromStdString(error) << '\n';
        return 2;
    }
    const QString password = QString::fromStdString(secret);
    if (password.isEmpty()) {
        QTextStream(stderr) << "kxdb-tool: the password file holds no password\n";
        return 2;
    }
    if (!QFileInfo(database).isFile()) {
        QTextStream(stderr) << "kxdb-tool: no database file " << database << '\n';
        return 1;
    }

    kxDataBase::setDatabaseFile(database);
    DataBaseWrap *wrap = DataBaseWrap::getDbWrap();
    KXUserTable table;
    // The temporary pointer owns the returned account and frees it as soon as the condition is
    // evaluated.
    if (std::unique_ptr<KXUser>(table.getSuperUser())) {
        DataBaseWrap::releaseDbWrap();
        QTextStream(stderr) << "kxdb-tool: the database has an administrator already; nothing changed\n";
        return kAdminExists;
    }
    KXUser admin;
    admin.m_strName = name;
    admin.m_nType = 0;
    admin.m_strPassword = KXPasswordHash::make(password);
    // The length is taken from the plain text, since the hash does not show it; size() counts
    // UTF-16 units.
    admin.m_nPwdLength = password.size();
    // As registration records the login of the new account: the hash it logged in with makes the automatic
    // login valid until the password changes.
    admin.m_nLoginTimes = 1;
    admin.m_strLastLoginTime = QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
    admin.m_strLastLoginPwd = admin.m_strPassword;
    admin.m_bAutoLogin = true;
    // The order matters: an empty hash stops the chain before any row is written, and the login
    // name is added only after the account has an ID.
    const bool stored = !admin.m_strPassword.isEmpty() && table.addUser(&admin) && admin.m_nID != 0 &&
                        rememberName(wrap, name);
    DataBaseWrap::releaseDbWrap();
    if (!stored) {
        QTextStream(stderr) << "kxdb-tool: the administrator was not stored\n";
        return 1;
    }
    // Accounts exist only in the complete version; without it the client would start on the device road.
    // The settings file holds the stored-password key: the owner's only, also when made here.
    QString fileError;
    // Both calls come before QSettings opens the file, so the value is written into a file that is
    // already restricted.
    if (!KXPrivateFile::create(settingsFile, &fileError) || !KXPrivateFile::restrict(settingsFile, &fileError)) {
        QTextStream(stderr) << "kxdb-tool: " << settingsFile << ": " << fileError << '\n';
        return 1;
    }
    QSettings settings(settingsFile, QSettings::IniFormat);
    settings.setValue(QStringLiteral("function-customize/complete_version"), true);
    // Writes now, so that status() reports the outcome of the write; otherwise it could happen as
    // late as the destructor, after the success message.
    settings.sync();
    if (settings.status() != QSettings::NoError) {
        QTextStream(stderr) << "kxdb-tool: the settings file " << settingsFile << " could not be written\n";
        return 1;
    }
    QTextStream(stdout) << "administrator \"" << name << "\" stored\n";
    return 0;
}
