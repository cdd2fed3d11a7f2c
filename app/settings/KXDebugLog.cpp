/*
 * Sends Qt's messages and the program's own lines to one log file through the diagnostic writer of
 * kxcommon. install() opens the file and makes toLog() Qt's message handler; from then on Qt's
 * messages meet those of write() and warn() in writeLine(), which puts the kind of message in
 * front. uninstall() gives Qt its former handler back before it closes the writer. The two globals
 * carry that state between the calls and have no lock.
 */
#include "KXDebugLog.h"

#include <QDir>
#include <cstdarg>
#include <QFileInfo>

#include <kxcommon/LogWriter.h>

#include "KXPrivateFile.h"

namespace {

QtMessageHandler g_previous = nullptr;
bool g_installed = false;

const char *typeName(QtMsgType type)
{
    switch (type) {
    case QtDebugMsg:
        return "debug";
    case QtInfoMsg:
        return "info";
    case QtWarningMsg:
        return "warning";
    case QtCriticalMsg:
        return "critical";
    case QtFatalMsg:
        return "fatal";
    }
    return "message";
}

void toLog(QtMsgType type, const QMessageLogContext &, const QString &message)
{
    KXDebugLog::writeLine(type, message);
}

} // namespace

QString KXDebugLog::pathFor(const QString &programName)
{
    const QString folder = QDir::home().filePath(programName);
    return QDir(folder).filePath(programName + QStringLiteral(".log"));
}

bool KXDebugLog::install(const QString &path)
{
    const QString folder = QFileInfo(path).absolutePath();
    // The log names devices and accounts: its folder is the owner's only, even if an earlier run opened it.
    QDir().mkpath(QFileInfo(folder).absolutePath());
    KXPrivateFile::makeFolder(folder, nullptr);
    kxcommon::CLogWriter &writer = kxcommon::diagnosticWriter();
    writer.close();
    const bool opened = writer.open(QFile::encodeName(path).toStdString(), true);
    // A repeated install() only changes the file. Storing the handler again would save toLog
    // itself as the previous one, and uninstall() would then put it back.
    if (!g_installed) {
        g_previous = qInstallMessageHandler(toLog);
        g_installed = true;
    }
    return opened;
}

void KXDebugLog::writeLine(QtMsgType type, const QString &text)
{
    // The text is passed as an argument and not as the format, so a percent sign in a message
    // stays as it is.
    kxcommon::diagnosticWriter().write("%s: %s\n", typeName(type), text.toUtf8().constData());
}

void KXDebugLog::write(const char *format, ...)
{
    va_list args;
    va_start(args, format);
    const QString text = QString::vasprintf(format, args);
    va_end(args);
    writeLine(QtDebugMsg, text);
}

void KXDebugLog::warn(const char *format, ...)
{
    va_list args;
    va_start(args, format);
    const QString text = QString::vasprintf(format, args);
    va_end(args);
    writeLine(QtWarningMsg, text);
}

void KXDebugLog::uninstall()
{
    if (!g_installed)
        return;
    qInstallMessageHandler(g_previous);
    g_previous = nullptr;
    g_installed = false;
    kxcommon::diagnosticWriter().close();
}
