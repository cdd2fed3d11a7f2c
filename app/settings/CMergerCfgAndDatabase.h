#pragma once

#include <QString>
#include <QVector>

class QSqlDatabase;
class QSqlQuery;

/** Folds the settings file and the database of an earlier installation (the "backup" folder in the data
 *  folder) into the current ones at start-up.
 *  The settings merge keeps every current key's value and copies the keys only the old file has. The
 *  database merge reads the old file read-only and writes the current one in one transaction: an old row
 *  whose key is free is inserted, one equal to the current row of its key is already there, and one that
 *  differs from it fails the whole merge, which then leaves both files as they were.
 *  Thread: the caller's, before the database thread opens its connection. */
class CMergerCfgAndDatabase
{
public:
    /** What the database merge did with one table. */
    struct TableMerge
    {
        QString table;
        int inserted = 0;
        int alreadyPresent = 0;
    };

    /** The database connections of a merge: the old file and the current one. */
    static constexpr char kOldConnection[] = "sqlite_connection_back";
    static constexpr char kCurrentConnection[] = "sqlite_connection";

    CMergerCfgAndDatabase() = default;

    /** Copies the keys of the old INI file that the current one lacks into it, and the old language when
     *  the current language mask offers it. The old file is never written; it is removed when deleteOld is
     *  set and the current file was written.
     *  Returns false when the current file could not be written or the old one could not be read (the old
     *  file then stays); true also when there is no old file. */
    static bool MergerConfig(const QString &current, const QString &old, bool deleteOld);

    /** Merges the tables of the old database that the current one has too, in one transaction on the
     *  current file. The old file is removed when deleteOld is set and the merge succeeded.
     *  Returns false when a table could not be merged (conflicting row, old column the current table lacks,
     *  failed statement): nothing was written and both files are kept. True also when there is no old
     *  file, or when either file cannot be opened (the old one is then kept).
     *  report, when given, gets one entry per merged table. */
    static bool MergerDatabase(const QString &current, const QString &old, bool deleteOld,
                               QVector<TableMerge> *report = nullptr);

    /** Copies the rows of one table from the old connection to the current one, inside the caller's
     *  transaction. table is the current schema's name of a table both files have.
     *  Returns false on a conflicting row, an old column the current table lacks, or a failed statement;
     *  the cause is logged with the table and the row's key (never its values). */
    static bool MergerTwoTable(QSqlQuery &oldQuery, QSqlQuery &currentQuery, const QString &table,
                               TableMerge *result = nullptr);

    /** Closes and releases each open connection (clearing the caller's handle), then removes the file at
     *  oldPath when deleteOld is set. */
    static void CloseDbAndDelFile(QSqlDatabase *oldDb, QSqlDatabase *currentDb, const QString &oldPath,
                                  bool deleteOld);

    /** The start-up merge: when dataFolder holds a "backup" folder, merges the database there that has the
     *  file name of the database belonging to settingsFile into it and then, when that succeeded, the
     *  settings file of settingsFile's name into settingsFile (and writes the shared settings object's
     *  pending changes). Each merged old file is removed.
     *  Returns false when the database merge failed: the current database, the current settings and both
     *  old files are then kept as they were, and start-up goes on with them. */
    static bool mergeBackupAtStartup(const QString &dataFolder, const QString &settingsFile);
};
