/*
 * Turns a channel's record files into timed frames by looping one library video over them. Each
 * file's time range becomes frame slots counted from its span's begin, and the slot number picks
 * the picture, so a given moment shows the same picture wherever the walk starts. Frames that pass
 * the key-frame checks are built as head plus payload and handed to the visitor, which can stop
 * the walk.
 */
#include "transfers/CatalogueFrames.h"

#include "media/LiveSender.h"
#include "media/MediaLibrary.h"
#include "records/RecordCatalogue.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

namespace devsim {

bool walkCatalogue(int channel, int64_t beginSec, int64_t endSec, bool keyOnly,
                   const std::function<bool(const CatalogueFrame &)> &visit)
{
    constexpr int64_t kUs = 1000000;
    std::string error;
    std::shared_ptr<const VideoStream> video = MediaLibrary::instance().video(channel, 0, error);
    if (!video || video->frames.empty()) {
        std::fprintf(stderr, "devsim: channel %d: %s\n", channel, error.c_str());
        return false;
    }
    const int64_t periodUs = kUs / (video->fps > 0 ? video->fps : 25);
    const size_t loop = video->frames.size();
    bool started = false;
    uint32_t frameNo = 0;
    for (const RecordFile &file : RecordCatalogue::instance().files(channel, beginSec, endSec - 1, 0)) {
        const int64_t spanUs = file.spanBeginSec * kUs;
        const int64_t fromUs = std::max(beginSec, file.beginSec) * kUs;
        const int64_t toUs = std::min(endSec, file.endSec) * kUs;
        // Rounds up to the first slot not before fromUs. At 30 fps periodUs is 33333, so a start
        // 1000000 past the span's begin gives k = 31, because slot 30 falls at 999990.
        for (int64_t k = (fromUs - spanUs + periodUs - 1) / periodUs;; ++k) {
            const int64_t timeUs = spanUs + k * periodUs;
            if (timeUs >= toUs)
                break;
            const CodedFrame &picture = video->frames[size_t(k) % loop];
            // Kept across files, so only the start of the walk waits for a key frame.
            started = started || picture.key;
            if (!started || (keyOnly && !picture.key))
                continue;
            // frameNo grows only for frames handed on, so keyOnly leaves no gaps.
            __KX_FRAME_S__ head =
                frameHead(picture.key ? KX_FRAME_I : KX_FRAME_P, video->encodeType(), channel, ++frameNo,
                          uint64_t(timeUs), uint32_t(picture.data.size()));
            head.Video.Width = uint16_t(video->width);
            head.Video.Height = uint16_t(video->height);
            head.Video.FrameRate = uint8_t(video->fps);
            CatalogueFrame frame{std::vector<uint8_t>(KX_FRAME_HEAD_SIZE + picture.data.size()), picture.key,
                                 timeUs};
            std::memcpy(frame.bytes.data(), &head, KX_FRAME_HEAD_SIZE);
            std::memcpy(frame.bytes.data() + KX_FRAME_HEAD_SIZE, picture.data.data(), picture.data.size());
            // A stop asked for by the visitor still counts as success.
            if (!visit(frame))
                return true;
        }
    }
    return true;
}

} // namespace devsim
