// devsim's test counters, read over a connection of the test's own (a test that uses them links kxnet).
#pragma once

#include <QString>

#include "kxnet.h"

namespace kxdev_test {

class DevsimCounters
{
public:
    DevsimCounters(int port, const QString &password, const char *user = "admin");
    ~DevsimCounters();
    DevsimCounters(const DevsimCounters &) = delete;
    DevsimCounters &operator=(const DevsimCounters &) = delete;

    /** Live streams running now, or -1 when the device did not answer. */
    int running() const { return word(65002, 0, 0); }
    /** Live streams opened since the start, or -1. */
    int opened() const { return word(65002, 0, 1); }
    /** Logins with credentials the device received, or -1. */
    int logins() const { return word(65001, 6, 3); }

private:
    int word(uint32_t main, uint32_t sub, int index) const;
    KXNetConnectionHandle m_handle = nullptr;
};

} // namespace kxdev_test
