/*
 * Decodes incoming audio frames and feeds the result to a device in equal units. Update checks the
 * frame, follows codec changes, has decodePacks append PCM to m_buffer, and drains that buffer
 * through the virtual PlayData once enough is held back. Start and Stop switch m_running and reset
 * the state that Update builds up. Playback state has no lock of its own, so callers must not
 * overlap these calls; only the level callback is guarded here.
 */
#include "audio/BaseAudio.h"

#include "FrameHead.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

// After the standard headers: telephony.h defines lrint and friends for older compilers, and comes
// first of spandsp's; the inline G.711 helpers need the bit operations declared before them.
#include <spandsp/telephony.h>

#include <spandsp/bit_operations.h>

#include <spandsp/g711.h>
#include <spandsp/g726.h>
#include "PlayLog.h"

namespace kxplay {

namespace {

constexpr uint16_t kPackHeaderTag = 0x0100;
constexpr size_t kPackHeaderBytes = 4;
// A G.726 code word of 2 bits becomes a 16-bit sample: the largest growth of any codec here.
constexpr size_t kMaxDecodeGrowth = 8;

bool isG711(int codec)
{
    return codec == KX_AENC_G711A || codec == KX_AENC_G711U;
}

int g726BitRate(int codec)
{
    switch (codec) {
    case KX_AENC_G726_16:
        return 16000;
    case KX_AENC_G726_24:
        return 24000;
    case KX_AENC_G726_32:
        return 32000;
    case KX_AENC_G726_40:
        return 40000;
    default:
        return 0;
    }
}

// Puts the low byte first whatever the host order, and needs no alignment: bytes 00 01 give
// 0x0100.
uint16_t readU16(const uint8_t *bytes)
{
    return static_cast<uint16_t>(bytes[0] | (bytes[1] << 8));
}

} // namespace

void BaseAudio::G711Deleter::operator()(g711_state_s *state) const
{
    g711_free(state);
}

void BaseAudio::G726Deleter::operator()(g726_state_s *state) const
{
    g726_free(state);
}

// Both G.711 decoders last as long as the object. The G.726 decoder depends on the bit rate, so
// Update creates it when such a codec arrives.
BaseAudio::BaseAudio(int32_t kind)
    : m_kind(kind), m_buffer(KXAudioBuffer::kInitialSize), m_alawDecoder(g711_init(nullptr, G711_ALAW)),
      m_ulawDecoder(g711_init(nullptr, G711_ULAW))
{}

BaseAudio::~BaseAudio() = default;

// These defaults let a class without playback, such as a capture class, leave the player calls
// out; -1 tells the caller that the call is not supported.
int BaseAudio::PlayData(const void *, int)
{
    return -1;
}

int BaseAudio::SetVolume(int)
{
    return -1;
}

int BaseAudio::GetVolume()
{
    return -1;
}

int BaseAudio::SetMute(bool)
{
    return -1;
}

int BaseAudio::GetMute()
{
    return -1;
}

int BaseAudio::SetSampleRate(int)
{
    return 0;
}

int BaseAudio::Start()
{
    // Set before the device opens, because a capture object discards blocks that arrive while it
    // is not running.
    m_running = true;
    m_prebuffering = true;
    if (m_kind & kKindCapture)
        return OpenDevice();
    return 0;
}

int BaseAudio::Stop()
{
    m_running = false;
    const int closed = CloseDevice();
    m_buffer.resetIndexes();
    // With the sample rate at 0, the next frame stores its format anew. The capture format goes
    // too, so a capture object must be configured again before its next Start.
    m_playChannels = m_playBits = m_playSampleRate = m_playCodec = 0;
    m_captureChannels = m_captureBits = m_captureSampleRate = m_captureCodec = 0;
    m_prebuffering = true;
    return closed;
}

int BaseAudio::Update(const __KX_FRAME_S__ *frame, size_t frameBytes)
{
    if (!m_running)
        return 0;
    __KX_FRAME_S__ head;
    // The order matters: the subtraction is unsigned and is reached only after readFrameHead has
    // accepted the frame.
    if (!frame || !readFrameHead(frame, frameBytes, head) ||
        frameBytes - KX_FRAME_HEAD_SIZE < head.FrameSize) {
        PlayLog("kxplay audio: frame cut short (%zu bytes)\n", frameBytes);
        return -1;
    }
    const int codec = head.EncodeType;
    const size_t frameSize = head.FrameSize;
    const size_t packLen = head.Audio.PackLen;
    const bool playable = isG711(codec) || g726BitRate(codec) != 0;
    // Tested before any state changes, and zero is ruled out before the division. A 968-byte frame
    // with pack length 484 passes as two packs; codecs that are not played skip the test and end
    // further down with 0.
    if (playable && (packLen == 0 || frameSize % packLen != 0)) {
        PlayLog("kxplay audio: frame of %zu bytes refused, pack length %zu\n", frameSize,
                     packLen);
        return -1;
    }

    // PCM left from the old codec is dropped and prebuffering begins again. A G.726 codec also
    // gets a new decoder, since the old one holds another stream's state and perhaps another bit
    // rate.
    if (codec != m_playCodec) {
        m_playCodec = codec;
        m_buffer.resetIndexes();
        m_prebuffering = true;
        if (const int bitRate = g726BitRate(codec))
            m_g726Decoder.reset(g726_init(nullptr, bitRate, G726_ENCODING_LINEAR, G726_PACKING_LEFT));
        PlayLog("===tarvo audio channel:%d, bit_per_second:%d, sample_rate:%d, encode:%d\n",
                    head.Audio.Channels, head.Audio.BitsPerSample, static_cast<int>(head.Audio.SampleRate),
                    codec);
    }
    // The format is taken from the first frame after a stop and then kept; a later change takes
    // effect only through Stop, as AudioRenderWrapper does it.
    if (m_playSampleRate == 0) {
        m_prebuffering = true;
        m_playChannels = head.Audio.Channels;
        m_playBits = head.Audio.BitsPerSample;
        m_playSampleRate = static_cast<int32_t>(head.Audio.SampleRate);
    }
    if (!playable || (!isG711(codec) && !m_g726Decoder))
        return 0;

    const uint8_t *payload = reinterpret_cast<const uint8_t *>(frame) + KX_FRAME_HEAD_SIZE;
    // Room for the whole frame is made once, at the largest growth, because decodePacks writes
    // through raw pointers without checking space.
    m_buffer.ensureWritableBytes(frameSize * kMaxDecodeGrowth);
    // Some senders open every pack with {0x0100, payload length in 16-bit words}.
    size_t skipBytes = 0;
    // For a 484-byte pack the header must say 240 words, as 484 / 2 = 240 + 2. Only the first pack
    // is examined and the result holds for all of them. A match implies a pack length of at least
    // 4, so the code length cannot become negative.
    if (frameSize >= kPackHeaderBytes && readU16(payload) == kPackHeaderTag &&
        packLen / 2 == static_cast<size_t>(readU16(payload + 2)) + 2)
        skipBytes = kPackHeaderBytes;
    if (decodePacks(payload, frameSize / packLen, packLen, skipBytes) != 0)
        return -1;

    // With 640 bytes of PCM per frame, the first two frames only fill the buffer. The third
    // reaches 1920 and two units are played; from then on each full 960 bytes go out at once and a
    // smaller rest waits for the next frame.
    if (m_prebuffering && m_buffer.readableBytes() < kPrebufferBytes)
        return 0;
    m_prebuffering = false;
    while (m_buffer.readableBytes() >= kPlayUnitBytes) {
        // The result is not looked at: a unit counts as read even when it was not queued, so an
        // output that does not open cannot make the buffer pile up.
        PlayData(m_buffer.peek(), static_cast<int>(kPlayUnitBytes));
        m_buffer.hasRead(kPlayUnitBytes);
    }
    return 0;
}

// Decodes the packs in order with one decoder, whose state carries over from pack to pack, and
// appends their samples to m_buffer. The caller must have made enough room. A pack without samples
// ends the loop, including one that holds only its header.
int BaseAudio::decodePacks(const uint8_t *payload, size_t packCount, size_t packBytes, size_t skipBytes)
{
    const int codeBytes = static_cast<int>(packBytes - skipBytes);
    for (size_t i = 0; i < packCount; ++i) {
        const uint8_t *code = payload + i * packBytes + skipBytes;
        // Writes stay on even offsets: the buffer only ever advances by whole samples and units.
        int16_t *out = reinterpret_cast<int16_t *>(m_buffer.beginWrite());
        int samples = 0;
        if (m_playCodec == KX_AENC_G711A)
            samples = g711_decode(m_alawDecoder.get(), out, code, codeBytes);
        else if (m_playCodec == KX_AENC_G711U)
            samples = g711_decode(m_ulawDecoder.get(), out, code, codeBytes);
        else
            samples = g726_decode(m_g726Decoder.get(), out, code, codeBytes);
        if (samples <= 0)
            return -1;
        m_buffer.hasWritten(static_cast<size_t>(samples) * sizeof(int16_t));
    }
    return 0;
}

void BaseAudio::SetLevelCallback(LevelCallback callback, void *user)
{
    std::lock_guard<std::mutex> lock(m_levelLock);
    m_levelCallback = callback;
    m_levelUser = user;
}

void BaseAudio::reportLevel(const uint8_t *pcm, size_t bytes)
{
    // The callback runs under the lock, so it must not call SetLevelCallback on this object. In
    // return, once SetLevelCallback has returned, the previous callback is no longer running and
    // its user pointer is not used again.
    std::lock_guard<std::mutex> lock(m_levelLock);
    if (m_levelCallback)
        m_levelCallback(computeLevel(pcm, bytes), 0, m_levelUser);
}

int BaseAudio::computeLevel(const uint8_t *pcm, size_t bytes)
{
    if (!pcm || bytes < sizeof(int16_t))
        return 0;
    int64_t sum = 0;
    // Flipping the top bit and subtracting 0x8000 restores the sign: 0xFFFF becomes 0x7FFF, then
    // -1. An odd last byte is left out.
    for (size_t i = 0; i + 1 < bytes; i += 2)
        sum += std::abs(static_cast<int>(readU16(pcm + i) ^ 0x8000) - 0x8000);
    // 2 * sum / bytes is the mean absolute amplitude in whole steps.
    const int64_t mean = 2 * sum / static_cast<int64_t>(bytes);
    // Keeps zero away from the logarithm; a mean amplitude below one step counts as silence.
    if (mean <= 0)
        return 0;
    // A mean of 1000 gives about -36.3 + 96 = 59.7 dB and so level 62. A mean of 1 comes out
    // slightly below zero, which the truncation turns into 0.
    const double decibels = 20.0 * std::log10(static_cast<double>(mean) / 65535.0) + 96.0;
    return static_cast<int>(decibels * 100.0 / 96.0);
}

} // namespace kxplay
