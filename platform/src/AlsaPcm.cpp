/*
 * Narrows ALSA's full configuration space step by step to one exact format, then lets the device
 * choose the nearest period and ring sizes. Device names are stored and copied out under a lock,
 * and failures become texts naming the device.
 */
#include "AlsaPcm.h"

namespace kxplatform {
namespace alsa {

void DeviceSetting::set(const std::string &name)
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_name = name.empty() ? "default" : name;
}

std::string DeviceSetting::get()
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_name;
}

std::string error(const char *what, const std::string &device, int code)
{
    return std::string(what) + " \"" + device + "\": " + snd_strerror(code);
}

bool setHardware(snd_pcm_t *pcm, const char *role, const std::string &device, const AudioOutFormat &format,
                 snd_pcm_uframes_t &period, snd_pcm_uframes_t ringPeriods, snd_pcm_uframes_t &ring,
                 std::string *error)
{
    snd_pcm_hw_params_t *hw = nullptr;
    // Stack memory, so the early returns need no free.
    snd_pcm_hw_params_alloca(&hw);
    int rc = snd_pcm_hw_params_any(pcm, hw);
    // Each step runs only if the previous one succeeded, so rc keeps the first failure's code for
    // the message.
    if (rc >= 0)
        rc = snd_pcm_hw_params_set_access(pcm, hw, SND_PCM_ACCESS_RW_INTERLEAVED);
    if (rc >= 0)
        rc = snd_pcm_hw_params_set_format(pcm, hw, SND_PCM_FORMAT_S16_LE);
    if (rc >= 0)
        rc = snd_pcm_hw_params_set_channels(pcm, hw, format.channels);
    // Direction 0 demands exactly this rate; a near one is refused.
    if (rc >= 0)
        rc = snd_pcm_hw_params_set_rate(pcm, hw, format.sampleRate, 0);
    if (rc < 0) {
        *error = alsa::error((std::string(role) + " refuses the format").c_str(), device, rc);
        return false;
    }
    // Computed from the requested period, before the next call may change it: 960 frames times 4
    // periods asks for 3840.
    ring = period * ringPeriods;
    int dir = 0;
    snd_pcm_hw_params_set_period_size_near(pcm, hw, &period, &dir);
    snd_pcm_hw_params_set_buffer_size_near(pcm, hw, &ring);
    rc = snd_pcm_hw_params(pcm, hw);
    if (rc < 0) {
        *error = alsa::error((std::string(role) + " refuses the parameters").c_str(), device, rc);
        return false;
    }
    // Callers must size by these values, as the device may have rounded both requests.
    snd_pcm_hw_params_get_period_size(hw, &period, &dir);
    snd_pcm_hw_params_get_buffer_size(hw, &ring);
    return true;
}

} // namespace alsa
} // namespace kxplatform
