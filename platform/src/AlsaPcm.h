// What the ALSA output and capture share: the device-name setting, error texts, the PCM handle and the
// hardware set-up of interleaved S16_LE at an exact rate.
#pragma once
#include "kxplatform/AudioOut.h"

#include <alsa/asoundlib.h>

#include <memory>
#include <mutex>
#include <string>

namespace kxplatform {
namespace alsa {

/** A device name setting ("default" when set empty), safe to read and set from any thread. */
class DeviceSetting
{
public:
    void set(const std::string &name);
    std::string get();

private:
    std::mutex m_lock;
    std::string m_name = "default";
};

/** "<what> "<device>": <ALSA's text for code>". */
std::string error(const char *what, const std::string &device, int code);

struct PcmCloser
{
    void operator()(snd_pcm_t *pcm) const { snd_pcm_close(pcm); }
};
using PcmPtr = std::unique_ptr<snd_pcm_t, PcmCloser>;

/** Interleaved S16_LE, format's channels at its exact rate, a period near periodFrames and a ring near
 *  ringPeriods of them; period and ring come back as the device took them. role names the device in
 *  the error ("audio device", "capture device"). Returns false with *error set when refused. */
bool setHardware(snd_pcm_t *pcm, const char *role, const std::string &device, const AudioOutFormat &format,
                 snd_pcm_uframes_t &period, snd_pcm_uframes_t ringPeriods, snd_pcm_uframes_t &ring,
                 std::string *error);

} // namespace alsa
} // namespace kxplatform
