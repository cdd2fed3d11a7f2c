// Microphone capture of a talk: cuts the captured sound into 120 ms chunks, encodes each with G.711 A-law
// or G.726 and hands it, behind an audio frame head, to the packet callback.
#pragma once
#include "audio/BaseAudio.h"

#include <kxplatform/AudioIn.h>

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

namespace kxplay {

class AudioRecord : public BaseAudio
{
public:
    /** PCM of one chunk: 960 samples of 16 bits. */
    static constexpr size_t kChunkBytes = 1920;
    /** Bytes the platform input delivers at a time (60 ms at 8 kHz mono). */
    static constexpr size_t kBlockBytes = 960;
    static constexpr size_t kPacketBytes = 1028;
    static constexpr int32_t kCodecAlaw = 1;

    AudioRecord();
    ~AudioRecord() override;

    /** Capture format; codec 36..39 picks G.726 at 16/24/32/40 kbit/s, anything else A-law. */
    void configure(int32_t sampleRate, int32_t bits, int32_t codec);
    /** Sets the default format (mono, 16 bits, 8000 Hz, A-law) when no format is set. */
    void configureDefaultIfUnset();
    void setPacketCallback(KXPlayDualTalkCallback callback, void *user);

    /** Opens the platform input on the configured capture device. 0, or -1 when it does not open. */
    int OpenDevice() override;
    int CloseDevice() override;

    /** Takes captured bytes: one level and one packet per whole chunk. Thread: the input's. */
    void process(const uint8_t *data, size_t bytes);

private:
    bool sendChunk(const int16_t *samples);

    kxplatform::AudioIn m_input;
    std::mutex m_lock; // the encoders, the chunk buffer, the packet and its callback
    std::unique_ptr<g711_state_s, G711Deleter> m_alawEncoder;
    std::unique_ptr<g726_state_s, G726Deleter> m_g726Encoder;
    std::vector<uint8_t> m_pending;
    uint32_t m_sequence = 0;
    uint8_t m_packet[kPacketBytes] = {};
    KXPlayDualTalkCallback m_packetCallback = nullptr;
    void *m_packetUser = nullptr;
};

} // namespace kxplay
