#include "KXStartupStore.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSet>
#include <QSqlError>
#include <QSqlQuery>

#include <cerrno>
#include <cstring>
#include <vector>

#include <sqlite3.h>

#include <stdlib.h>
#include <unistd.h>

#include "widgets/CXmlLanguage.h"
#include "settings/DataBaseWrap.h"
#include "widgets/Dialog_Base.h"
#include "settings/GlobalArg.h"
#include "settings/KXAppSettingItemBase.h"
#include "settings/KXPrivateFile.h"
#include "settings/KXSharedSettings.h"
#include "Widget_StartProblem.h"

extern const char kxShippedSchemaSql[]; // made at build time from the shipped schema

namespace {

enum StoreText : int
{
    kTitleText = 1250,
    kNotMadeText = 1251,          // %1 could not be made from %2: %3
    kDatabaseUnusableText = 1252, // the database %1 cannot be used: %2 (new one from %3)
    kFolderReadOnlyText = 1253,   // the program folder %1 cannot be written: %2
    kSettingsNotSavedText = 1254, // the settings file %1 cannot be saved
    kDoesNotOpenText = 1255,
    kTableMissingText = 1256,   // the table %1 is missing
    kColumnNotAddedText = 1257, // the table %1 has no column %2, and it cannot be added: %3
    kKeyDiffersText = 1258,     // the key of the table %1 is not the one the client needs (column %2)
    kNoDatabaseText = 1259,     // neither the database %1 nor its pristine copy %2 is there
    kKeyColumnText = 1260,      // it is part of the table's key
    kUniqueColumnText = 1261,   // its values must be unique
    kNoDefaultText = 1262,      // it has no value to give the rows already there
    kNoSchemaText = 1263,       // the client's own table layout cannot be read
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

// One column as SQLite describes it (PRAGMA table_info), and whether a unique constraint covers it.
struct Column
{
    QString table;
    QString name;
    QString type;
    bool notNull = false;
    QString defaultValue; // the default's SQL text; empty when there is none
    int keyIndex = 0;     // its place in the primary key, 0 when not part of it
    bool unique = false;
};

// Every column of every table but SQLite's own, in table and column order.
const char kColumnsSql[] =
    "SELECT m.name, p.name, p.type, p.\"notnull\", ifnull(p.dflt_value, ''), p.pk,"
    " EXISTS (SELECT 1 FROM pragma_index_list(m.name) l JOIN pragma_index_info(l.name) i"
    "  WHERE l.origin = 'u' AND i.name = p.name)"
    " FROM sqlite_master m JOIN pragma_table_info(m.name) p"
    " WHERE m.type = 'table' AND m.name NOT LIKE 'sqlite\\_%' ESCAPE '\\' ORDER BY m.name, p.cid";

QString sqliteText(sqlite3_stmt *statement, int column)
{
    return QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(statement, column)));
}

// The columns the client needs: those of a database built in memory from the shipped schema.
const std::vector<Column> &shippedColumns()
{
    static const std::vector<Column> columns = [] {
        std::vector<Column> read;
        sqlite3 *db = nullptr;
        sqlite3_stmt *statement = nullptr;
        if (sqlite3_open(":memory:", &db) == SQLITE_OK &&
            sqlite3_exec(db, kxShippedSchemaSql, nullptr, nullptr, nullptr) == SQLITE_OK &&
            sqlite3_prepare_v2(db, kColumnsSql, -1, &statement, nullptr) == SQLITE_OK) {
            while (sqlite3_step(statement) == SQLITE_ROW)
                read.push_back({sqliteText(statement, 0), sqliteText(statement, 1), sqliteText(statement, 2),
                                sqlite3_column_int(statement, 3) != 0, sqliteText(statement, 4),
                                sqlite3_column_int(statement, 5), sqlite3_column_int(statement, 6) != 0});
        }
        if (read.empty())
            qWarning() << "start-up: the shipped schema does not build:" << sqlite3_errmsg(db);
        sqlite3_finalize(statement);
        sqlite3_close(db);
        return read;
    }();
    return columns;
}

QString quoted(const QString &name)
{
    return QLatin1Char('"') + QString(name).replace(QLatin1Char('"'), QStringLiteral("\"\"")) +
           QLatin1Char('"');
}

