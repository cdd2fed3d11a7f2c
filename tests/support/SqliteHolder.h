// A second connection to a test's SQLite file, held open in the sqlite3 tool while the code under test
// works: to stand in the way of its locks as another program would.
#pragma once

#include <QByteArray>
#include <QElapsedTimer>
#include <QProcess>
#include <QString>
#include <QStringList>

namespace kxtest {

class SqliteHolder
{
public:
    /** Runs statements (a lock wait each: a statement that failed at once would hold nothing) and returns
     *  once they have run; false, with the tool's error in error(), when one failed or the tool did not
     *  answer within ten seconds. The connection stays as the statements left it until release(). */
    bool hold(const QString &file, const QString &statements)
    {
        m_tool.start(QStringLiteral("sqlite3"),
                     {QStringLiteral("-cmd"), QStringLiteral(".timeout 10000"), file});
        if (!m_tool.waitForStarted(10000)) {
            m_error = "sqlite3 did not start: " + m_tool.errorString().toUtf8();
            return false;
        }
        m_tool.write((statements + QStringLiteral("\nSELECT 'held';\n")).toUtf8());
        QByteArray out;
        QElapsedTimer clock;
        clock.start();
        while (!out.contains("held") && clock.elapsed() < 10000) {
            m_tool.waitForReadyRead(100);
            out += m_tool.readAllStandardOutput();
            m_error += m_tool.readAllStandardError();
        }
        m_error += m_tool.readAllStandardError();
        if (!out.contains("held") && m_error.isEmpty())
            m_error = "sqlite3 gave no answer within ten seconds";
        return out.contains("held") && m_error.isEmpty();
    }
    /** Rolls back whatever the statements began and ends the tool. */
    void release()
    {
        if (m_tool.state() == QProcess::NotRunning)
            return;
        m_tool.write("ROLLBACK;\n.quit\n");
        m_tool.closeWriteChannel();
        if (!m_tool.waitForFinished(10000))
            m_tool.kill();
        m_tool.waitForFinished(10000);
    }
    QByteArray error() const { return m_error; }
    ~SqliteHolder() { release(); }

private:
    QProcess m_tool;
    QByteArray m_error;
};

} // namespace kxtest
