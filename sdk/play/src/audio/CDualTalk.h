// The talk play instance: microphone capture encoded into talk packets for the caller, and the device's
// audio frames played as they are fed in.
#pragma once
#include "CPlayInstance.h"
#include "audio/AudioRecord.h"
#include "audio/AudioRenderWrapper.h"

namespace kxplay {

class CDualTalk final : public CPlayInstance
{
public:
    CDualTalk();
    ~CDualTalk() override;

    /** Configures and starts capture. 0, or -1 when the capture device does not open. */
    int StartDualTalk(AudioTalkConfig_t *config) override;
    int StopDualTalk() override;
    int RegisterSetDualCallback(DualTalkCallback callback, void *user) override;
    int RegisterSetAudioDbCallback(AudioLevelCallback callback, void *user) override;
    /** Plays an audio frame; -1 for no frame, a zero size or a frame that is not audio. */
    int InputNetFrame(__KX_FRAME_S__ *frame, int size) override;
    int SetPlayVolume_s(int volume) override;
    int GetPlayVolume_s() override;
    int SetMute_s(bool mute) override;
    signed char GetMute_s() override;

private:
    AudioRecord *record();

    AudioRenderWrapper m_wrapper;
    int32_t m_echoCancel = 0; // stored, not used
};

} // namespace kxplay
