/*
 * Routes the calls of one play instance to a capture object and a player, both created on demand
 * and then kept until destruction. Update compares each frame's format with the last one and
 * creates or restarts the player before passing the frame on. One lock covers every call, so
 * volume and mute changes wait while a frame is being decoded and queued.
 */
#include "audio/AudioRenderWrapper.h"

#include "FrameHead.h"

namespace kxplay {

AudioRenderWrapper::AudioRenderWrapper() = default;

AudioRenderWrapper::~AudioRenderWrapper()
{
    // Stop reaches the device through the virtual CloseDevice, so it has to run while the derived
    // objects still exist; the BaseAudio destructor closes nothing.
    std::lock_guard<std::mutex> lock(m_lock);
    if (m_capture)
        m_capture->Stop();
    if (m_player)
        m_player->Stop();
}

int AudioRenderWrapper::Update(const __KX_FRAME_S__ *frame, size_t frameBytes)
{
    __KX_FRAME_S__ head;
    if (!frame || !readFrameHead(frame, frameBytes, head))
        return -1;
    std::lock_guard<std::mutex> lock(m_lock);
    const int32_t channels = head.Audio.Channels;
    const int32_t bits = head.Audio.BitsPerSample;
    const int32_t sampleRate = static_cast<int32_t>(head.Audio.SampleRate);
    // The stored format starts as 0/0/0 and returns to that in Stop, so the next frame with a real
    // format creates the player or starts a stopped one again. A codec change alone does not count
    // here; BaseAudio::Update deals with it.
    if (channels != m_lastChannels || bits != m_lastBits || sampleRate != m_lastSampleRate) {
        m_lastChannels = channels;
        m_lastBits = bits;
        m_lastSampleRate = sampleRate;
        if (m_player) {
            m_player->Stop();
            m_player->Start();
        } else {
            // A new player needs no Start, as BaseAudio begins in the running state.
            m_player = std::make_unique<AudioPlay>();
        }
        // Stopping the player closes its device, which resets volume to 50 and mute to off, so the
        // stored values are applied again after each restart.
        m_player->SetVolume(m_volume);
        m_player->SetMute(m_mute != 0);
    }
    if (!m_player)
        return -1;
    return m_player->Update(frame, frameBytes);
}

int AudioRenderWrapper::Start()
{
    std::lock_guard<std::mutex> lock(m_lock);
    return m_capture ? m_capture->Start() : 0;
}

int AudioRenderWrapper::Stop()
{
    std::lock_guard<std::mutex> lock(m_lock);
    if (m_capture)
        m_capture->Stop();
    if (m_player)
        m_player->Stop();
    // Clearing the format makes the next frame restart the player even when its format is the same
    // as before.
    m_lastChannels = m_lastBits = m_lastSampleRate = 0;
    m_volume = AudioPlay::kDefaultVolume;
    m_mute = 0;
    return 0;
}

int AudioRenderWrapper::SetVolume(int volume)
{
    std::lock_guard<std::mutex> lock(m_lock);
    // Kept here as well, so a restart after a format change keeps what the user chose.
    m_volume = volume;
    if (m_player)
        m_player->SetVolume(volume);
    return 0;
}

int AudioRenderWrapper::GetVolume()
{
    std::lock_guard<std::mutex> lock(m_lock);
    return m_player ? m_player->GetVolume() : m_volume;
}

int AudioRenderWrapper::SetMute(bool mute)
{
    std::lock_guard<std::mutex> lock(m_lock);
    m_mute = mute ? 1 : 0;
    if (m_player)
        m_player->SetMute(mute);
    return 0;
}

int AudioRenderWrapper::GetMute()
{
    std::lock_guard<std::mutex> lock(m_lock);
    return m_player ? m_player->GetMute() : m_mute;
}

void AudioRenderWrapper::SetLevelCallback(BaseAudio::LevelCallback callback, void *user)
{
    std::lock_guard<std::mutex> lock(m_lock);
    if (m_capture)
        m_capture->SetLevelCallback(callback, user);
    if (m_player)
        m_player->SetLevelCallback(callback, user);
}

// make runs under the lock, so it must not call back into this wrapper. Once an object exists,
// make is ignored and the first object is returned.
BaseAudio *AudioRenderWrapper::capture(const std::function<std::unique_ptr<BaseAudio>()> &make)
{
    std::lock_guard<std::mutex> lock(m_lock);
    if (!m_capture)
        m_capture = make();
    return m_capture.get();
}

AudioPlay *AudioRenderWrapper::player()
{
    std::lock_guard<std::mutex> lock(m_lock);
    return m_player.get();
}

} // namespace kxplay