// Why SQLite cannot add the column to a table that has rows: a text id, 0 when it can.
int whyNotAddable(const Column &column)
{
    if (column.keyIndex != 0)
        return kKeyColumnText;
    if (column.unique)
        return kUniqueColumnText;
    if (column.notNull && column.defaultValue.isEmpty())
        return kNoDefaultText;
    return 0;
}

// Compares the tables the database has with the shipped schema and adds the columns a table lacks, all in
// one transaction. Nothing is changed when any difference cannot be mended. Returns the fault, or empty.
QString mendColumns(QSqlQuery &query)
{
    if (!query.exec(QString::fromLatin1(kColumnsSql)))
        return query.lastError().databaseText();
    QHash<QString, Column> present; // by "table.column", lower case as SQLite compares names
    QSet<QString> tables;
    while (query.next()) {
        Column column;
        column.table = query.value(0).toString();
        column.name = query.value(1).toString();
        column.type = query.value(2).toString();
        column.keyIndex = query.value(5).toInt();
        tables.insert(column.table.toLower());
        present.insert((column.table + QLatin1Char('.') + column.name).toLower(), column);
    }
    query.finish();
    const std::vector<Column> &shipped = shippedColumns();
    if (shipped.empty())
        return LoadStringFromID(kNoSchemaText);
    QStringList additions;
    for (const Column &column : shipped) {
        // A table the database lacks is for the subsystems' own repairs to make.
        if (!tables.contains(column.table.toLower()))
            continue;
        const auto found = present.constFind((column.table + QLatin1Char('.') + column.name).toLower());
        if (found != present.constEnd()) {
            // Rows of other tables name rows by this key: another one cannot be made to fit.
            if (found->keyIndex != column.keyIndex ||
                (column.keyIndex != 0 && found->type.compare(column.type, Qt::CaseInsensitive) != 0))
                return LoadStringFromID(kKeyDiffersText).arg(column.table, column.name);
            continue;
        }
        if (const int why = whyNotAddable(column))
            return LoadStringFromID(kColumnNotAddedText)
                .arg(column.table, column.name, LoadStringFromID(why));
        QString definition = quoted(column.name) + QLatin1Char(' ') + column.type;
        if (column.notNull)
            definition += QStringLiteral(" NOT NULL");
        if (!column.defaultValue.isEmpty())
            definition += QStringLiteral(" DEFAULT ") + column.defaultValue;
        additions << QStringLiteral("ALTER TABLE %1 ADD COLUMN %2").arg(quoted(column.table), definition);
    }
    if (additions.isEmpty())
        return QString();
    if (!query.exec(QStringLiteral("BEGIN IMMEDIATE")))
        return query.lastError().databaseText();
    for (const QString &addition : additions) {
        if (!query.exec(addition)) {
            const QString fault = query.lastError().databaseText();
            query.exec(QStringLiteral("ROLLBACK"));
            return fault;
        }
        qWarning() << "start-up: the database lacked a column:" << addition;
    }
    if (!query.exec(QStringLiteral("COMMIT"))) {
        const QString fault = query.lastError().databaseText();
        query.exec(QStringLiteral("ROLLBACK"));
        return fault;
    }
    return QString();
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
    return mendColumns(query);
}

KXStoreProblem noDatabase(const QString &database, const QString &pristine)
{
    qWarning() << "start-up: neither the database" << database << "nor its pristine copy" << pristine
               << "is there";
    return {kNoDatabaseText, {shown(database), shown(pristine)}};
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
    // Refused before anything is made, so that the folder is left as the operator found it.
    if (QFileInfo(database).size() == 0 && QFileInfo(pristine).size() == 0)
        return noDatabase(database, pristine);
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
    const QString *status = GlobalArg::statusConfigPath();
    for (const QString &file :
         {settings, pristineSettings, database, pristine, status ? *status : QString()}) {
        if (file.isEmpty())
            continue;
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
    // Opening would make an empty one (SQLite makes a missing file), and the database thread opens its file
    // as it starts: it is not started on a file that is not there.
    if (QFileInfo(databaseFile).size() == 0)
        return noDatabase(databaseFile, pristine);
    QString fault;
    DataBaseWrap *wrap = DataBaseWrap::getDbWrap();
    const bool ran = wrap && wrap->sendSqlexec([&fault](QSqlQuery *query, bool) { fault = databaseFault(*query); });
    if (!ran)
        fault = LoadStringFromID(kDoesNotOpenText);
    if (fault.isEmpty())
        return {};
    if (wrap)
        wrap->stopSqlnoWait();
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
