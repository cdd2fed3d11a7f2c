// A diagnostic line put together with QDebug's streaming and written to the log file when the statement
// ends: the libraries' replacement for qDebug()/qWarning(), which reach a terminal in every program that
// runs without the client's message handler (tools, tests, benchmarks).
#pragma once
#include <QDebug>
#include <optional>

#include "KXDebugLog.h"

class KXDebugLine
{
public:
    explicit KXDebugLine(QtMsgType type = QtDebugMsg) : m_type(type) { m_stream.emplace(&m_text); }
    ~KXDebugLine()
    {
        m_stream.reset(); // QDebug finishes its text when it goes
        KXDebugLog::writeLine(m_type, m_text.trimmed());
    }
    KXDebugLine(const KXDebugLine &) = delete;
    KXDebugLine &operator=(const KXDebugLine &) = delete;

    template <typename T> KXDebugLine &operator<<(const T &value)
    {
        *m_stream << value;
        return *this;
    }
    KXDebugLine &noquote()
    {
        m_stream->noquote();
        return *this;
    }

private:
    QtMsgType m_type;
    QString m_text;
    std::optional<QDebug> m_stream;
};
