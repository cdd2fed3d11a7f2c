// The sound of one play instance: creates the player with the first audio frame, restarts it when
// the frame format changes, and keeps volume and mute while no player exists.
#pragma once
#include "audio/AudioPlay.h"
#include "audio/BaseAudio.h"

#include <functional>
#include <memory>
#include <mutex>

namespace kxplay {

class AudioRenderWrapper
{
public:
    AudioRenderWrapper();
    ~AudioRenderWrapper();
    AudioRenderWrapper(const AudioRenderWrapper &) = delete;
    AudioRenderWrapper &operator=(const AudioRenderWrapper &) = delete;

    /** Plays one audio frame of frameBytes bytes (head and payload). A change of channels, bits or
     *  sample rate restarts the player with the stored volume and mute.
     *  Returns the player's Update result (BaseAudio::Update). */
    int Update(const __KX_FRAME_S__ *frame, size_t frameBytes);
    /** Starts the capture object when there is one (the player restarts through Update). Returns 0,
     *  or the capture start's result. */
    int Start();
    /** Stops every object, forgets the format; volume 50, mute off. Returns 0. */
    int Stop();

    /** To the player when there is one; always stored for the next player. Return 0. */
    int SetVolume(int volume);
    int GetVolume();
    int SetMute(bool mute);
    /** 1 muted, 0 not. */
    int GetMute();
    /** Passes levels of captured sound to callback(level, 0, user); stored in the objects that exist. */
    void SetLevelCallback(BaseAudio::LevelCallback callback, void *user);

    /** The capture object; make() creates it when there is none. Valid until the wrapper is destroyed. */
    BaseAudio *capture(const std::function<std::unique_ptr<BaseAudio>()> &make);

    /** The player, NULL before the first audio frame. Valid until the wrapper is destroyed. */
    AudioPlay *player();

private:
    std::mutex m_lock;
    std::unique_ptr<BaseAudio> m_capture;
    std::unique_ptr<AudioPlay> m_player;
    int32_t m_lastChannels = 0;
    int32_t m_lastBits = 0;
    int32_t m_lastSampleRate = 0;
    int m_volume = AudioPlay::kDefaultVolume;
    int m_mute = 0;
};

} // namespace kxplay
