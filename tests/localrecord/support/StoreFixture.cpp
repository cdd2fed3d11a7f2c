#include "StoreFixture.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QSqlDriver>
#include <QSqlQuery>
#include <QThread>

#include <sqlite3.h>

#include "localrecord/KXLocalRecordSearchEvent.h"
#include "settings/DataBaseWrap.h"
#include "settings/kxDataBase.h"

namespace kxlocalrecord_test {

bool waitFor(const std::function<bool()> &done, int timeoutMs)
{
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > timeoutMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(2);
    }
    return true;
}

void AnswerSink::customEvent(QEvent *event)
{
    Answer answer;
    answer.type = event->type();
    if (auto *search = dynamic_cast<KXLocalRecordSearchEvent *>(event)) {
        answer.value1 = search->m_nValue1;
        answer.value2 = search->m_nValue2;
        answer.records = search->records;
        answer.tableName = search->tableName;
    }
    answers.append(answer);
}

void StoreFixture::SetUp()
{
    ASSERT_TRUE(m_dir.isValid());
    m_dbFile = m_dir.filePath(QStringLiteral("kxclient.db"));
    ASSERT_TRUE(QFile::copy(QStringLiteral(KX_DEFAULT_DB), m_dbFile));
    QFile::setPermissions(m_dbFile, QFile::ReadOwner | QFile::WriteOwner);
    kxDataBase::setDatabaseFile(m_dbFile);
    m_records = m_dir.filePath(QStringLiteral("rec"));
    ASSERT_TRUE(QDir().mkpath(m_records));
}

void StoreFixture::TearDown()
{
    DataBaseWrap::releaseDbWrap();
    kxDataBase::setDatabaseFile(QString());
    QCoreApplication::sendPostedEvents();
}

QString StoreFixture::sql(const QString &text) const
{
    QProcess tool;
    tool.start(QStringLiteral("sqlite3"),
               {QStringLiteral("-cmd"), QStringLiteral(".timeout 5000"), m_dbFile, text});
    EXPECT_TRUE(tool.waitForFinished(30000));
    EXPECT_EQ(tool.exitCode(), 0) << tool.readAllStandardError().toStdString();
    return QString::fromUtf8(tool.readAllStandardOutput()).trimmed();
}

namespace {
// The hooks reach the counters of the running test; the connection and its hooks go at TearDown.
std::atomic<int> *g_written = nullptr;
std::atomic<int> *g_commits = nullptr;

void onUpdate(void *, int, const char *, const char *, sqlite3_int64)
{
    ++*g_written;
}

int onCommit(void *)
{
    if (g_written->exchange(0) > 0)
        ++*g_commits;
    return 0;
}
} // namespace

void StoreFixture::countCommits()
{
    DataBaseWrap *wrap = DataBaseWrap::getDbWrap();
    ASSERT_NE(wrap, nullptr);
    g_written = &m_written;
    g_commits = &m_commits;
    bool installed = false;
    wrap->sendSqlexec([&installed](QSqlQuery *query, bool) {
        const QVariant handle = query->driver()->handle();
        if (!handle.isValid() || qstrcmp(handle.typeName(), "sqlite3*") != 0)
            return;
        sqlite3 *db = *static_cast<sqlite3 *const *>(handle.data());
        sqlite3_update_hook(db, &onUpdate, nullptr);
        sqlite3_commit_hook(db, &onCommit, nullptr);
        installed = true;
    });
    ASSERT_TRUE(installed);
}

QString StoreFixture::makeFile(const QString &day, const QString &name, qint64 bytes)
{
    const QString folder = m_records + QLatin1Char('/') + day;
    EXPECT_TRUE(QDir().mkpath(folder));
    const QString path = folder + QLatin1Char('/') + name;
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QByteArray(int(bytes), 'r'));
    return path;
}

} // namespace kxlocalrecord_test
