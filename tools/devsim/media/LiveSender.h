#pragma once
#include "media/AudioSource.h"
#include "media/VideoSource.h"

#include <kxplay.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <utility>
#include <vector>

namespace devsim {

/** Faults a live stream puts on purpose into what it sends. Frame numbers count the video frames of one
 *  stream connection from 1. */
struct LiveFaults
{
    std::set<std::pair<uint32_t, uint16_t>> dropPacks; // (frame, pack index): that pack is not sent
    std::set<uint32_t> shortFrames;   // the head claims 1,000 bytes more than the packs carry
    std::set<uint32_t> hostileFrames; // a stray pack claims a piece far beyond the frame's packs
    uint32_t closeAfterFrames = 0;    // non-zero: the device closes the stream after this many frames
    uint32_t stallAfterFrames = 0;    // non-zero: after this many frames the stream stays open but silent
    uint32_t badPackAfterFrames = 0;  // non-zero: after this many frames a pack no client accepts, then close
    bool startMidGroup = false;       // the first frame sent is a P frame from the middle of a group
    uint16_t packUnit = 1400;         // 1,400 (pack flags 0) or 8,192 (pack flags 1)
};

/** Sends one live stream: each picture of the loop as a frame with its 40-byte head, cut into packs, at the
 *  stream's frame rate, followed by an audio frame when there is audio. */
class LiveSender
{
public:
    using WriteFn = std::function<bool(const uint8_t *data, size_t len)>;

    LiveSender(std::shared_ptr<const VideoStream> video, std::shared_ptr<const AudioStream> audio,
               int channel, int streamType, const LiveFaults &faults);

    /** Sends until a write fails or the fault plan closes the stream. Returns the video frames sent. */
    uint32_t run(const WriteFn &write);

    /** The next picture sent is a key frame (asked for by the client on the control connection). */
    void requestKeyFrame() { m_keyRequested = true; }

    int channel() const { return m_channel; }
    int streamType() const { return m_streamType; }

private:
    bool sendFrame(const WriteFn &write, uint8_t type, uint8_t encodeType, uint32_t frameNo, uint64_t timeUs,
                   const std::vector<uint8_t> &payload, uint32_t videoFrame);

    std::shared_ptr<const VideoStream> m_video;
    std::shared_ptr<const AudioStream> m_audio;
    int m_channel;
    int m_streamType;
    LiveFaults m_faults;
    std::atomic<bool> m_keyRequested{false};
    std::vector<uint8_t> m_wire;
};

/** A frame head without the video or audio part: tag, type, codec, channel, number, size, and timeUs as
 *  both time and timestamp. */
__KX_FRAME_S__ frameHead(uint8_t type, uint8_t encodeType, int channel, uint32_t frameNo, uint64_t timeUs,
                         uint32_t size);

/** Bytes of one frame as packs: [12-byte pack header][piece] for every piece of head + payload. */
std::vector<uint8_t> framePacks(const uint8_t *frame, size_t frameLen, uint32_t frameNo, uint16_t unit);

} // namespace devsim
