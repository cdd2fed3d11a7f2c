// A fresh copy of the shipped database in a folder of the test's own, with the database layer pointed at
// it; the database thread is stopped after each test.
#pragma once

#include <QEvent>
#include <QList>
#include <QObject>
#include <QString>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "CommitCounter.h"
#include "localrecord/KXLocalRecordFileInfo.h"

namespace kxlocalrecord_test {

/** Runs the Qt event loop until done holds or timeoutMs has passed; returns whether it held. */
bool waitFor(const std::function<bool()> &done, int timeoutMs = 20000);

/** Keeps the answers of the index's queued searches. */
class AnswerSink : public QObject
{
public:
    struct Answer
    {
        int type = 0;
        quint64 value1 = 0;
        quint64 value2 = 0;
        QList<KXLocalRecordFileInfo> records;
        QString tableName;
    };
    QList<Answer> answers;

protected:
    void customEvent(QEvent *event) override;
};

class StoreFixture : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    /** Runs SQL with the sqlite3 tool on the test database; its output, trimmed. */
    QString sql(const QString &text) const;
    /** Counts the commits that wrote rows on the database thread's connection from now on. */
    void countCommits();
    int commits() const { return m_counter ? int(m_counter->rowsPerCommit().size()) : 0; }
    /** A file of the given size (bytes) at folder/day/name, made with its folders. */
    QString makeFile(const QString &day, const QString &name, qint64 bytes = 16);

    QTemporaryDir m_dir;
    QString m_dbFile;
    QString m_records; ///< a save folder inside m_dir
    std::unique_ptr<CommitCounter> m_counter;
};

} // namespace kxlocalrecord_test
