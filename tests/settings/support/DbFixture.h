#pragma once

#include <QEvent>
#include <QList>
#include <QObject>
#include <QString>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <vector>

class DataBaseWrap;

/** Collects the events posted to it. */
class EventSink : public QObject
{
public:
    struct Got
    {
        int type = 0;
        int operation = -1;
        bool success = false;
        QString text;
        void *user = nullptr;
    };

    QList<Got> events;

    /** Waits (processing events) until `count` events have arrived. */
    bool waitForEvents(int count, int deadlineMs = 10000);

protected:
    void customEvent(QEvent *event) override;
};

/** Counts the rows written by each committed transaction on the database thread's connection. */
class CommitCounter
{
public:
    /** Installs the hooks through a blocking job; false when the thread has no connection. */
    bool install(DataBaseWrap *wrap);
    /** Rows of each commit that wrote rows, in commit order. */
    std::vector<int> rowsPerCommit() const;

private:
    static void onUpdate(void *self, int, const char *, const char *, long long);
    static int onCommit(void *self);
    static void onRollback(void *self);

    mutable std::mutex m_mutex;
    int m_rows = 0;
    std::vector<int> m_commits;
};

/** A fresh copy of the shipped database in a temporary folder, with the database layer pointed at it.
 *  The database thread starts on the first table call and is stopped after each test. */
class DbFixture : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    QString dbFile() const { return m_file; }
    /** Runs SQL with the sqlite3 tool on the test database (waits for locks). */
    QString sql(const QString &text) const;
    DataBaseWrap *wrap() const;

    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_file;
};
