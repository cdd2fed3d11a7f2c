#include "KXStartupStore.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QSqlError>
#include <QSqlQuery>

#include <cerrno>
#include <cstring>

#include <stdlib.h>
#include <unistd.h>

#include "CXmlLanguage.h"
#include "DataBaseWrap.h"
#include "Dialog_Base.h"
#include "KXAppSettingItemBase.h"
#include "KXPrivateFile.h"
#include "KXSharedSettings.h"
#include "Widget_StartProblem.h"

namespace {

enum StoreText : int
{
    kTitleText = 1250,
    kNotMadeText = 1251,       // %1 could not be made from %2: %3
    kDatabaseUnusableText = 1252, // the database %1 cannot be used: %2 (new one from %3)
    kFolderReadOnlyText = 1253,   // the program folder %1 cannot be written: %2
    kSettingsNotSavedText = 1254, // the settings file %1 cannot be saved
    kDoesNotOpenText = 1255,
    kTableMissingText = 1256, // the table %1 is missing
};

// The tables without which the client has no accounts, devices or views to show.
const char *const kClientTables[] = {"TGroup", "TDevice", "TGroupChannel", "TUser", "TView", "TViewChannel"};

QString shown(const QString &path)
{
    return QDir::toNativeSeparators(path);
}

// Whether a new file can be made in the folder: what saving the settings and the database's journal need.
QString folderRefusal(const QString &folder)
{
    QByteArray probe = QFile::encodeName(QDir(folder).filePath(QStringLiteral(".kxwrite-XXXXXX")));
    const int fd = ::mkstemp(probe.data());
    if (fd < 0)
        return QString::fromLocal8Bit(std::strerror(errno));
    ::close(fd);
    ::unlink(probe.constData());
    return QString();
}

// Makes a missing file from its source; nothing when the file is there or the source is missing or empty.
KXStoreProblem makeIfMissing(const QString &file, const QString &source)
{
    if (QFileInfo::exists(file) || QFileInfo(source).size() == 0)
        return {};
    QString error;
    if (KXPrivateFile::copy(source, file, &error))
        return {};
    qWarning() << "start-up:" << file << "not made from" << source << ":" << error;
    return {kNotMadeText, {shown(file), shown(source), error}};
}

// The fault of the database the query runs on, in the operator's words; empty when there is none.
QString databaseFault(QSqlQuery &query)
{
    if (!query.exec(QStringLiteral("PRAGMA quick_check")))
        return query.lastError().databaseText();
    QStringList answers;
    while (query.next())
        answers << query.value(0).toString();
    if (answers != QStringList{QStringLiteral("ok")})
        return answers.mid(0, 3).join(QStringLiteral("; "));
    if (!query.exec(QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table'")))
        return query.lastError().databaseText();
    QSet<QString> tables;
    while (query.next())
        tables.insert(query.value(0).toString());
    for (const char *table : kClientTables) {
        if (!tables.contains(QLatin1String(table)))
            return LoadStringFromID(kTableMissingText).arg(QLatin1String(table));
    }
    return QString();
}

} // namespace

QString KXStoreProblem::text() const
{
    QString text = LoadStringFromID(textId);
    for (const QString &arg : args)
        text = text.arg(arg);
    return text;
}

KXStartupStore::KXStartupStore(const QString &folder, const QString &name) : m_folder(folder), m_name(name) {}

QString KXStartupStore::settingsFile() const
{
    return QDir(m_folder).filePath(m_name + QStringLiteral(".ini"));
}

QString KXStartupStore::databaseFile() const
{
    return QDir(m_folder).filePath(m_name + QStringLiteral(".db"));
}

QString KXStartupStore::pristineDatabase() const
{
    return QDir(m_folder).filePath(m_name + QStringLiteral("Ex.db"));
}

KXStoreProblem KXStartupStore::prepare() const
{
    const QString refusal = folderRefusal(m_folder);
    if (!refusal.isEmpty()) {
        qWarning() << "start-up: the program folder" << m_folder << "takes no new file:" << refusal;
        return {kFolderReadOnlyText, {shown(m_folder), refusal}};
    }
    const QString settings = settingsFile();
    const QString pristineSettings = QDir(m_folder).filePath(m_name + QStringLiteral("Ex.ini"));
    const QString database = databaseFile();
    const QString pristine = pristineDatabase();
    // An empty database holds nothing: it is what a make that failed on a full disk left behind.
    if (QFileInfo(database).isFile() && QFileInfo(database).size() == 0 && QFileInfo::exists(pristine)) {
        qWarning() << "start-up: the empty database" << database << "is made anew from" << pristine;
        QString error;
        if (!KXPrivateFile::copy(pristine, database, &error))
            return {kNotMadeText, {shown(database), shown(pristine), error}};
    }
    const std::pair<QString, QString> copies[] = {
        {pristineSettings, settings}, {settings, pristineSettings}, {pristine, database}, {database, pristine}};
    for (const auto &[file, source] : copies) {
        if (KXStoreProblem problem = makeIfMissing(file, source))
            return problem;
    }
    // Files of earlier runs (or a copy made under a lax umask) hold device passwords: the owner's only.
    for (const QString &file : {settings, pristineSettings, database, pristine}) {
        QString error;
        if (!KXPrivateFile::restrict(file, &error))
            qWarning() << "start-up: the access of" << file << "not narrowed:" << error;
    }
    return {};
}

KXStoreProblem KXStartupStore::checkSettingsSaved() const
{
    KXSharedSettings *shared = KXAppSettingItemBase::settings();
    if (!shared)
        return {};
    shared->sync();
    if (shared->status() != QSettings::AccessError)
        return {};
    qWarning() << "start-up: the settings file" << shared->fileName() << "cannot be saved";
    return {kSettingsNotSavedText, {shown(shared->fileName())}};
}

KXStoreProblem KXStartupStore::checkDatabase(const QString &databaseFile, const QString &pristine)
{
    if (!QFileInfo::exists(databaseFile)) {
        // Opening would make an empty one: the client would start on a database without its tables.
        qWarning() << "start-up: no database" << databaseFile << "and no" << pristine << "to make it from";
        return {kNotMadeText, {shown(databaseFile), shown(pristine), QString::fromLocal8Bit(std::strerror(ENOENT))}};
    }
    QString fault;
    DataBaseWrap *wrap = DataBaseWrap::getDbWrap();
    const bool ran = wrap && wrap->sendSqlexec([&fault](QSqlQuery *query, bool) { fault = databaseFault(*query); });
    if (!ran)
        fault = LoadStringFromID(kDoesNotOpenText);
    if (fault.isEmpty())
        return {};
    qWarning() << "start-up: the database" << databaseFile << "cannot be used:" << fault;
    return {kDatabaseUnusableText, {shown(databaseFile), fault, shown(pristine)}};
}

std::unique_ptr<Dialog_Base> KXStartupStore::problemDialog(const QString &text)
{
    auto dialog = std::make_unique<Dialog_Base>(new Widget_StartProblem(text), LoadStringFromID(kTitleText),
                                                nullptr, true, 0);
    dialog->hideBtnInfo();
    return dialog;
}

void KXStartupStore::showProblem(const QString &text)
{
    const std::unique_ptr<Dialog_Base> dialog = problemDialog(text);
    dialog->raise();
    dialog->activateWindow();
    dialog->exec();
}
