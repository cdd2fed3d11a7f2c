// The application's diagnostic lines (Qt's debug, info, warning and critical messages, ours and Qt's
// own): to a log file through the shared log writer, never to the terminal.
#pragma once
#include <QString>

class KXDebugLog
{
public:
    /** The log file of a program: "<home>/<program name>/<program name>.log", the program's data folder. */
    static QString pathFor(const QString &programName);
    /** Routes Qt's messages to path (append; the file and a missing folder are made readable by their
     *  owner only). A fatal message also reaches standard error, as the process ends with it.
     *  Returns false when the file does not open; the messages are dropped then.
     *  Thread: the main thread, before other threads log. */
    static bool install(const QString &path);
    /** Gives Qt's messages back to the handler that was in place before install. */
    static void uninstall();
    /** One diagnostic line ("debug: " and the printf-formatted text) straight to the log file: never to a
     *  terminal, whatever message handler the program runs with; nothing while no file is open. */
    static void write(const char *format, ...) __attribute__((format(printf, 1, 2)));
    /** As write, with "warning: " before the text. */
    static void warn(const char *format, ...) __attribute__((format(printf, 1, 2)));
    /** One finished line of the given kind ("debug", "warning", ...) straight to the log file. */
    static void writeLine(QtMsgType type, const QString &text);
};
