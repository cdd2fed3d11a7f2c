// One direction of sound: decodes G.711 / G.726 audio frames to 16-bit PCM and hands it to the
// platform output in fixed units (player), or carries captured PCM (capture). The platform classes
// derive from it and supply the device.
#pragma once
#include "audio/KXAudioBuffer.h"
#include "kxplay.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>

struct g711_state_s;
struct g726_state_s;

namespace kxplay {

class BaseAudio
{
public:
    /** Kind values; the capture value is also the capture bit. */
    static constexpr int32_t kKindPlayer = 2;
    static constexpr int32_t kKindCapture = 4;
    /** PCM held back after a start or a codec change before playing begins (120 ms at 8 kHz mono). */
    static constexpr size_t kPrebufferBytes = 1920;
    /** PCM handed to PlayData at a time (60 ms at 8 kHz mono). */
    static constexpr size_t kPlayUnitBytes = 960;

    using LevelCallback = void (*)(int level, int zero, void *user);

    explicit BaseAudio(int32_t kind);
    virtual ~BaseAudio();
    BaseAudio(const BaseAudio &) = delete;
    BaseAudio &operator=(const BaseAudio &) = delete;

    /** Plays length bytes of PCM in the playback format. Base: -1. */
    virtual int PlayData(const void *data, int length);
    virtual int SetVolume(int volume);
    virtual int GetVolume();
    virtual int SetMute(bool mute);
    virtual int GetMute();
    /** Used only by an echo-cancelling object. Base: 0. */
    virtual int SetSampleRate(int sampleRate);
    virtual int OpenDevice() = 0;
    virtual int CloseDevice() = 0;

    /** Sets running and prebuffering. A capture object opens its device (that result is returned);
     *  a player returns 0, its device opens with the first PlayData. */
    int Start();
    /** Clears running, closes the device, forgets buffered PCM and every format; returns the result
     *  of CloseDevice. */
    int Stop();

    /** Decodes one audio frame of frameBytes bytes (head and payload) and plays what is due.
     *  Returns 0, also while stopped and for a codec it does not play; -1 when the frame is cut
     *  short, its pack length is 0 or does not divide the frame size (nothing changes then), or a
     *  pack yields no sample (the samples before it stay). */
    int Update(const __KX_FRAME_S__ *frame, size_t frameBytes);

    /** Registers the receiver of audio levels (NULL removes it). Thread: any. */
    void SetLevelCallback(LevelCallback callback, void *user);
    /** Computes the level of bytes of 16-bit PCM and passes (level, 0, user) to the level callback,
     *  when one is registered. */
    void reportLevel(const uint8_t *pcm, size_t bytes);
    /** 0 for silence, 93 for a full-scale square wave: the mean absolute amplitude in dB below full
     *  scale, shifted by 96 dB and scaled to 0..100, truncated. */
    static int computeLevel(const uint8_t *pcm, size_t bytes);

    int32_t kind() const { return m_kind; }
    int32_t playChannels() const { return m_playChannels; }
    int32_t playBitsPerSample() const { return m_playBits; }
    int32_t playSampleRate() const { return m_playSampleRate; }
    int32_t playCodec() const { return m_playCodec; }
    bool isPrebuffering() const { return m_prebuffering; }
    bool isRunning() const { return m_running; }
    /** Decoded PCM not yet played. */
    size_t bufferedBytes() const { return m_buffer.readableBytes(); }

protected:
    struct G711Deleter
    {
        void operator()(g711_state_s *state) const;
    };
    struct G726Deleter
    {
        void operator()(g726_state_s *state) const;
    };

    const int32_t m_kind;
    int32_t m_playChannels = 0;
    int32_t m_playBits = 0;
    int32_t m_playSampleRate = 0;
    int32_t m_playCodec = 0;
    int32_t m_captureChannels = 0;
    int32_t m_captureBits = 0;
    int32_t m_captureSampleRate = 0;
    int32_t m_captureCodec = 0;
    KXAudioBuffer m_buffer;
    bool m_prebuffering = true;
    std::unique_ptr<g711_state_s, G711Deleter> m_alawDecoder;
    std::unique_ptr<g711_state_s, G711Deleter> m_ulawDecoder;
    std::unique_ptr<g726_state_s, G726Deleter> m_g726Decoder;
    bool m_running = true;

private:
    int decodePacks(const uint8_t *payload, size_t packCount, size_t packBytes, size_t skipBytes);

    std::mutex m_levelLock;
    LevelCallback m_levelCallback = nullptr;
    void *m_levelUser = nullptr;
};

} // namespace kxplay
