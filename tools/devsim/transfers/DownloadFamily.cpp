// Record download (main 131, raw variant 406) on a connection of its own: a head (its own length first, 12 or
// 24 bytes) and record entries (each its own length first); the frames of every entry from the catalogue as
// packs, then a PackType 3 pack per file. Knobs close the connection (orderly or with a reset) after a number
// of bytes, or refuse. Main 65004 answers the download counters for tests: {u32 opens, then per open
// u32 entries, u32 header flag byte, 8-byte begin date-time of its first entry}.
#include "core/Bytes.h"
#include "core/Connection.h"
#include "core/Families.h"
#include "device/DeviceProfile.h"
#include "media/LiveSender.h"
#include "records/RecordCatalogue.h"
#include "transfers/CatalogueFrames.h"
#include "transfers/TransferConfig.h"

#include <sys/socket.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <mutex>
#include <thread>

namespace devsim {
namespace {

constexpr uint16_t kMainDownload = 131;
constexpr uint16_t kMainRawDownload = 406;
constexpr uint16_t kMainCounters = 65004;
constexpr uint16_t kResultFailed = 1;
constexpr uint16_t kResultNoAuthority = 50; // a refusal the client does not try again
constexpr uint8_t kPackFileEnd = 3;

struct Open
{
    uint32_t entries;
    uint32_t flagByte;
    uint8_t begin[8];
};

std::mutex g_lock;
std::vector<Open> g_opens;
std::atomic<uint32_t> g_closes{0};
std::atomic<bool> g_resetDone{false};

// Writes bytes unless the connection's byte budget ends first; then closes it the way the knobs say.
class Budget
{
public:
    explicit Budget(Connection &conn) : m_conn(conn)
    {
        const TransferConfig &c = transferConfig();
        if (c.downloadResetAfter && !g_resetDone.exchange(true)) {
            m_limit = c.downloadResetAfter;
            m_reset = true;
        } else if (c.downloadCloseAfter && g_closes.fetch_add(1) < c.downloadCloseTimes) {
            m_limit = c.downloadCloseAfter;
        }
    }

    bool write(const uint8_t *data, size_t len)
    {
        if (m_limit && m_sent + len >= m_limit) {
            m_conn.writeAll(data, size_t(m_limit - m_sent));
            if (m_reset) {
                const linger hard{1, 0};
                setsockopt(m_conn.fd(), SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
            } else {
                m_conn.shutdown();
            }
            return false;
        }
        m_sent += len;
        return m_conn.writeAll(data, len);
    }

private:
    Connection &m_conn;
    uint64_t m_limit = 0;
    uint64_t m_sent = 0;
    bool m_reset = false;
};

bool handleDownload(Connection &conn, const Message &msg)
{
    // A download connection does not log in: its request goes to the request log here, as a playback's does.
    if (!conn.loggedIn())
        logRequest(msg);
    const std::vector<uint8_t> &p = msg.payload;
    const uint32_t headLength = p.size() >= 12 ? get32(p.data()) : 0;
    if (headLength < 12 || headLength > p.size())
        return conn.answer(msg.head, kResultFailed, {});
    const int channel = int(get32(p.data() + 8));
    std::vector<std::pair<int64_t, int64_t>> spans;
    for (size_t at = headLength; at + 4 <= p.size();) {
        const uint32_t length = get32(p.data() + at);
        if (length < 28 || at + length > p.size())
            return conn.answer(msg.head, kResultFailed, {});
        spans.emplace_back(secondsOfDateTime(p.data() + at + 4), secondsOfDateTime(p.data() + at + 12));
        at += length;
    }
    {
        std::lock_guard<std::mutex> guard(g_lock);
        Open open{uint32_t(spans.size()), msg.head.flagByte, {}};
        if (!spans.empty())
            std::memcpy(open.begin, p.data() + headLength + 4, 8);
        g_opens.push_back(open);
    }
    if (transferConfig().downloadRefuse)
        return conn.answer(msg.head, transferConfig().downloadRefuse, {});
    if (transferConfig().downloadRefuseChannel == channel)
        return conn.answer(msg.head, kResultNoAuthority, {});
    if (spans.empty())
        return conn.answer(msg.head, kResultFailed, {});
    if (!conn.answer(msg.head, 0, {}))
        return false;
    Budget budget(conn);
    uint32_t packNo = 0;
    uint8_t fileEnd[12] = {};
    fileEnd[1] = kPackFileEnd;
    for (const auto &span : spans) {
        // Each record file of the device that the span touches ends with its own notice.
        std::vector<RecordFile> files =
            RecordCatalogue::instance().files(channel, span.first, span.second - 1, 0);
        if (files.empty() && !budget.write(fileEnd, sizeof fileEnd))
            return false;
        for (const RecordFile &file : files) {
            bool ok = true;
            walkCatalogue(channel, std::max(span.first, file.beginSec), std::min(span.second, file.endSec),
                          false, [&](const CatalogueFrame &frame) {
                              const std::vector<uint8_t> packs =
                                  framePacks(frame.bytes.data(), frame.bytes.size(), ++packNo, 1400);
                              ok = budget.write(packs.data(), packs.size());
                              if (ok && transferConfig().downloadFrameDelayMs)
                                  std::this_thread::sleep_for(
                                      std::chrono::milliseconds(transferConfig().downloadFrameDelayMs));
                              return ok;
                          });
            if (!ok || !budget.write(fileEnd, sizeof fileEnd))
                return false;
            if (transferConfig().downloadFilePauseMs)
                std::this_thread::sleep_for(std::chrono::milliseconds(transferConfig().downloadFilePauseMs));
        }
    }
    return false; // one download per connection
}

bool handleCounters(Connection &conn, const Message &msg)
{
    std::vector<uint8_t> answer;
    std::lock_guard<std::mutex> guard(g_lock);
    append32(answer, uint32_t(g_opens.size()));
    for (const Open &o : g_opens) {
        append32(answer, o.entries);
        append32(answer, o.flagByte);
        answer.insert(answer.end(), o.begin, o.begin + 8);
    }
    return conn.answer(msg.head, 0, answer);
}

} // namespace

std::vector<Route> downloadRoutes()
{
    return {
        {kMainDownload, handleDownload}, {kMainRawDownload, handleDownload}, {kMainCounters, handleCounters}};
}

} // namespace devsim
