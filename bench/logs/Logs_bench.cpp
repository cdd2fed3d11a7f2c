// The log page over large tables: 100,000 rows each in TOperationLog and TAlarmLog made with the sqlite3
// tool, then, for each table, the time from opening the page to a search of all rows shown, the time to
// page through every page, and the same SELECT run by the sqlite3 tool as the reference; last the peak
// resident memory. Run it from a Release build under Xvfb:
//   xvfb-run -a build/release/bench/logs/kxlogs_bench [--rows N]
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QTest>

#include <cstdio>
#include <cstring>
#include <sys/resource.h>

#include "widgets/CXmlLanguage.h"
#include "settings/DataBaseWrap.h"
#include "logs/KXLocalLogsModel.h"
#include "logs/KXLogPage.h"
#include "logs/KXLogWriter.h"
#include "settings/KXUser.h"
#include "widgets/KXXPComboBox.h"
#include "widgets/KxDateTimeEdit.h"
#include "shell/Model_ServiceLocator.h"
#include "settings/kxDataBase.h"
#include "support/TestHome.h"

namespace {

QString sqlite(const QString &file, const QString &script)
{
    QProcess tool;
    tool.start(QStringLiteral("sqlite3"), {QStringLiteral("-cmd"), QStringLiteral(".timeout 60000"), file});
    tool.waitForStarted();
    tool.write(script.toUtf8());
    tool.closeWriteChannel();
    tool.waitForFinished(-1);
    return QString::fromUtf8(tool.readAllStandardOutput()).trimmed();
}

// Rows spread over one day, newest at the end of the day; the account 1 owns them.
void fill(const QString &file, int rows)
{
    const QString day = QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd"));
    sqlite(file, QStringLiteral(
                     "INSERT INTO TUser(ID, Name, Type) VALUES(1000, 'bench', 0);\n"
                     "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < %1)\n"
                     "INSERT INTO TOperationLog(UserID, GroupID, GroupChannelID, HappenTime, LogType, "
                     "Content, Comment, UserName, GroupName, ChannelName, DeviceName) SELECT 1000, -1, -1, "
                     "'%2 ' || printf('%02d:%02d:%02d', (i / 3600) % 24, (i / 60) % 60, i % 60), 1, 0, '', "
                     "'bench', 'g', 'c', 'd' || i FROM n;\n"
                     "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < %1)\n"
                     "INSERT INTO TAlarmLog(UserID, GroupID, GroupDeviceID, GroupChannelID, HappenTime, "
                     "LogType, Content, Comment) SELECT 1000, 1, 1, 1, '%2 ' || printf('%02d:%02d:%02d', "
                     "(i / 3600) % 24, (i / 60) % 60, i % 60), 3, 3, '' FROM n;\n")
                     .arg(rows - 1)
                     .arg(day));
}

long peakRssKb()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// Opens the page, searches main kind `kind` over today and returns {open+search ms, paging ms, rows}.
void measure(int kind, const char *table, const QString &file)
{
    QElapsedTimer clock;
    clock.start();
    auto *page = new KXLogPage;
    page->resize(1024, 768);
    page->show();
    if (!QTest::qWaitForWindowExposed(page))
        std::printf("the page was not shown\n");
    page->ui().m_pComMainType->setCurrentIndex(kind);
    emit page->ui().m_pComMainType->activated(kind);
    const QString before = page->ui().m_pLabItems->text();
    page->ui().m_pBtnSearch->click();
    while (page->ui().m_pLabItems->text() == before || page->waitingDialog())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 100);
    QCoreApplication::processEvents();
    const qint64 shown = clock.elapsed();
    const int rows = page->model()->itemCount();
    clock.restart();
    for (int p = 2; p <= page->pageCount(); ++p) {
        page->nextPage();
        QCoreApplication::processEvents();
    }
    const qint64 paged = clock.elapsed();
    delete page;

    const QString day = QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd"));
    clock.restart();
    const QString count = sqlite(
        file, QStringLiteral("SELECT COUNT(*) FROM (SELECT * FROM %1 WHERE HappenTime >= '%2 00:00:00' AND "
                             "HappenTime <= '%2 23:59:59' ORDER BY HappenTime DESC);")
                  .arg(QString::fromLatin1(table), day));
    const qint64 reference = clock.elapsed();
    std::printf(
        "%-14s rows %7d  open+search %6lld ms  page through %6lld ms  sqlite3 reference %6lld ms (%s rows)\n",
        table, rows, static_cast<long long>(shown), static_cast<long long>(paged),
        static_cast<long long>(reference), count.toUtf8().constData());
}

} // namespace

int main(int argc, char **argv)
{
    int rows = 100000;
    for (int i = 1; i + 1 < argc; ++i)
        if (!std::strcmp(argv[i], "--rows"))
            rows = std::atoi(argv[i + 1]);
    kxtest::TestHome home(kxtest::TestHome::Settings);
    if (!home.isValid())
        return 2;
    QApplication app(argc, argv);
    InitXmlLanguage(QStringLiteral(KX_SOURCE_DIR "/res/Language/ENU.xml"));
    const QString file = home.filePath(QStringLiteral("kxclient.db"));
    QFile::copy(QStringLiteral(KX_DEFAULT_DB), file);
    QFile::setPermissions(file, QFile::ReadOwner | QFile::WriteOwner);
    fill(file, rows);
    kxDataBase::setDatabaseFile(file);
    Model_ServiceLocator registry;
    KXUser account;
    account.m_nID = 1000;
    account.m_strName = QStringLiteral("bench");
    account.m_nType = 0;
    Model_ServiceLocator::setCurUser(&account);
    KXLogWriter writer;
    KXLog::setInstance(&writer);
    measure(1, "TOperationLog", file);
    measure(0, "TAlarmLog", file);
    std::printf("peak RSS %ld kB\n", peakRssKb());
    KXLog::setInstance(nullptr);
    Model_ServiceLocator::setCurUser(nullptr);
    DataBaseWrap::releaseDbWrap();
    return 0;
}
