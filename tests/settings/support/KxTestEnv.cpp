/*
 * Builds the process-wide surroundings for the tests and offers helpers to wait for a condition
 * and to run external programs. The environment registers itself during static initialization, and
 * gtest calls its SetUp before the first test. homeDir and programDir read it through s_env, so
 * they are valid only between SetUp and TearDown.
 */
#include "KxTestEnv.h"

#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

#include "settings/GlobalArg.h"
#include "settings/KXAppIdentity.h"

namespace {

class QtEnvironment : public ::testing::Environment
{
public:
    void SetUp() override
    {
        m_home = std::make_unique<QTemporaryDir>();
        m_program = std::make_unique<QTemporaryDir>();
        ASSERT_TRUE(m_home->isValid() && m_program->isValid());
        // HOME is redirected before the application object and the settings paths are created, so
        // that they see the temporary folder.
        qputenv("HOME", m_home->path().toLocal8Bit());
        // QCoreApplication keeps references to argc and argv, which must live as long as it does,
        // hence static.
        static int argc = 1;
        static char name[] = "kxsettings_tests";
        static char *argv[] = {name, nullptr};
        m_app = std::make_unique<QCoreApplication>(argc, argv);
        GlobalArg::initForProgram(m_program->path(), QString::fromLatin1(kKxProgramName));
        s_env = this;
    }

    void TearDown() override
    {
        s_env = nullptr;
        m_app.reset();
    }

    static QtEnvironment *s_env;
    std::unique_ptr<QTemporaryDir> m_home;
    std::unique_ptr<QTemporaryDir> m_program;
    std::unique_ptr<QCoreApplication> m_app;
};

QtEnvironment *QtEnvironment::s_env = nullptr;

// gtest takes ownership of the environment and deletes it.
[[maybe_unused]] ::testing::Environment *const g_env = ::testing::AddGlobalTestEnvironment(new QtEnvironment);

} // namespace

namespace kxtest {

QString homeDir()
{
    return QtEnvironment::s_env->m_home->path();
}

QString programDir()
{
    return QtEnvironment::s_env->m_program->path();
}

bool waitFor(const std::function<bool()> &condition, int deadlineMs)
{
    QElapsedTimer timer;
    timer.start();
    while (!condition()) {
        if (timer.elapsed() > deadlineMs)
            return condition();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

QString run(const QString &program, const QStringList &arguments, int *exitCode, const QByteArray &input,
            QString *errorOutput)
{
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForStarted(10000)) {
        if (exitCode)
            *exitCode = -1;
        return QString();
    }
    if (!input.isEmpty())
        process.write(input);
    // Closing the input lets a program that reads to the end of it finish.
    process.closeWriteChannel();
    process.waitForFinished(60000);
    // A crash is reported as -1, like a failed start.
    if (exitCode)
        *exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    if (errorOutput)
        *errorOutput = QString::fromUtf8(process.readAllStandardError());
    return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
}

QString sqlite(const QString &file, const QString &text)
{
    // The -cmd option runs before the SQL text, so the wait of up to 5000 ms for a lock already
    // applies to it.
    return run(QStringLiteral("sqlite3"),
               {QStringLiteral("-batch"), QStringLiteral("-noheader"), QStringLiteral("-cmd"),
                QStringLiteral(".timeout 5000"), file, text});
}

} // namespace kxtest
