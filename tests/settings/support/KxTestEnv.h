#pragma once

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QString>
#include <QStringList>

#include <functional>

/** The process-wide test set-up: a QCoreApplication, HOME in a temporary folder and a program folder in
 *  another, with the settings paths pointing there. Built before the first test runs. */
namespace kxtest {

/** The temporary home folder of this test process. */
QString homeDir();
/** The temporary program folder (settings file, database) of this test process. */
QString programDir();

/** Processes events until the condition holds or the deadline passes; returns the condition. */
bool waitFor(const std::function<bool()> &condition, int deadlineMs = 10000);

/** Runs a program with an argument list; returns its standard output, trimmed. exitCode gets its code,
 *  errorOutput its standard error. */
QString run(const QString &program, const QStringList &arguments, int *exitCode = nullptr,
            const QByteArray &input = QByteArray(), QString *errorOutput = nullptr);

/** Runs SQL (or a dot command) with the sqlite3 tool on a database file, waiting for locks; returns its
 *  output, trimmed. */
QString sqlite(const QString &file, const QString &text);

} // namespace kxtest
