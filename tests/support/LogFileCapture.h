// The client's log file for the span of a test: Qt's messages and the libraries' diagnostic lines go to a
// file of a temporary folder, as in the client, and the test reads the lines back.
#pragma once
#include <QFile>
#include <QStringList>
#include <QTemporaryDir>

#include "settings/KXDebugLog.h"

namespace kxtest {

class LogFileCapture
{
public:
    LogFileCapture() : m_path(m_dir.filePath(QStringLiteral("kxclient.log")))
    {
        m_open = KXDebugLog::install(m_path);
    }
    ~LogFileCapture() { stop(); }
    LogFileCapture(const LogFileCapture &) = delete;
    LogFileCapture &operator=(const LogFileCapture &) = delete;

    bool isOpen() const { return m_open; }
    /** Ends the capture (idempotent); the lines stay readable. */
    void stop()
    {
        if (m_open)
            KXDebugLog::uninstall();
        m_open = false;
    }
    /** The lines written so far, without their ends. */
    QStringList lines() const
    {
        QFile log(m_path);
        if (!log.open(QIODevice::ReadOnly))
            return {};
        return QString::fromUtf8(log.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }

private:
    QTemporaryDir m_dir;
    QString m_path;
    bool m_open = false;
};

} // namespace kxtest
