// The player side of BaseAudio on the platform's audio output: ten slots of 960 bytes, software
// volume and mute. The device is the one named by the audio-out device setting.
#pragma once
#include "audio/BaseAudio.h"

#include <kxplatform/AudioOut.h>

#include <mutex>
#include <string>

namespace kxplay {

class AudioPlay : public BaseAudio
{
public:
    static constexpr size_t kQueueBuffers = 10;
    static constexpr int kDefaultVolume = 50;

    AudioPlay();
    ~AudioPlay() override;

    /** Opens the device when needed and queues length (at most 960) bytes.
     *  Returns 0, also when every slot is taken and the unit is dropped; -1 when the device does
     *  not open (the next call tries again) or the length does not fit. */
    int PlayData(const void *data, int length) override;
    /** Stores volume (0..100; played limited to that range) and applies it unless muted. Returns 0. */
    int SetVolume(int volume) override;
    int GetVolume() override;
    /** Silences (true) or restores the stored volume. Returns 0. */
    int SetMute(bool mute) override;
    /** 1 muted, 0 not. */
    int GetMute() override;
    /** Opens the output in the playback format with a silent first unit; 0, or -1 when the device
     *  does not open. Nothing happens when it is open. */
    int OpenDevice() override;
    /** Stops the output at once and closes it; volume back to 50, mute off. Returns 0. */
    int CloseDevice() override;

    bool isDeviceOpen() const;
    /** Units queued and not yet handed to the device. */
    size_t pendingUnits() const;
    /** The linear gain the output applies now (1 when closed). */
    double outputGain() const;

private:
    int openLocked();
    double gainLocked() const;

    mutable std::mutex m_lock;
    kxplatform::AudioOut m_out;
    int m_volume = kDefaultVolume;
    bool m_mute = false;
    bool m_pending = false;
    std::string m_lastError;
};

} // namespace kxplay
