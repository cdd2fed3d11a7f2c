/*
 * Keeps one SQLite connection per thread and runs statements on it. The first handle made on a
 * thread goes through registered(), which opens the file, turns foreign keys on and parks the
 * handle in thread storage; later handles take their state from it through share(). The handles of
 * a thread therefore work with one query object and one pending list, so a statement run through
 * m_query of one handle replaces the result another was still reading. The file path and the
 * read-only flag are global, guarded by a mutex, and are read when a connection is opened.
 */
#include "kxDataBase.h"

#include <QDebug>
#include <QMutex>
#include <QRegularExpression>
#include <QSqlError>
#include <QThreadStorage>

#include "KXAppSettings.h"
#include "KXDebugLine.h"

namespace {

QThreadStorage<kxDataBase *> s_db;

QBasicMutex g_fileMutex;
QString *g_databaseFile = nullptr; // set by setDatabaseFile; lives until exit
bool g_readOnly = false;           // set by setReadOnly, under g_fileMutex

bool runPlain(QSqlQuery &query, const char *sql)
{
    if (query.exec(QString::fromLatin1(sql)))
        return true;
    KXDebugLine() << "sql errno:" << query.lastError().text() << "sql :" << sql;
    return false;
}

} // namespace

kxDataBase::kxDataBase(OpenTag)
    : QSqlDatabase(QStringLiteral("QSQLITE")), m_vecSqls(std::make_shared<QVector<KXSqlStatement>>())
{}

kxDataBase::kxDataBase()
    : QSqlDatabase(QStringLiteral("QSQLITE")), m_vecSqls(std::make_shared<QVector<KXSqlStatement>>())
{
    if (kxDataBase *owner = registered())
        share(*owner);
}

kxDataBase::~kxDataBase() = default;

void kxDataBase::share(const kxDataBase &other)
{
    // Copies of QSqlDatabase and QSqlQuery refer to the same underlying connection and result, so
    // nothing is opened or run again here.
    QSqlDatabase::operator=(other);
    m_query = other.m_query;
    m_vecSqls = other.m_vecSqls;
}

kxDataBase *kxDataBase::registered()
{
    if (s_db.hasLocalData())
        return s_db.localData();
    const QString file = databaseFile();
    if (file.isEmpty())
        return nullptr;
    // The registered handle is always one of our own on the heap: s_db deletes it when the thread ends.
    auto *handle = new kxDataBase(OpenTag{});
    handle->setDatabaseName(file);
    bool readOnly = false;
    {
        QMutexLocker lock(&g_fileMutex);
        readOnly = g_readOnly;
    }
    // Connect options take effect at open(), so they have to be set before it.
    if (readOnly)
        handle->setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
    if (!handle->open()) {
        KXDebugLine() << "open data failed:" << file << handle->lastError().text();
        delete handle;
        return nullptr;
    }
    KXDebugLine() << "open data suc:" << file;
    handle->m_query = QSqlQuery(*handle);
    runPlain(handle->m_query, "PRAGMA foreign_keys = ON");
    // Reached only after a successful open, so a failed attempt leaves no entry and the next
    // handle on this thread tries again.
    s_db.setLocalData(handle);
    return handle;
}

QString kxDataBase::databaseFile()
{
    {
        QMutexLocker lock(&g_fileMutex);
        if (g_databaseFile && !g_databaseFile->isEmpty())
            return *g_databaseFile;
    }
    const KXAppSettings *settings = KXAppSettings::instance();
    return settings ? databaseFileFor(settings->fileName()) : QString();
}

QString kxDataBase::databaseFileFor(const QString &settingsFile)
{
    QString path = settingsFile;
    return path.replace(QStringLiteral(".ini"), QStringLiteral(".db"), Qt::CaseSensitive);
}

void kxDataBase::setReadOnly(bool readOnly)
{
    QMutexLocker lock(&g_fileMutex);
    g_readOnly = readOnly;
}

void kxDataBase::setDatabaseFile(const QString &path)
{
    QMutexLocker lock(&g_fileMutex);
    if (!g_databaseFile)
        g_databaseFile = new QString();
    *g_databaseFile = path;
}

bool kxDataBase::execSql(const KXSqlStatement &statement)
{
    try {
        bool ok = false;
        if (statement.values.isEmpty()) {
            ok = m_query.exec(statement.sql);
        } else {
            ok = m_query.prepare(statement.sql);
            if (ok) {
                for (const QVariant &value : statement.values)
                    m_query.addBindValue(value);
                ok = m_query.exec();
            }
        }
        if (!ok)
            KXDebugLine() << "sql errno:" << m_query.lastError().text() << "sql :" << statement.sql;
        return ok;
    } catch (...) {
        KXDebugLine() << "sql crash errno";
        return false;
    }
}

void kxDataBase::execSqls()
{
    // The handles share this list, so it is copied and emptied before anything runs. A statement
    // that fails is logged and dropped, and the ones after it still run.
    const QVector<KXSqlStatement> pending = *m_vecSqls;
    m_vecSqls->clear();
    for (const KXSqlStatement &statement : pending)
        execSql(statement);
}

QString kxDataBase::getNameByID(const QString &table, long long id)
{
    // A table name cannot be bound as a value and goes into the SQL text, hence the pattern check
    // first.
    static const QRegularExpression kTableName(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]*$"));
    if (!kTableName.match(table).hasMatch()) {
        KXDebugLine() << "getNameByID: not a table name of the schema";
        return QString();
    }
    // A query of its own leaves a result still open in m_query untouched.
    QSqlQuery query(*this);
    query.prepare(QStringLiteral("SELECT Name FROM \"%1\" WHERE ID = ?").arg(table));
    query.addBindValue(QVariant(static_cast<qlonglong>(id)));
    if (!query.exec()) {
        KXDebugLine() << "getNameByID:" << query.lastError().text();
        return QString();
    }
    return query.next() ? query.value(0).toString() : QString();
}

bool kxDataBase::beginTransaction()
{
    // IMMEDIATE takes the write lock at once, so a competing writer shows up here and not at the
    // first change. BEGIN cannot be nested; inside a transaction use a savepoint.
    return runPlain(m_query, "BEGIN IMMEDIATE");
}

bool kxDataBase::endTransaction()
{
    if (runPlain(m_query, "END"))
        return true;
    // A refused commit (another connection still reading when the busy wait ends) leaves the transaction
    // open: every later statement of this connection would go into it, none would reach the file, and the
    // file would stay locked for every other connection.
    runPlain(m_query, "ROLLBACK");
    return false;
}

bool kxDataBase::rollbackTransaction()
{
    return runPlain(m_query, "ROLLBACK");
}

bool kxDataBase::beginSavepoint(const char *name)
{
    // The name goes into the text unquoted, so it must be a plain SQL identifier.
    return runPlain(m_query, QByteArray("SAVEPOINT ").append(name).constData());
}

bool kxDataBase::endSavepoint(const char *name, bool keep)
{
    if (keep)
        return runPlain(m_query, QByteArray("RELEASE ").append(name).constData());
    // ROLLBACK TO undoes the work but leaves the savepoint open, so RELEASE must follow; undone is
    // tested last so that RELEASE runs even after a failed rollback.
    const bool undone = runPlain(m_query, QByteArray("ROLLBACK TO ").append(name).constData());
    return runPlain(m_query, QByteArray("RELEASE ").append(name).constData()) && undone;
}
