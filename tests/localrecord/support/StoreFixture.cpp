/*
 * Gives each test a writable database file and lets it look at that file from two sides: through
 * the program's database layer and through a separate sqlite3 process. SetUp makes the copy before
 * pointing the layer at it; TearDown drops the commit counter, then the connection, then the path.
 * While a test waits, waitFor keeps the event loop turning so that queued answers can reach an
 * AnswerSink.
 */
#include "StoreFixture.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QThread>

#include "localrecord/KXLocalRecordSearchEvent.h"
#include "settings/DataBaseWrap.h"
#include "settings/kxDataBase.h"

namespace kxlocalrecord_test {

bool waitFor(const std::function<bool()> &done, int timeoutMs)
{
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        // The condition is tested before the clock, so one that already holds succeeds even with a
        // timeout of 0.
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
    // For other event types only the type is kept; the numbers stay 0 and the list empty.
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
    // QFile::copy carries the source's permissions over, so a read-only source would give a copy
    // that cannot be written.
    QFile::setPermissions(m_dbFile, QFile::ReadOwner | QFile::WriteOwner);
    kxDataBase::setDatabaseFile(m_dbFile);
    m_records = m_dir.filePath(QStringLiteral("rec"));
    ASSERT_TRUE(QDir().mkpath(m_records));
}

void StoreFixture::TearDown()
{
    m_counter.reset(); // its hooks go while the connection is there
    DataBaseWrap::releaseDbWrap();
    kxDataBase::setDatabaseFile(QString());
    QCoreApplication::sendPostedEvents();
}

QString StoreFixture::sql(const QString &text) const
{
    QProcess tool;
    // With the timeout sqlite3 waits up to 5 seconds for a lock held by another connection instead
    // of failing at once.
    tool.start(QStringLiteral("sqlite3"),
               {QStringLiteral("-cmd"), QStringLiteral(".timeout 5000"), m_dbFile, text});
    EXPECT_TRUE(tool.waitForFinished(30000));
    EXPECT_EQ(tool.exitCode(), 0) << tool.readAllStandardError().toStdString();
    return QString::fromUtf8(tool.readAllStandardOutput()).trimmed();
}

void StoreFixture::countCommits()
{
    DataBaseWrap *wrap = DataBaseWrap::getDbWrap();
    ASSERT_NE(wrap, nullptr);
    m_counter = std::make_unique<CommitCounter>();
    ASSERT_TRUE(m_counter->install(wrap));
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
