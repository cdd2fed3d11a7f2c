// Snapshot (main 306): the answer {u64 picture length, 12 bytes} and then the JPEG itself as plain bytes;
// device pictures (277): the channel's stored pictures as JPEG frames (EncodeType 5) in packs, then PackType
// 3 (2 when there are none); timing (721): the request's payload comes back as the answer. Knobs refuse,
// claim another length or stay silent. Pictures sent are dumped as snapshot_ch<N>.jpg and picture_<N>.jpg.
#include "core/Bytes.h"
#include "core/Connection.h"
#include "core/Families.h"
#include "media/LiveSender.h"
#include "records/RecordCatalogue.h"
#include "transfers/StillPicture.h"
#include "transfers/TransferConfig.h"

#include <cstring>
#include <string>

namespace devsim {
namespace {

constexpr uint16_t kMainSnapshot = 306;
constexpr uint16_t kMainPictures = 277;
constexpr uint16_t kMainTiming = 721;
constexpr uint16_t kResultFailed = 1;
constexpr uint8_t kEncodeJpeg = 5;
constexpr uint8_t kPackEnd = 3;
constexpr uint8_t kPackNoData = 2;

bool handleSnapshot(Connection &conn, const Message &msg)
{
    const TransferConfig &c = transferConfig();
    if (msg.payload.size() < 20)
        return conn.answer(msg.head, kResultFailed, {});
    const int channel = int(get32(msg.payload.data() + 8));
    if (c.captureRefuse)
        return conn.answer(msg.head, c.captureRefuse, std::vector<uint8_t>(20, 0));
    const std::vector<uint8_t> jpeg = stillPicture(StillFormat::Jpeg, 320, 180, channel);
    dumpStill("snapshot_ch" + std::to_string(channel) + ".jpg", jpeg);
    const uint64_t claimed = c.captureLength >= 0 ? uint64_t(c.captureLength) : jpeg.size();
    std::vector<uint8_t> answer(20, 0);
    std::memcpy(answer.data(), &claimed, 8);
    if (!conn.answer(msg.head, 0, answer))
        return false;
    if (claimed == jpeg.size())
        conn.writeAll(jpeg.data(), jpeg.size());
    return false; // the connection carries one picture
}

bool handlePictures(Connection &conn, const Message &msg)
{
    const TransferConfig &c = transferConfig();
    if (c.pictureRefuse)
        return conn.answer(msg.head, c.pictureRefuse, {});
    if (msg.payload.size() < 16)
        return conn.answer(msg.head, kResultFailed, {});
    // {u32 length, u32 channel, ...}: the stored pictures of the channel, whatever the other fields ask.
    const int channel = int(get32(msg.payload.data() + 4));
    const std::vector<StoredPicture> stored = RecordCatalogue::instance().pictures(channel, 0, INT64_MAX);
    if (!conn.answer(msg.head, 0, {}))
        return false;
    uint32_t frameNo = 0;
    for (const StoredPicture &p : stored) {
        const std::vector<uint8_t> jpeg = stillPicture(StillFormat::Jpeg, 160, 90, int(frameNo) + 1);
        dumpStill("picture_" + std::to_string(frameNo) + ".jpg", jpeg);
        __KX_FRAME_S__ head = frameHead(KX_FRAME_I, kEncodeJpeg, channel, ++frameNo,
                                        uint64_t(p.timeSec) * 1000000, uint32_t(jpeg.size()));
        std::vector<uint8_t> frame(KX_FRAME_HEAD_SIZE + jpeg.size());
        std::memcpy(frame.data(), &head, KX_FRAME_HEAD_SIZE);
        std::memcpy(frame.data() + KX_FRAME_HEAD_SIZE, jpeg.data(), jpeg.size());
        const std::vector<uint8_t> packs = framePacks(frame.data(), frame.size(), frameNo, 1400);
        if (!conn.writeAll(packs.data(), packs.size()))
            return false;
    }
    uint8_t end[12] = {};
    end[1] = stored.empty() ? kPackNoData : kPackEnd;
    conn.writeAll(end, sizeof end);
    return false;
}

bool handleTiming(Connection &conn, const Message &msg)
{
    if (transferConfig().timingSilent) {
        Message ignored;
        while (conn.readMessage(ignored)) {
        }
        return false;
    }
    conn.answer(msg.head, 0, msg.payload);
    return false;
}

} // namespace

std::vector<Route> snapshotRoutes()
{
    return {{kMainSnapshot, handleSnapshot}, {kMainPictures, handlePictures}, {kMainTiming, handleTiming}};
}

} // namespace devsim
