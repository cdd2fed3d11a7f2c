/*
 * Plays PCM units on the platform's audio output and keeps the volume and mute settings that go
 * with it. PlayData opens the device on demand and reopens it after a write error, so an earlier
 * OpenDevice is optional. Volume and mute set while the device is closed are marked pending and
 * applied at the next successful open. The public setters, open, close and play calls take m_lock;
 * the methods ending in Locked expect it to be held already.
 */
#include "audio/AudioPlay.h"

#include <algorithm>
#include <cstdio>
#include <vector>
#include "PlayLog.h"

namespace kxplay {

AudioPlay::AudioPlay() : BaseAudio(kKindPlayer) {}

AudioPlay::~AudioPlay() = default;

int AudioPlay::OpenDevice()
{
    std::lock_guard<std::mutex> lock(m_lock);
    return openLocked();
}

int AudioPlay::openLocked()
{
    if (m_out.isOpen())
        return 0;
    kxplatform::AudioOutFormat format;
    // Negative settings become 0, since a cast to unsigned would turn them into huge values.
    format.sampleRate = static_cast<unsigned>(std::max(m_playSampleRate, 0));
    format.channels = static_cast<unsigned>(std::max(m_playChannels, 0));
    format.bitsPerSample = static_cast<unsigned>(std::max(m_playBits, 0));
    const std::string device = kxplatform::audioOutDevice();
    std::string error;
    if (!m_out.open(device, format, kPlayUnitBytes, kQueueBuffers, &error)) {
        // Every unit retries the open: report a cause once, not every 60 ms.
        if (error != m_lastError)
            PlayLog("kxplay audio: %s\n", error.c_str());
        m_lastError = error;
        return -1;
    }
    m_lastError.clear();
    // A silent unit first, so the device does not run empty before the next unit arrives.
    const std::vector<uint8_t> silence(kPlayUnitBytes, 0);
    m_out.queue(silence.data(), silence.size());
    if (m_pending) {
        // Without this, a volume or mute chosen before the open would not reach the new output.
        m_out.setGain(gainLocked());
        m_pending = false;
    }
    return 0;
}

int AudioPlay::CloseDevice()
{
    std::lock_guard<std::mutex> lock(m_lock);
    m_out.close();
    // Closing forgets the user's settings, so the next open starts at the default volume and
    // unmuted.
    m_volume = kDefaultVolume;
    m_mute = false;
    m_pending = false;
    return 0;
}

int AudioPlay::PlayData(const void *data, int length)
{
    if (!data || length <= 0 || static_cast<size_t>(length) > kPlayUnitBytes)
        return -1;
    std::lock_guard<std::mutex> lock(m_lock);
    const std::string writeError = m_out.writeError();
    if (!writeError.empty()) {
        // The device went away (unplugged, stopped by the sound server): reopen it with this unit.
        PlayLog("kxplay audio: %s\n", writeError.c_str());
        // Read before the close so it can be set again after reopening. CloseDevice cannot be used
        // here: it would reset volume and mute and lock m_lock a second time.
        const double gain = m_out.gain();
        m_out.close();
        if (openLocked() != 0)
            return -1;
        m_out.setGain(gain);
    }
    // Returns at once when the device is already open; otherwise this unit triggers the open.
    if (openLocked() != 0)
        return -1;
    m_out.queue(data, static_cast<size_t>(length));
    return 0;
}

double AudioPlay::gainLocked() const
{
    if (m_mute)
        return 0.0;
    // Volume 80 gives 0.8, and 150 is limited to 1.0.
    return std::clamp(m_volume, 0, 100) / 100.0;
}

int AudioPlay::SetVolume(int volume)
{
    std::lock_guard<std::mutex> lock(m_lock);
    // Stored as given, so GetVolume returns 150 after SetVolume(150); the limit applies just to
    // the gain.
    m_volume = volume;
    if (m_out.isOpen())
        m_out.setGain(gainLocked());
    else
        m_pending = true;
    return 0;
}

int AudioPlay::GetVolume()
{
    std::lock_guard<std::mutex> lock(m_lock);
    return m_volume;
}

int AudioPlay::SetMute(bool mute)
{
    std::lock_guard<std::mutex> lock(m_lock);
    // The volume is left alone, so unmuting brings back the earlier gain.
    m_mute = mute;
    if (m_out.isOpen())
        m_out.setGain(gainLocked());
    else
        m_pending = true;
    return 0;
}

int AudioPlay::GetMute()
{
    std::lock_guard<std::mutex> lock(m_lock);
    return m_mute ? 1 : 0;
}

bool AudioPlay::isDeviceOpen() const
{
    return m_out.isOpen();
}

size_t AudioPlay::pendingUnits() const
{
    return m_out.pendingUnits();
}

double AudioPlay::outputGain() const
{
    return m_out.gain();
}

} // namespace kxplay
