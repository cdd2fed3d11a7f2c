// AudioIn.h: PCM capture through ALSA. A reader thread of the input hands the captured sound to the
// caller in blocks of a fixed size, in order.
#pragma once
#include "kxplatform/AudioOut.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace kxplatform {

/** The ALSA name of the capture device inputs open; an empty name restores "default".
 *  Thread: any. Inputs already open keep their device. */
void setAudioInDevice(const std::string &name);

/** The device name set with setAudioInDevice, "default" when none was set. Thread: any. */
std::string audioInDevice();

class AudioIn
{
public:
    /** Receives each captured block (borrowed until it returns) on the reader thread. */
    using BlockCallback = std::function<void(const uint8_t *data, size_t bytes)>;

    AudioIn();
    ~AudioIn(); // closes
    AudioIn(const AudioIn &) = delete;
    AudioIn &operator=(const AudioIn &) = delete;

    /** Opens `device` for capture of 16-bit PCM in `format` and starts the reader thread, which calls
     *  onBlock with every `blockBytes` captured.
     *  Returns true, or false with the cause in *error when the device does not exist, is busy or
     *  refuses the format, or when the format or size is invalid. Opening an open input fails. */
    bool open(const std::string &device, const AudioOutFormat &format, size_t blockBytes, BlockCallback onBlock,
              std::string *error);

    /** Stops the reader thread and closes the device; no callback runs once it returns. Not from the
     *  callback. Nothing happens when the input is closed. */
    void close();

    bool isOpen() const;

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

} // namespace kxplatform
