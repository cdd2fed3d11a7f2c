// Thumbnails: playback (main 811, 48-byte NewRecordDetailRsp slots) and channel (812, 56-byte slots
// {u32 length, u32 channel, ...}). Per slot a PackType 5 pack carrying the information block (112 bytes:
// u32 length, u32 picture frame bytes, byte type at 8, u64 key-frame time at 16; channel: 40 bytes, picture
// frame bytes at 12, type at 17), then the picture frame (40-byte head + picture) as packs; PackType 3 at the
// end. A playback slot gets the picture of the catalogue's key frame at its begin (none when nothing was
// recorded there); odd slots of a request are PNG, even ones JPEG. Knobs: refuse, close after N slots (first
// connection only), a fixed picture type, no picture every Nth slot. Main 65005 answers for tests {u32
// requests, then per request u32 slots and the 8-byte begin of its first slot}.
#include "core/Bytes.h"
#include "core/Connection.h"
#include "core/Families.h"
#include "media/LiveSender.h"
#include "records/RecordCatalogue.h"
#include "transfers/CatalogueFrames.h"
#include "transfers/StillPicture.h"
#include "transfers/TransferConfig.h"

#include <atomic>
#include <cstring>
#include <mutex>

namespace devsim {
namespace {

constexpr uint16_t kMainPlayback = 811;
constexpr uint16_t kMainChannel = 812;
constexpr uint16_t kMainCounters = 65005;
constexpr uint16_t kResultFailed = 1;
constexpr uint8_t kPackInfo = 5;
constexpr uint8_t kPackEnd = 3;
constexpr uint8_t kEncodeJpeg = 5;

struct Request
{
    uint32_t slots;
    uint8_t begin[8];
};

std::mutex g_lock;
std::vector<Request> g_requests;
std::atomic<bool> g_closed{false};

bool sendPack(Connection &conn, uint8_t type, const std::vector<uint8_t> &data)
{
    std::vector<uint8_t> pack(12 + data.size(), 0);
    pack[1] = type;
    put16(pack.data() + 2, 1);
    put16(pack.data() + 10, uint16_t(data.size()));
    if (!data.empty())
        std::memcpy(pack.data() + 12, data.data(), data.size());
    return conn.writeAll(pack.data(), pack.size());
}

bool handleThumbnails(Connection &conn, const Message &msg)
{
    const TransferConfig &c = transferConfig();
    const bool playback = msg.head.mainType == kMainPlayback;
    const size_t slot = playback ? 48 : 56;
    const std::vector<uint8_t> &p = msg.payload;
    if (p.empty() || p.size() % slot)
        return conn.answer(msg.head, kResultFailed, {});
    const size_t slots = p.size() / slot;
    {
        std::lock_guard<std::mutex> guard(g_lock);
        Request r{uint32_t(slots), {}};
        std::memcpy(r.begin, p.data() + 4, 8);
        g_requests.push_back(r);
    }
    if (c.thumbRefuse)
        return conn.answer(msg.head, c.thumbRefuse, {});
    if (!conn.answer(msg.head, 0, {}))
        return false;
    const bool closeEarly = c.thumbCloseAfter && !g_closed.exchange(true);
    for (size_t i = 0; i < slots; ++i) {
        if (closeEarly && i == c.thumbCloseAfter)
            return false;
        const uint8_t *entry = p.data() + i * slot;
        const int channel = playback ? 0 : int(get32(entry + 4));
        int64_t keyUs = -1;
        if (playback) {
            walkCatalogue(channel, secondsOfDateTime(entry + 4), secondsOfDateTime(entry + 12), true,
                          [&](const CatalogueFrame &frame) {
                              keyUs = frame.timeUs;
                              return false;
                          });
        }
        const bool png = i % 2 == 1;
        const bool none =
            (playback && keyUs < 0) || (c.thumbNoPictureEvery && (i + 1) % c.thumbNoPictureEvery == 0);
        std::vector<uint8_t> picture;
        if (!none)
            picture = stillPicture(png ? StillFormat::Png : StillFormat::Jpeg, 96, 54, int(i));
        const uint32_t frameBytes = picture.empty() ? 0 : uint32_t(KX_FRAME_HEAD_SIZE + picture.size());
        const uint8_t type = c.thumbPictureType >= 0 ? uint8_t(c.thumbPictureType) : png ? 2 : 1;
        std::vector<uint8_t> info(playback ? 112 : 40, 0);
        put32(info.data(), uint32_t(info.size()));
        put32(info.data() + (playback ? 4 : 12), frameBytes);
        info[playback ? 8 : 17] = type;
        if (playback)
            std::memcpy(info.data() + 16, &keyUs, 8);
        if (!sendPack(conn, kPackInfo, info))
            return false;
        if (picture.empty())
            continue;
        __KX_FRAME_S__ head = frameHead(KX_FRAME_I, kEncodeJpeg, channel, uint32_t(i + 1),
                                        uint64_t(keyUs < 0 ? 0 : keyUs), uint32_t(picture.size()));
        std::vector<uint8_t> frame(frameBytes);
        std::memcpy(frame.data(), &head, KX_FRAME_HEAD_SIZE);
        std::memcpy(frame.data() + KX_FRAME_HEAD_SIZE, picture.data(), picture.size());
        const std::vector<uint8_t> packs = framePacks(frame.data(), frame.size(), uint32_t(i + 1), 1400);
        if (!conn.writeAll(packs.data(), packs.size()))
            return false;
    }
    sendPack(conn, kPackEnd, {});
    return false;
}

bool handleCounters(Connection &conn, const Message &msg)
{
    std::vector<uint8_t> answer;
    std::lock_guard<std::mutex> guard(g_lock);
    append32(answer, uint32_t(g_requests.size()));
    for (const Request &r : g_requests) {
        append32(answer, r.slots);
        answer.insert(answer.end(), r.begin, r.begin + 8);
    }
    return conn.answer(msg.head, 0, answer);
}

} // namespace

std::vector<Route> thumbnailRoutes()
{
    return {
        {kMainPlayback, handleThumbnails}, {kMainChannel, handleThumbnails}, {kMainCounters, handleCounters}};
}

} // namespace devsim
