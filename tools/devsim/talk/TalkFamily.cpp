// Two-way talk (main types 141, 142, 143, 145 on a stream connection): the client's audio frames arrive as
// packs; their audio goes to the dump file and, except in half duplex (142), back to the client as an echo.
// Half duplex answers each heartbeat pack with one of its own. Main type 65021 answers the counters of the
// last talk for tests: {u32 open main type, u32 frames, u32 first frame number, u32 last frame number,
// u32 bytes of the last frame, u32 its pack length, u32 its first sub-header, u32 heartbeats,
// u32 shortest gap between heartbeats in ms (0xFFFFFFFF below two)}.
#include "talk/TalkFamily.h"

#include "core/Bytes.h"
#include "core/Connection.h"
#include "core/Families.h"
#include "media/LiveSender.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <mutex>

namespace devsim {
namespace {

constexpr uint16_t kResultBusy = 20;
constexpr uint16_t kMainCounters = 65021;
constexpr uint8_t kPackHeartbeat = 6;
constexpr size_t kPackHead = 12;
constexpr size_t kFrameHead = 40;
constexpr uint16_t kUnit = 1400;
constexpr uint16_t kSubHeadTag = 0x0100;

struct Counters
{
    uint32_t openMain = 0, frames = 0, firstNo = 0, lastNo = 0, lastBytes = 0, packLen = 0, subHead = 0,
             heartbeats = 0, minGapMs = 0xFFFFFFFF;
};

std::mutex g_lock;
Counters g_counters;

// Writes the audio of a frame's payload: blocks behind {0x0100, samples} sub-headers, or all of it.
void dump(const uint8_t *payload, size_t size)
{
    const std::string &path = talkConfig().dumpPath;
    if (path.empty())
        return;
    std::FILE *f = std::fopen(path.c_str(), "ab");
    if (!f)
        return;
    size_t at = 0;
    while (at + 4 <= size && get16(payload + at) == kSubHeadTag) {
        const size_t n = std::min<size_t>(size_t(get16(payload + at + 2)) * 2, size - at - 4);
        std::fwrite(payload + at + 4, 1, n, f);
        at += 4 + n;
    }
    if (at == 0)
        std::fwrite(payload, 1, size, f);
    std::fclose(f);
}

void frameArrived(const std::vector<uint8_t> &frame)
{
    const uint32_t no = get32(frame.data() + 8);
    {
        std::lock_guard<std::mutex> lock(g_lock);
        if (!g_counters.frames++)
            g_counters.firstNo = no;
        g_counters.lastNo = no;
        g_counters.lastBytes = uint32_t(frame.size());
        g_counters.packLen = get16(frame.data() + 38);
        g_counters.subHead = frame.size() >= kFrameHead + 4 ? get32(frame.data() + kFrameHead) : 0;
    }
    dump(frame.data() + kFrameHead, frame.size() - kFrameHead);
}

bool handleTalk(Connection &conn, const Message &msg)
{
    const bool oldMode = msg.head.mainType == 141;
    const bool halfDuplex = msg.head.mainType == 142;
    {
        std::lock_guard<std::mutex> lock(g_lock);
        g_counters = Counters{};
        g_counters.openMain = msg.head.mainType;
    }
    const bool wellFormed = oldMode ? msg.payload.size() == 4
                                    : msg.payload.size() == 16 && get32(msg.payload.data()) == 16;
    if (!wellFormed)
        return conn.answer(msg.head, 1, {}) && false;
    if (talkConfig().busy)
        return conn.answer(msg.head, kResultBusy, {}) && false;
    if (!conn.answer(msg.head, 0, {}))
        return false;

    using Clock = std::chrono::steady_clock;
    Clock::time_point lastBeat{};
    std::vector<uint8_t> frame;
    uint8_t head[kPackHead];
    std::vector<uint8_t> data;
    while (conn.readExact(head, kPackHead)) {
        const uint16_t packNum = get16(head + 2);
        const uint16_t packNo = get16(head + 8);
        const uint16_t packSize = get16(head + 10);
        data.resize(packSize);
        if (packSize && !conn.readExact(data.data(), packSize))
            break;
        if (head[1] == kPackHeartbeat) {
            const Clock::time_point now = Clock::now();
            std::lock_guard<std::mutex> lock(g_lock);
            if (g_counters.heartbeats++) {
                const auto gap = std::chrono::duration_cast<std::chrono::milliseconds>(now - lastBeat).count();
                g_counters.minGapMs = std::min<uint32_t>(g_counters.minGapMs, uint32_t(gap));
            }
            lastBeat = now;
            if (halfDuplex) {
                const uint8_t beat[kPackHead] = {0, kPackHeartbeat};
                if (!conn.writeAll(beat, sizeof beat))
                    break;
            }
            continue;
        }
        if (packNo == 0)
            frame.clear();
        frame.insert(frame.end(), data.begin(), data.end());
        if (packNo + 1 != packNum || frame.size() < kFrameHead ||
            frame.size() != kFrameHead + get32(frame.data() + 12))
            continue;
        frameArrived(frame);
        if (!halfDuplex) {
            const std::vector<uint8_t> packs = framePacks(frame.data(), frame.size(), get32(frame.data() + 8), kUnit);
            if (!conn.writeAll(packs.data(), packs.size()))
                break;
        }
    }
    return false;
}

bool handleCounters(Connection &conn, const Message &msg)
{
    Counters c;
    {
        std::lock_guard<std::mutex> lock(g_lock);
        c = g_counters;
    }
    std::vector<uint8_t> answer;
    for (uint32_t v : {c.openMain, c.frames, c.firstNo, c.lastNo, c.lastBytes, c.packLen, c.subHead, c.heartbeats,
                       c.minGapMs})
        append32(answer, v);
    return conn.answer(msg.head, 0, answer);
}

} // namespace

TalkConfig &talkConfig()
{
    static TalkConfig config;
    return config;
}

OptionResult parseTalkOption(const char *opt, const char *value, bool &takesValue)
{
    takesValue = true;
    if (!std::strcmp(opt, "--talk-busy")) {
        takesValue = false;
        talkConfig().busy = true;
        return OptionResult::Taken;
    }
    if (std::strcmp(opt, "--talk-dump"))
        return OptionResult::NotMine;
    if (!value)
        return OptionResult::Bad;
    talkConfig().dumpPath = value;
    return OptionResult::Taken;
}

const char *talkUsage()
{
    return "              [--talk-dump FILE] [--talk-busy]\n";
}

std::vector<Route> talkRoutes()
{
    return {{141, handleTalk}, {142, handleTalk}, {143, handleTalk}, {145, handleTalk}, {kMainCounters, handleCounters}};
}

} // namespace devsim
