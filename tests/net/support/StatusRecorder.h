#pragma once
#include <kxnet.h>

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

namespace kxnet_test {

/** Collects what a connection reports through its status and message callbacks, for waits with deadlines. */
class StatusRecorder
{
public:
    struct Message
    {
        uint32_t number;
        std::vector<uint8_t> data;
    };

    static void onStatus(uint32_t status, void *user);
    static void onMessage(uint32_t number, const void *data, uint32_t size, void *user);

    /** True once status has arrived count times in all, within timeoutMs. */
    bool waitFor(uint32_t status, size_t count = 1, int timeoutMs = 20000);
    /** True once a message with number has arrived, within timeoutMs. */
    bool waitForMessage(uint32_t number, int timeoutMs = 20000);

    std::vector<uint32_t> statuses();
    std::vector<Message> messages();
    size_t count(uint32_t status);

private:
    std::mutex m_lock;
    std::condition_variable m_changed;
    std::vector<uint32_t> m_statuses;
    std::vector<Message> m_messages;
};

/** A start block for a direct connection to 127.0.0.1:port reporting to recorder. */
KXNetConnectionParamEx directParams(uint16_t port, StatusRecorder &recorder, const char *user,
                                    const char *password, bool autoReconnect = false);

/** A loopback port with nobody listening (bound once, then closed). */
uint16_t closedPort();

/** Sets the library's time scale for the life of the object. */
class TimeScale
{
public:
    explicit TimeScale(uint32_t divisor);
    ~TimeScale();
};

/** A temporary log file with every switch on; switched off and removed on destruction. */
class TempLog
{
public:
    TempLog();
    ~TempLog();
    std::string text() const;
    void close();

private:
    std::string m_path;
};

} // namespace kxnet_test
