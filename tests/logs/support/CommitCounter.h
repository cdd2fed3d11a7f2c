// Counts the rows written by each committed transaction on the database thread's connection.
#pragma once

#include <mutex>
#include <vector>

class DataBaseWrap;

class CommitCounter
{
public:
    ~CommitCounter();
    /** Installs the hooks through a blocking job; false when the thread has no connection. */
    bool install(DataBaseWrap *wrap);
    /** Rows of each commit that wrote rows, in commit order. */
    std::vector<int> rowsPerCommit() const;

private:
    static void onUpdate(void *self, int, const char *, const char *, long long);
    static int onCommit(void *self);
    static void onRollback(void *self);

    DataBaseWrap *m_wrap = nullptr;
    mutable std::mutex m_mutex;
    int m_rows = 0;
    std::vector<int> m_commits;
};
