/*
 * Turns blocks of captured PCM into framed talk packets. OpenDevice gives the platform input a
 * callback that feeds process, which gathers bytes in m_pending until a whole chunk is there,
 * reports its level and passes it to sendChunk to be encoded and delivered. The format has to be
 * set before the device opens, and Stop in the base class clears it again. process holds m_lock
 * while the level and packet callbacks run, so neither may call configure or setPacketCallback on
 * the same object.
 */
#include "audio/AudioRecord.h"

#include <chrono>
#include <cstdio>
#include <cstring>

#include <spandsp/telephony.h>

#include <spandsp/bit_operations.h>

#include <spandsp/g711.h>
#include <spandsp/g726.h>
#include "PlayLog.h"

namespace kxplay {
namespace {

// A packet is head, sub-head, first half, sub-head, second half. With A-law that is 40 + 4 + 480 +
// 4 + 480 = 1008 bytes, which fits kPacketBytes.
constexpr size_t kHeadBytes = 40;
constexpr size_t kSubHeadBytes = 4;
constexpr size_t kHalfSamples = 480;
constexpr uint16_t kSubHeadTag = 0x0100;

int g726BitRate(int32_t codec)
{
    switch (codec) {
    case 36:
        return 16000;
    case 37:
        return 24000;
    case 38:
        return 32000;
    case 39:
        return 40000;
    default:
        return 0;
    }
}

void put16(uint8_t *p, uint16_t v)
{
    std::memcpy(p, &v, 2);
}
void put32(uint8_t *p, uint32_t v)
{
    std::memcpy(p, &v, 4);
}

// Microseconds since 1970 at millisecond precision.
uint64_t nowUs()
{
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::system_clock::now().time_since_epoch());
    return uint64_t(ms.count()) * 1000;
}

} // namespace

AudioRecord::AudioRecord() : BaseAudio(kKindCapture), m_alawEncoder(g711_init(nullptr, G711_ALAW))
{
    // process leaves less than one chunk behind, so the rest plus one input block fits without
    // reallocation: at most 1919 + 960 = 2879 bytes.
    m_pending.reserve(kChunkBytes + kBlockBytes);
}

AudioRecord::~AudioRecord()
{
    // m_input is declared before the encoders and buffers and would be destroyed after them, so it
    // is closed here, while everything its callback uses still exists.
    m_input.close();
}

void AudioRecord::configure(int32_t sampleRate, int32_t bits, int32_t codec)
{
    std::lock_guard<std::mutex> lock(m_lock);
    m_captureChannels = 1;
    m_captureBits = bits;
    m_captureSampleRate = sampleRate;
    const int bitRate = g726BitRate(codec);
    // A G.726 encoder is bound to its bit rate, so each such call makes a fresh one. With A-law an
    // earlier G.726 encoder may remain, but sendChunk goes by the stored codec.
    if (bitRate) {
        m_captureCodec = codec;
        m_g726Encoder.reset(g726_init(nullptr, bitRate, G726_ENCODING_LINEAR, G726_PACKING_LEFT));
    } else {
        m_captureCodec = kCodecAlaw;
    }
}

void AudioRecord::configureDefaultIfUnset()
{
    std::lock_guard<std::mutex> lock(m_lock);
    if (m_captureChannels || m_captureBits || m_captureSampleRate || m_captureCodec)
        return;
    m_captureChannels = 1;
    m_captureBits = 16;
    m_captureSampleRate = 8000;
    m_captureCodec = kCodecAlaw;
}

void AudioRecord::setPacketCallback(KXPlayDualTalkCallback callback, void *user)
{
    std::lock_guard<std::mutex> lock(m_lock);
    m_packetCallback = callback;
    m_packetUser = user;
}

int AudioRecord::OpenDevice()
{
    if (m_input.isOpen())
        return 0;
    kxplatform::AudioOutFormat format;
    {
        // The lock ends before open is called, because the callback handed to open takes the same
        // lock in process.
        std::lock_guard<std::mutex> lock(m_lock);
        format.sampleRate = unsigned(m_captureSampleRate);
        format.channels = unsigned(m_captureChannels);
        format.bitsPerSample = unsigned(m_captureBits);
        m_pending.clear();
    }
    std::string error;
    const std::string device = kxplatform::audioInDevice();
    if (!m_input.open(device, format, kBlockBytes, [this](const uint8_t *d, size_t n) { process(d, n); },
                      &error)) {
        PlayLog("kxplay talk: %s\n", error.c_str());
        return -1;
    }
    return 0;
}

