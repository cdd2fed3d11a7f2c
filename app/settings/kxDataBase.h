#pragma once

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>
#include <QVector>

#include <memory>

#include "KXSqlStatement.h"

/** A handle on the SQLite connection of the current thread.
 *  The first handle made on a thread opens the database file and registers the connection for that thread;
 *  every later handle on the thread shares that connection, its one query object and its list of pending
 *  statements. The registered connection lives until its thread ends. Every connection runs
 *  "PRAGMA foreign_keys = ON".
 *  Thread: a handle is used only on the thread that made it (the database thread, see DataBaseWrap). */
class kxDataBase : public QSqlDatabase
{
public:
    /** Shares the thread's connection, opening it first when the thread has none. When the database cannot
     *  be opened the handle stays unopened (isOpen() false). */
    kxDataBase();
    ~kxDataBase();

    kxDataBase(const kxDataBase &) = delete;
    kxDataBase &operator=(const kxDataBase &) = delete;

    /** The registered handle of the current thread, opening the connection when there is none yet.
     *  Returns null when the database cannot be opened. */
    static kxDataBase *registered();

    /** The database file: the one set by setDatabaseFile, else the settings file with every ".ini"
     *  replaced by ".db". */
    static QString databaseFile();
    /** The database path that belongs to a settings file path. */
    static QString databaseFileFor(const QString &settingsFile);
    /** Makes connections opened from now on use this file; an empty path returns to the settings rule.
     *  For programs and tests that work on a given database. */
    static void setDatabaseFile(const QString &path);
    /** Makes connections opened from now on read-only: a missing file is not created, nothing is changed.
     *  For programs that only look at a database. */
    static void setReadOnly(bool readOnly);

    /** Runs the statement through m_query with its values bound.
     *  Returns false on failure, after a debug line with the driver's error text and the statement's text
     *  (never its values). */
    bool execSql(const KXSqlStatement &statement);
    /** Runs every pending statement in order, then empties the pending list. */
    void execSqls();
    /** Name column of the row with this id in a table of our schema; empty when there is none. */
    QString getNameByID(const QString &table, long long id);

    /** "BEGIN IMMEDIATE"; false (with a debug line) when it fails. */
    bool beginTransaction();
    /** "END"; false (with a debug line) when it fails, and then the transaction is rolled back. */
    bool endTransaction();
    /** "ROLLBACK"; false (with a debug line) when it fails. */
    bool rollbackTransaction();
    /** Opens a savepoint: a unit of work that can be undone inside (or without) a transaction. */
    bool beginSavepoint(const char *name);
    /** Keeps (keep true) or undoes the work since the savepoint, and closes it. */
    bool endSavepoint(const char *name, bool keep);

    QSqlQuery m_query;
    std::shared_ptr<QVector<KXSqlStatement>> m_vecSqls;

private:
    struct OpenTag
    {
    };
    explicit kxDataBase(OpenTag);
    void share(const kxDataBase &other);
};
