// Qt's messages of the application land in its log file with a time stamp and their kind, and never on
// the terminal; the previous handler is back after uninstall.
#include "settings/KXDebugLog.h"

#include <gtest/gtest.h>

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <sys/stat.h>

namespace {

// A file that cannot be opened reads as an empty string, so a missing log shows up in the test
// below as a line count of 0 instead of 3.
QString readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

QtMessageHandler g_seenBy = nullptr;
int g_previousCalls = 0;
void countingHandler(QtMsgType, const QMessageLogContext &, const QString &)
{
    ++g_previousCalls;
}

} // namespace

TEST(DebugLog, MessagesGoToTheFileNotTheTerminal)
{
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    // The data folder does not exist yet: install makes it, for its owner only.
    const QString path = home.filePath(QStringLiteral("kxclient/kxclient.log"));
    g_previousCalls = 0;
    // The counting handler goes in before install, so it is the one that install has to displace
    // and uninstall has to put back. The handler found here is kept for the end of the test.
    g_seenBy = qInstallMessageHandler(countingHandler);

    ASSERT_TRUE(KXDebugLog::install(path));
    testing::internal::CaptureStderr();
    testing::internal::CaptureStdout();
    qDebug() << "open data suc:" << 7;
    qWarning("language: %s is missing", "ENU.xml");
    qInfo() << "no file manager";
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    KXDebugLog::uninstall();
    EXPECT_EQ(g_previousCalls, 0) << "the handler before install saw none of them";
    // Sent after uninstall, this message must raise the counter from 0 to 1 and must be absent
    // from the file.
    qDebug("after uninstall");
    EXPECT_EQ(g_previousCalls, 1) << "uninstall gives the messages back";
    qInstallMessageHandler(g_seenBy);

    const QString text = readAll(path);
    const QStringList lines = text.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // An assertion and not an expectation, because lines[0] to lines[2] are indexed below.
    ASSERT_EQ(lines.size(), 3) << text.toStdString();
    EXPECT_TRUE(lines[0].startsWith(QLatin1Char('['))) << "time stamp first: " << lines[0].toStdString();
    // QDebug puts a space between streamed items, so the text and the 7 arrive as "suc: 7". Only
    // the end is compared, since the time stamp varies.
    EXPECT_TRUE(lines[0].endsWith(QStringLiteral("] debug: open data suc: 7"))) << lines[0].toStdString();
    EXPECT_TRUE(lines[1].endsWith(QStringLiteral("] warning: language: ENU.xml is missing")));
    EXPECT_TRUE(lines[2].endsWith(QStringLiteral("] info: no file manager")));
    EXPECT_FALSE(text.contains(QStringLiteral("after uninstall")));
    EXPECT_EQ(QFileInfo(path).permissions() & (QFile::ReadOther | QFile::ReadGroup), QFile::Permissions());
    EXPECT_EQ(QFileInfo(QFileInfo(path).absolutePath()).permissions() & (QFile::ReadOther | QFile::ExeOther),
              QFile::Permissions());
}

TEST(DebugLog, NarrowsADataFolderAnEarlierRunLeftOpen)
{
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    const QString folder = home.filePath(QStringLiteral("kxclient"));
    ASSERT_TRUE(QDir().mkpath(folder));
    ASSERT_EQ(::chmod(QFile::encodeName(folder).constData(), 0755), 0);
    // The umask belongs to the whole process, so it is put back right after install. With 022 it
    // takes away only write bits, so the 0700 expected below cannot come from it.
    const mode_t before = ::umask(022);
    const bool installed = KXDebugLog::install(folder + QStringLiteral("/kxclient.log"));
    ::umask(before);
    KXDebugLog::uninstall();
    // Checked only after the umask and the handler are back, because a failed assertion leaves the
    // test at once.
    ASSERT_TRUE(installed);
    struct stat status;
    ASSERT_EQ(::stat(QFile::encodeName(folder).constData(), &status), 0);
    EXPECT_EQ(status.st_mode & 07777, 0700u);
}

TEST(DebugLog, PathIsInTheProgramsDataFolder)
{
    const QString path = KXDebugLog::pathFor(QStringLiteral("kxclient"));
    EXPECT_TRUE(path.endsWith(QStringLiteral("/kxclient/kxclient.log"))) << path.toStdString();
    EXPECT_TRUE(path.startsWith(QDir::homePath())) << path.toStdString();
}

TEST(DebugLog, AFileThatDoesNotOpenDropsTheMessages)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // A folder where the file should be: the open fails.
    ASSERT_TRUE(QDir(dir.path()).mkpath(QStringLiteral("log.log")));
    // Even when install reports failure, the warning below has to stay off stderr, and uninstall
    // still follows.
    EXPECT_FALSE(KXDebugLog::install(dir.filePath(QStringLiteral("log.log"))));
    testing::internal::CaptureStderr();
    qWarning("dropped");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    KXDebugLog::uninstall();
}
