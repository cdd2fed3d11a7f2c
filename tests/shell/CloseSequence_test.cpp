// What the end of a run does outside the windows: the face-picture cache removal and the restart.
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include "shell/KXCloseSequence.h"

namespace {

// A failed open ends only this helper, since ASSERT_TRUE returns from the function it stands in;
// the test itself runs on.
void touch(const QString &path)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("x");
}

} // namespace

TEST(CloseSequence, FaceCacheGoesOnlyFromInsideTheDataFolder)
{
    QTemporaryDir root;
    const QString data = root.filePath(QStringLiteral("kxclient"));
    const QString outside = root.filePath(QStringLiteral("elsewhere"));
    struct Case
    {
        const char *why;
        QString cache;   // the folder handed over
        QString watched; // the folder that must go, or stay
        bool removed;
    };
    // The dot-dot and link cases begin with the data folder's path yet lead to its sibling, so
    // comparing the path text alone would let them through. Where the path handed over is empty or
    // missing, the data folder itself is watched and must survive.
    const Case cases[] = {
        {"the cache inside, with files", data + QStringLiteral("/facePicChche"), data + QStringLiteral("/facePicChche"), true},
        {"the data folder itself", data, data, false},
        {"a folder outside", outside, outside, false},
        {"dot-dot out of the data folder", data + QStringLiteral("/../elsewhere"), outside, false},
        {"a link inside that points outside", data + QStringLiteral("/link"), outside, false},
        {"an empty path", QString(), data, false},
        {"a missing folder", data + QStringLiteral("/gone"), data, false},
    };
    // The tree is built anew in each round because the first case deletes the cache folder. The
    // link stays from the first round, so later QFile::link calls fail and their result is
    // ignored.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.why);
        QDir(root.path()).mkpath(QStringLiteral("kxclient/facePicChche/sub"));
        QDir(root.path()).mkpath(QStringLiteral("elsewhere"));
        touch(data + QStringLiteral("/facePicChche/sub/a.jpg"));
        touch(outside + QStringLiteral("/keep.jpg"));
        QFile::link(outside, data + QStringLiteral("/link"));
        EXPECT_EQ(KXCloseSequence::removeFaceCache(c.cache, data), c.removed);
        EXPECT_EQ(QDir(c.watched).exists(), !c.removed);
        EXPECT_TRUE(QFile::exists(outside + QStringLiteral("/keep.jpg")));
    }
}

TEST(CloseSequence, RestartStartsTheProgramWithoutAShell)
{
    QTemporaryDir dir;
    const QString marker = dir.filePath(QStringLiteral("started"));
    // Quotes and a command substitution in the folder name stay plain characters of the path.
    ASSERT_TRUE(QDir(dir.path()).mkpath(QStringLiteral("a \"b\" $(touch x)")));
    const QString program = dir.filePath(QStringLiteral("a \"b\" $(touch x)/kxclient"));
    QFile script(program);
    ASSERT_TRUE(script.open(QIODevice::WriteOnly));
    // The marker's path travels in the environment, so the argument count written to it is 0
    // unless restartProgram adds arguments.
    script.write("#!/bin/sh\necho \"$#\" > \"$KX_RESTART_MARKER\"\n");
    // Linux refuses to execute a file that is still open for writing.
    script.close();
    script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    qputenv("KX_RESTART_MARKER", marker.toLocal8Bit());

    const qint64 pid = KXCloseSequence::restartProgram(program);
    ASSERT_GT(pid, 0);
    int status = 0;
    // waitpid accepts only a direct child of the test. It also ensures that the script has ended
    // before its marker is read.
    ASSERT_EQ(waitpid(pid_t(pid), &status, 0), pid_t(pid));
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    QFile started(marker);
    ASSERT_TRUE(started.open(QIODevice::ReadOnly));
    EXPECT_EQ(started.readAll().trimmed(), QByteArray("0")) << "started with no arguments";
    // A shell would have run the substitution and left a file x in its working directory.
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("x"))));
    EXPECT_FALSE(QFile::exists(QStringLiteral("x")));

    EXPECT_EQ(KXCloseSequence::restartProgram(dir.filePath(QStringLiteral("missing"))), -1);
    qunsetenv("KX_RESTART_MARKER");
}
