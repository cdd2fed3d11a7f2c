// AudioOut.h: PCM playback through ALSA. Callers hand over units of a fixed size; a writer thread of
// the output feeds them to the device in order. A unit that finds every slot taken is dropped, so a
// caller never waits for the sound card. A device that empties between units is restarted by the
// next unit (what the listener hears in between is silence).
#pragma once
#include <cstddef>
#include <memory>
#include <string>

namespace kxplatform {

/** The ALSA name of the playback device outputs open; an empty name restores "default".
 *  Thread: any. Outputs already open keep their device. */
void setAudioOutDevice(const std::string &name);

/** The device name set with setAudioOutDevice, "default" when none was set. Thread: any. */
std::string audioOutDevice();

/** Interleaved signed 16-bit little-endian PCM. */
struct AudioOutFormat
{
    unsigned sampleRate = 0; // frames per second
    unsigned channels = 0;   // 1..8
    unsigned bitsPerSample = 0;
};

enum class AudioOutResult
{
    Queued,  // the unit waits for the device in a slot of its own
    Dropped, // every slot was taken; the unit is gone
    Refused  // not open, a null unit, or a size that is not a whole number of frames up to the unit size
};

class AudioOut
{
public:
    AudioOut();
    ~AudioOut(); // closes
    AudioOut(const AudioOut &) = delete;
    AudioOut &operator=(const AudioOut &) = delete;

    /** Opens `device` for playback with `slotCount` slots of `unitBytes` each, gain 1.
     *  Returns true, or false with the cause in *error when the device does not exist, is busy or
     *  refuses the format, or when the format or sizes are invalid. Opening an open output fails.
     *  Blocks: while ALSA opens the device; never waits for a busy device. */
    bool open(const std::string &device, const AudioOutFormat &format, size_t unitBytes, size_t slotCount,
              std::string *error);

    /** Stops at once: units still waiting are dropped, the writer thread ends, the device closes.
     *  Nothing happens when the output is closed. */
    void close();

    bool isOpen() const;

    /** Copies `bytes` of PCM into a free slot for the writer thread. */
    AudioOutResult queue(const void *data, size_t bytes);

    /** Linear gain applied as units leave for the device; limited to 0..1. */
    void setGain(double gain);
    double gain() const;

    /** Units queued and not yet fully handed to the device (the one being written included). */
    size_t pendingUnits() const;

    /** The cause of the last write failure of the writer thread, empty when there was none. */
    std::string writeError() const;

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

} // namespace kxplatform
