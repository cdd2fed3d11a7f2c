/*
 * Sends one live stream as packs. run paces the pictures of the video loop by the frame rate and
 * follows each with an audio frame if there is audio; sendFrame puts the frame head in front, and
 * framePacks cuts the result into pieces with a 12-byte head each. Configured faults act at two
 * places: sendFrame drops, adds or falsifies packs, run ends the stream after a given number of
 * pictures. A failed write ends run, which returns the number of pictures sent.
 */
#include "media/LiveSender.h"

#include "core/Bytes.h"
#include "media/MediaConfig.h"

#include <kxplay.h>

#include <chrono>
#include <cstring>
#include <thread>

namespace devsim {
namespace {

constexpr size_t kPackHead = 12;
constexpr uint32_t kShortBy = 1000;
constexpr uint16_t kHostilePackNum = 1000;

uint64_t wallClockUs()
{
    return uint64_t(std::chrono::duration_cast<std::chrono::microseconds>(
                        std::chrono::system_clock::now().time_since_epoch())
                        .count());
}

void appendPack(std::vector<uint8_t> &out, uint8_t flags, uint16_t packNum, uint32_t frameNo, uint16_t packNo,
                const uint8_t *piece, uint16_t pieceLen)
{
    uint8_t head[kPackHead] = {};
    head[0] = flags;
    put16(head + 2, packNum);
    put32(head + 4, frameNo);
    put16(head + 8, packNo);
    put16(head + 10, pieceLen);
    out.insert(out.end(), head, head + kPackHead);
    out.insert(out.end(), piece, piece + pieceLen);
}

} // namespace

__KX_FRAME_S__ frameHead(uint8_t type, uint8_t encodeType, int channel, uint32_t frameNo, uint64_t timeUs,
                         uint32_t size)
{
    __KX_FRAME_S__ head;
    // The head is copied out byte for byte later, so padding and fields not set here must not
    // carry stack contents.
    std::memset(&head, 0, sizeof head);
    std::memcpy(head.FrameTag, KX_FRAME_TAG, 4);
    head.FrameType = type;
    head.EncodeType = encodeType;
    // Only the low 7 bits are sent: channel 130 would appear as 2.
    head.Channel = uint16_t(channel & 0x7F);
    head.FrameNo = frameNo;
    head.FrameSize = size;
    head.Time = timeUs;
    head.Timestamp = timeUs;
    return head;
}

std::vector<uint8_t> framePacks(const uint8_t *frame, size_t frameLen, uint32_t frameNo, uint16_t unit)
{
    std::vector<uint8_t> out;
    const uint8_t flags = unit == 1400 ? 0 : 1;
    // Rounds up: 3000 bytes in units of 1400 make 3 packs of 1400, 1400 and 200 bytes.
    const size_t packNum = (frameLen + unit - 1) / unit;
    out.reserve(frameLen + packNum * kPackHead);
    for (size_t no = 0; no < packNum; ++no) {
        const size_t at = no * unit;
        const size_t len = frameLen - at < unit ? frameLen - at : unit;
        appendPack(out, flags, uint16_t(packNum), frameNo, uint16_t(no), frame + at, uint16_t(len));
    }
    return out;
}

LiveSender::LiveSender(std::shared_ptr<const VideoStream> video, std::shared_ptr<const AudioStream> audio,
                       int channel, int streamType, const LiveFaults &faults)
    : m_video(std::move(video)), m_audio(std::move(audio)), m_channel(channel), m_streamType(streamType),
      m_faults(faults)
{
    // The pack flag tells just two sizes apart, 0 for 1400 and 1 for the other, so any value but
    // 8192 becomes 1400.
    if (m_faults.packUnit != 8192)
        m_faults.packUnit = 1400;
}

bool LiveSender::sendFrame(const WriteFn &write, uint8_t type, uint8_t encodeType, uint32_t frameNo,
                           uint64_t timeUs, const std::vector<uint8_t> &payload, uint32_t videoFrame)
{
    __KX_FRAME_S__ head = frameHead(type, encodeType, m_channel, frameNo, timeUs, uint32_t(payload.size()));
    // run sends audio only when m_audio is set, so it is used here without a check.
    if (type == KX_FRAME_A) {
        head.Audio.SampleRate = m_audio->sampleRate;
        head.Audio.Channels = 1;
        head.Audio.BitsPerSample = 16;
        head.Audio.PackLen = uint16_t(payload.size());
    } else {
        head.Video.Width = uint16_t(m_video->width);
        head.Video.Height = uint16_t(m_video->height);
        head.Video.FrameRate = uint8_t(m_video->fps);
        head.Video.FishEye = mediaConfig().fisheyeFrames ? 1 : 0;
    }
    const bool video = type != KX_FRAME_A;
    // The head then promises 1000 bytes more than follow, while the packs themselves stay
    // consistent. videoFrame is the picture's number counted from 1; audio passes 0.
    if (video && m_faults.shortFrames.count(videoFrame))
        head.FrameSize += kShortBy;

    std::vector<uint8_t> frame(KX_FRAME_HEAD_SIZE + payload.size());
    std::memcpy(frame.data(), &head, KX_FRAME_HEAD_SIZE);
    std::memcpy(frame.data() + KX_FRAME_HEAD_SIZE, payload.data(), payload.size());
    const uint16_t unit = m_faults.packUnit;
    // Audio and streams without pack faults take the direct way. The loop below makes the same cut
    // piece by piece, so that single packs can be left out or added.
    if (!video || (m_faults.dropPacks.empty() && m_faults.hostileFrames.empty())) {
        m_wire = framePacks(frame.data(), frame.size(), frameNo, unit);
        return write(m_wire.data(), m_wire.size());
    }

    const uint8_t flags = unit == 1400 ? 0 : 1;
    const size_t packNum = (frame.size() + unit - 1) / unit;
    const bool hostile = m_faults.hostileFrames.count(videoFrame) != 0;
    // The stray piece must arrive while the frame is still open: a one-piece frame then claims two.
    const size_t claimed = hostile && packNum == 1 ? 2 : packNum;
    m_wire.clear();
    for (size_t no = 0; no < packNum; ++no) {
        const size_t at = no * unit;
        const size_t len = frame.size() - at < unit ? frame.size() - at : unit;
        // The other pieces keep their numbers and the full count, so the client sees a gap and not
        // a shorter frame.
        if (!m_faults.dropPacks.count({videoFrame, uint16_t(no)}))
            appendPack(m_wire, flags, uint16_t(claimed), frameNo, uint16_t(no), frame.data() + at,
                       uint16_t(len));
        // A piece that claims a place far beyond the buffer the frame's first piece asked for: a client
        // that trusts PackNo writes past its buffer.
        if (no == 0 && hostile)
            appendPack(m_wire, flags, kHostilePackNum, frameNo, kHostilePackNum - 1, frame.data(),
                       uint16_t(len));
    }
    return write(m_wire.data(), m_wire.size());
}

uint32_t LiveSender::run(const WriteFn &write)
{
    // Must hold at least one picture, because it is indexed and used as a modulus below.
    const std::vector<CodedFrame> &pictures = m_video->frames;
    // Without a usable rate 25 is assumed, 40000 microseconds a picture. The division cuts off: 30
    // pictures a second give 33333.
    const auto period = std::chrono::microseconds(1000000 / (m_video->fps > 0 ? m_video->fps : 25));
    const auto start = std::chrono::steady_clock::now();
    // The wall clock is read once and the frame times then advance by period, so setting the
    // system clock does not make them jump.
    const uint64_t startUs = wallClockUs();
    size_t at = 0;
    if (m_faults.startMidGroup) {
        // If the next key frame after the start is picture 50, the stream begins at 25 and the
        // client first gets pictures it cannot decode alone.
        const size_t key = m_video->nextKeyFrame(1);
        at = key > 1 ? key / 2 : 0;
    }
    uint32_t sent = 0;
    uint32_t audioNo = 0;
    for (;;) {
        // The deadline counts from the start, not from the last picture, so delays do not add up.
        // After a slow write the next pictures go out without a pause until the schedule is met
        // again.
        std::this_thread::sleep_until(start + period * sent);
        // Reads and clears in one step, so a request arriving just now is not lost. Several
        // requests before one picture cause a single jump.
        if (m_keyRequested.exchange(false))
            at = m_video->nextKeyFrame(at);
        const CodedFrame &picture = pictures[at];
        const uint64_t timeUs = startUs + uint64_t(period.count()) * sent;
        // Counts pictures sent, not the position in the loop, so it keeps rising when the loop
        // wraps or jumps. The fault settings refer to this number.
        const uint32_t frameNo = sent + 1;
        if (!sendFrame(write, picture.key ? KX_FRAME_I : KX_FRAME_P, m_video->encodeType(), frameNo, timeUs,
                       picture.data, frameNo))
            return sent;
        ++sent;
        if (m_audio && !m_audio->frames.empty()) {
            // The index is taken before audioNo is raised, so the first audio frame is entry 0
            // with frame number 1. Audio has its own numbering but shares the picture's time.
            const std::vector<uint8_t> &samples = m_audio->frames[audioNo % m_audio->frames.size()];
            if (!sendFrame(write, KX_FRAME_A, m_audio->encodeType, ++audioNo, timeUs, samples, 0))
                return sent;
        }
        if (m_faults.badPackAfterFrames && sent >= m_faults.badPackAfterFrames) {
            // A piece numbered past the frame's own count of pieces.
            m_wire.clear();
            // Takes the next frame number, so the pack does not belong to the frame just finished.
            // The stream ends here whether or not the write succeeds.
            appendPack(m_wire, 0, 1, frameNo + 1, 1, picture.data.data(), 1);
            write(m_wire.data(), m_wire.size());
            return sent;
        }
        // Both cases return alike; the caller compares the count with stallAfterFrames to decide
        // whether the connection stays open.
        if ((m_faults.closeAfterFrames && sent >= m_faults.closeAfterFrames) ||
            (m_faults.stallAfterFrames && sent >= m_faults.stallAfterFrames))
            return sent;
        at = (at + 1) % pictures.size();
    }
}

} // namespace devsim
