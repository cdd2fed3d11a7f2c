/*
 * Maps the talk calls of a play instance onto one AudioRenderWrapper, which owns both the
 * microphone side and the player. Capture is created by whichever comes first, starting the talk
 * or registering the packet callback, while the player appears with the first audio frame fed in.
 */
#include "audio/CDualTalk.h"

namespace kxplay {

CDualTalk::CDualTalk()
{
    kind = KXPLAY_KIND_DUAL_TALK;
}

CDualTalk::~CDualTalk()
{
    m_wrapper.Stop();
}

AudioRecord *CDualTalk::record()
{
    // The cast holds because this is the only place that asks the wrapper for a capture object,
    // and it always supplies an AudioRecord.
    return static_cast<AudioRecord *>(m_wrapper.capture([] { return std::make_unique<AudioRecord>(); }));
}

int CDualTalk::StartDualTalk(AudioTalkConfig_t *config)
{
    if (config)
        m_echoCancel = config->EchoCancel;
    // The format must be in place before the wrapper starts, since opening the device reads it.
    // Without a config an already set format stays; after a stop there is none, so the defaults
    // apply.
    AudioRecord *capture = record();
    if (config)
        capture->configure(config->SampleRate, config->BitsPerSample, config->Codec);
    else
        capture->configureDefaultIfUnset();
    // A talk whose microphone does not open would send nothing while looking alive.
    return m_wrapper.Start() == 0 ? 0 : -1;
}

int CDualTalk::StopDualTalk()
{
    return m_wrapper.Stop();
}

int CDualTalk::RegisterSetDualCallback(DualTalkCallback callback, void *user)
{
    AudioRecord *capture = record();
    capture->configureDefaultIfUnset();
    capture->setPacketCallback(callback, user);
    return 0;
}

int CDualTalk::RegisterSetAudioDbCallback(AudioLevelCallback callback, void *user)
{
    m_wrapper.SetLevelCallback(callback, user);
    return 0;
}

int CDualTalk::InputNetFrame(__KX_FRAME_S__ *frame, int size)
{
    if (!frame || size <= 0 || frame->FrameType != KX_FRAME_A)
        return -1;
    // The result is dropped: an audio frame that cannot be decoded still returns 0.
    m_wrapper.Update(frame, size_t(size));
    return 0;
}

int CDualTalk::SetPlayVolume_s(int volume)
{
    return m_wrapper.SetVolume(volume);
}

int CDualTalk::GetPlayVolume_s()
{
    return m_wrapper.GetVolume();
}

int CDualTalk::SetMute_s(bool mute)
{
    return m_wrapper.SetMute(mute);
}

signed char CDualTalk::GetMute_s()
{
    return static_cast<signed char>(m_wrapper.GetMute());
}

} // namespace kxplay
