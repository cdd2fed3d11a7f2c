// One instance per user and program: real processes of a small program on the application object.
#include <QApplication>
#include <QDesktopWidget>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <memory>

#include "shell/CSingleApp.h"

namespace {

// Generous: under a loaded test machine a sanitizer build starts and ends slowly.
constexpr int kProcessWaitMs = 60000;
// The probe's file name is also the name of the socket entry it makes in the runtime folder;
// socketPath() relies on that.
const QString kProbe = QStringLiteral(KX_BINARY_DIR "/tests/shell/kxsingleapp_probe");

// Type and permission bits of the entry itself, as lstat does not follow a symbolic link. A
// missing entry gives 0, which is no socket but would pass a test for absent group and other bits;
// S_ISSOCK is therefore checked as well.
mode_t modeOf(const QString &path)
{
    struct stat st = {};
    if (lstat(QFile::encodeName(path).constData(), &st) != 0)
        return 0;
    return st.st_mode;
}

// One probe process, driven through its standard input and output. Its life is bound to the
// object, so a test that leaves early on a failed assertion leaves no process running.
class Instance
{
public:
    Instance(const QString &program, const QProcessEnvironment &env)
    {
        m_process.setProcessEnvironment(env);
        // The probe's error output goes to the test's own, so line() sees nothing but the probe's
        // standard output.
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        // Returns before the program is up. A program that cannot be started shows later, as an
        // empty line().
        m_process.start(program, QStringList());
    }
    ~Instance()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished(5000);
        }
    }
    /** The next line the program prints; empty after kProcessWaitMs. */
    QString line()
    {
        // Output may arrive in pieces, so the check for a whole line is repeated after each
        // arrival. The time limit applies to each wait, not to the whole line.
        while (!m_process.canReadLine()) {
            if (!m_process.waitForReadyRead(kProcessWaitMs))
                return QString();
        }
        return QString::fromUtf8(m_process.readLine()).trimmed();
    }
    /** Ends the program as its input closes; its exit code, -1 when it does not end. */
    int end()
    {
        // The probe then reads end of file from its standard input and quits its event loop, which
        // is the orderly way out.
        m_process.closeWriteChannel();
        return finished();
    }
    int finished()
    {
        // A crash counts as -1 too, so it cannot be mistaken for an exit code of the probe.
        if (!m_process.waitForFinished(kProcessWaitMs) || m_process.exitStatus() != QProcess::NormalExit)
            return -1;
        return m_process.exitCode();
    }
    void crash()
    {
        // On Unix this is SIGKILL: no destructor runs in the probe, so its socket entry stays on
        // disk.
        m_process.kill();
        m_process.waitForFinished(5000);
    }

private:
    QProcess m_process;
};

// Each test has its own runtime folder, which keeps its probes apart from those of other tests.
class SingleInstance : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_runtime.isValid());
        ASSERT_TRUE(QFileInfo(kProbe).isExecutable());
    }
    QProcessEnvironment envFor(const QString &runtimeFolder) const
    {
        // The rest of the environment is kept, as the probe needs the display to show its window.
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtimeFolder);
        return env;
    }
    std::unique_ptr<Instance> start(const QString &runtimeFolder, const QString &program = kProbe) const
    {
        return std::make_unique<Instance>(program, envFor(runtimeFolder));
    }
    // For example <runtime folder>/kxsingleapp_probe.
    QString socketPath() const { return m_runtime.filePath(QFileInfo(kProbe).fileName()); }

    QTemporaryDir m_runtime;
};

} // namespace

TEST_F(SingleInstance, SecondStartEndsAndBringsTheFirstWindowForward)
{
    auto first = start(m_runtime.path());
    // Waiting for this line is needed for the order: the probe prints it after the instance check,
    // so the second start surely meets a running first.
    ASSERT_EQ(first->line(), QStringLiteral("first ") + socketPath());
    EXPECT_EQ(modeOf(m_runtime.path()) & 0777, 0700u);
    EXPECT_TRUE(S_ISSOCK(modeOf(socketPath())));
    EXPECT_EQ(modeOf(socketPath()) & 077, 0u) << "the socket is open to its user only";

    auto second = start(m_runtime.path());
    EXPECT_EQ(second->line(), QStringLiteral("running"));
    EXPECT_EQ(second->finished(), 0);

    // The window was created at 0, 0, so the centre shows that it was moved: on a 1920 × 1080
    // desktop it is 810, 440. The probe reads the position when the window leaves the minimised
    // state, so the move must have happened by then.
    const QRect desktop = QApplication::desktop()->geometry();
    EXPECT_EQ(first->line(), QStringLiteral("normal %1 %2")
                                 .arg((desktop.width() - 300) / 2)
                                 .arg((desktop.height() - 200) / 2));
    EXPECT_EQ(first->end(), 0);
    EXPECT_FALSE(QFileInfo::exists(socketPath())) << "the server takes its entry away when it closes";
}