int AudioRecord::CloseDevice()
{
    // Closed before taking the lock: process needs that lock on the input's thread, so a close
    // that waits for a running block could not finish otherwise.
    m_input.close();
    std::lock_guard<std::mutex> lock(m_lock);
    m_pending.clear();
    return 0;
}

void AudioRecord::process(const uint8_t *data, size_t bytes)
{
    if (!m_running)
        return;
    std::lock_guard<std::mutex> lock(m_lock);
    m_pending.insert(m_pending.end(), data, data + bytes);
    size_t reader = 0;
    // With 960-byte blocks the first one only fills the buffer; the second brings it to 1920
    // bytes, one chunk is sent and nothing remains.
    while (m_pending.size() - reader >= kChunkBytes) {
        const uint8_t *chunk = m_pending.data() + reader;
        reportLevel(chunk, kChunkBytes);
        int16_t samples[kChunkBytes / 2];
        std::memcpy(samples, chunk, kChunkBytes);
        if (!sendChunk(samples)) {
            // An encoder that yields nothing drops everything buffered.
            m_pending.clear();
            return;
        }
        reader += kChunkBytes;
    }
    m_pending.erase(m_pending.begin(), m_pending.begin() + long(reader));
}

// Encodes both halves directly at their final places in m_packet and fills in the head afterwards,
// because the lengths are known only then. Returns false when a half yields no bytes, which is
// also the case while no codec is set.
bool AudioRecord::sendChunk(const int16_t *samples)
{
    uint8_t *block1 = m_packet + kHeadBytes + kSubHeadBytes;
    int l1 = 0, l2 = 0;
    const bool g726 = g726BitRate(m_captureCodec) != 0;
    if (g726 && m_g726Encoder) {
        l1 = g726_encode(m_g726Encoder.get(), block1, samples, int(kHalfSamples));
        l2 = l1 > 0 ? g726_encode(m_g726Encoder.get(), block1 + l1 + kSubHeadBytes, samples + kHalfSamples,
                                  int(kHalfSamples))
                    : 0;
    } else if (m_captureCodec == kCodecAlaw) {
        l1 = g711_encode(m_alawEncoder.get(), block1, samples, int(kHalfSamples));
        l2 = l1 > 0 ? g711_encode(m_alawEncoder.get(), block1 + l1 + kSubHeadBytes, samples + kHalfSamples,
                                  int(kHalfSamples))
                    : 0;
    }
    if (l1 <= 0 || l2 <= 0)
        return false;
    // Without a receiver the chunk counts as handled, but no sequence number is used up.
    if (!m_packetCallback)
        return true;

    const uint32_t payload = uint32_t(2 * kSubHeadBytes + l1 + l2);
    const uint64_t timeUs = nowUs();
    std::memset(m_packet, 0, kHeadBytes);
    std::memcpy(m_packet, "KXFm", 4);
    m_packet[4] = 'A';
    m_packet[5] = uint8_t(m_captureCodec);
    put32(m_packet + 8, ++m_sequence);
    put32(m_packet + 12, payload);
    std::memcpy(m_packet + 16, &timeUs, 8);
    std::memcpy(m_packet + 24, &timeUs, 8);
    put32(m_packet + 32, uint32_t(m_captureSampleRate));
    m_packet[36] = uint8_t(m_captureChannels);
    m_packet[37] = uint8_t(m_captureBits);
    // Length of one pack with its sub-head, 484 for A-law. Both halves hold 480 samples and so
    // encode to the same length, which makes the payload (968) a whole number of packs.
    put16(m_packet + 38, uint16_t(l2 + kSubHeadBytes));
    put16(m_packet + kHeadBytes, kSubHeadTag);
    // Counted in 16-bit words: 240 for 480 bytes of A-law.
    put16(m_packet + kHeadBytes + 2, uint16_t(l1 / 2));
    uint8_t *sub2 = block1 + l1;
    put16(sub2, kSubHeadTag);
    put16(sub2 + 2, uint16_t(l2 / 2));
    // The next chunk overwrites m_packet, so the receiver must copy whatever it needs after the
    // call.
    m_packetCallback(int(kHeadBytes + payload), reinterpret_cast<const char *>(m_packet), m_packetUser);
    return true;
}

} // namespace kxplay