TEST_F(SingleInstance, AnotherRuntimeFolderOrProgramNameIsAnotherInstance)
{
    QTemporaryDir otherRuntime;
    QTemporaryDir otherProgramFolder;
    const QString renamed = otherProgramFolder.filePath(QStringLiteral("kxsingleapp_other"));
    // The copy keeps the permissions, so it can be run; only its name differs from the first
    // program.
    ASSERT_TRUE(QFile::copy(kProbe, renamed));
    struct Case
    {
        const char *why;
        QString runtime;
        QString program;
    };
    const Case cases[] = {
        {"another user's runtime folder", otherRuntime.path(), kProbe},
        {"an executable of another name", m_runtime.path(), renamed},
    };
    // Stays running through both cases; a start wrongly taken for the same instance would print
    // "running".
    auto first = start(m_runtime.path());
    ASSERT_TRUE(first->line().startsWith(QStringLiteral("first ")));
    for (const Case &c : cases) {
        SCOPED_TRACE(c.why);
        auto other = start(c.runtime, c.program);
        EXPECT_TRUE(other->line().startsWith(QStringLiteral("first ")));
        EXPECT_EQ(other->end(), 0);
    }
    EXPECT_EQ(first->end(), 0);
}

TEST_F(SingleInstance, StaleEntryOfACrashedInstanceIsReplacedAndNothingElseRemoved)
{
    auto crashed = start(m_runtime.path());
    ASSERT_TRUE(crashed->line().startsWith(QStringLiteral("first ")));
    crashed->crash();
    ASSERT_TRUE(S_ISSOCK(modeOf(socketPath()))) << "a killed instance leaves its entry behind";
    // An ordinary file beside the stale socket, to show that the clean-up takes away no more than
    // its own entry.
    QFile neighbour(m_runtime.filePath(QStringLiteral("other-program")));
    ASSERT_TRUE(neighbour.open(QIODevice::WriteOnly));
    neighbour.close();

    auto next = start(m_runtime.path());
    EXPECT_EQ(next->line(), QStringLiteral("first ") + socketPath());
    EXPECT_TRUE(neighbour.exists());
    // The path alone would not prove a live server; a third start that gets an answer does.
    auto third = start(m_runtime.path());
    EXPECT_EQ(third->line(), QStringLiteral("running")) << "the replacement entry is listened on";
    EXPECT_EQ(third->finished(), 0);
    EXPECT_EQ(next->end(), 0);
}

TEST_F(SingleInstance, RuntimeFolderIsMadePrivateOrFoundPerUser)
{
    // Mode 0755, which the probe has to narrow to 0700 at start.
    ASSERT_TRUE(QFile::setPermissions(m_runtime.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                            QFileDevice::ExeOwner | QFileDevice::ReadGroup |
                                                            QFileDevice::ExeGroup | QFileDevice::ReadOther |
                                                            QFileDevice::ExeOther));
    {
        auto open = start(m_runtime.path());
        EXPECT_TRUE(open->line().startsWith(QStringLiteral("first ")));
        EXPECT_EQ(modeOf(m_runtime.path()) & 0777, 0700u);
        EXPECT_EQ(open->end(), 0);
    }
    // Without XDG_RUNTIME_DIR: a folder of the user's own under the temporary folder.
    QTemporaryDir temp;
    // Built by hand because envFor() would set the very variable that must be absent. Qt takes its
    // temporary folder from TMPDIR, which keeps the fallback folder inside temp.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("XDG_RUNTIME_DIR"));
    env.insert(QStringLiteral("TMPDIR"), temp.path());
    Instance fallback(kProbe, env);
    const QString line = fallback.line();
    ASSERT_TRUE(line.startsWith(QStringLiteral("first ") + temp.path() + QStringLiteral("/runtime-"))) << qPrintable(line);
    // Skips the six characters of "first " and drops the socket's name, which leaves the runtime
    // folder.
    const QString folder = QFileInfo(line.mid(6)).absolutePath();
    EXPECT_EQ(modeOf(folder) & 0777, 0700u);
    EXPECT_EQ(fallback.end(), 0);
}
