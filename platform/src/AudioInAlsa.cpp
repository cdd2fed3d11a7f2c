/*
 * Captures 16-bit PCM from an ALSA device and hands it to a callback in blocks of a fixed size.
 * open() checks the format, sets up the device and starts a reader thread, which alternates
 * between wait() and a non-blocking read and calls the callback when a block is full. close() sets
 * `stopping`, wakes the reader through an eventfd and joins it before releasing what the reader
 * uses. The name kept by setAudioInDevice() is only stored here: open() uses the one it is given.
 */
#include "kxplatform/AudioIn.h"

#include "AlsaPcm.h"

#include <alsa/asoundlib.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

namespace kxplatform {

namespace {

// Waits this long when the device has nothing (a file source at its end) before reading again.
constexpr int kIdleWaitMs = 20;
constexpr unsigned kMaxChannels = 8;
constexpr unsigned kRingBlocks = 8;

alsa::DeviceSetting &deviceSetting()
{
    static alsa::DeviceSetting setting;
    return setting;
}

bool configure(snd_pcm_t *pcm, const std::string &device, const AudioOutFormat &format,
               snd_pcm_uframes_t blockFrames, std::string *error)
{
    snd_pcm_uframes_t period = blockFrames, ring = 0;
    if (!alsa::setHardware(pcm, "capture device", device, format, period, kRingBlocks, ring, error))
        return false;
    int rc = snd_pcm_prepare(pcm);
    // Started here because the reader polls before its first read, and a stream that is not
    // running has no frames to wake it with.
    if (rc >= 0)
        rc = snd_pcm_start(pcm);
    if (rc < 0) {
        *error = alsa::error("capture device does not start", device, rc);
        return false;
    }
    return true;
}

using alsa::PcmPtr;

} // namespace

void setAudioInDevice(const std::string &name)
{
    deviceSetting().set(name);
}

std::string audioInDevice()
{
    return deviceSetting().get();
}

struct AudioIn::Impl
{
    std::mutex openLock;
    std::atomic<bool> open{false};
    std::atomic<bool> stopping{false};
    PcmPtr pcm;
    // An eventfd that close() writes to. Nothing reads it back, so once signalled it stays
    // readable and the reader cannot miss it.
    int wakeFd = -1;
    size_t blockBytes = 0;
    size_t frameBytes = 0;
    BlockCallback onBlock;
    std::thread reader;

    void readerLoop();
    // Waits for captured frames, or kIdleWaitMs when idle is set; false once stopping.
    bool wait(bool idle);
};

bool AudioIn::Impl::wait(bool idle)
{
    // An idle wait leaves the device's descriptors out: a source at its end could report ready at
    // once and make the loop spin. Only wakeFd is watched then, with a timeout.
    const int count = idle ? 0 : snd_pcm_poll_descriptors_count(pcm.get());
    std::vector<pollfd> fds(size_t(count > 0 ? count : 0) + 1);
    if (count > 0)
        snd_pcm_poll_descriptors(pcm.get(), fds.data(), unsigned(count));
    fds.back() = pollfd{wakeFd, POLLIN, 0};
    while (!stopping) {
        const int ready = ::poll(fds.data(), fds.size(), count > 0 ? -1 : kIdleWaitMs);
        if (ready < 0 && errno == EINTR)
            continue;
        // A timeout returns true as well, so an idle reader simply tries another read.
        return !stopping && fds.back().revents == 0;
    }
    return false;
}

void AudioIn::Impl::readerLoop()
{
    std::vector<uint8_t> block(blockBytes);
    size_t filled = 0;
    bool idle = false;
    while (wait(idle)) {
        // Asks only for what the block still lacks: with 1920-byte blocks, 4-byte frames and 400
        // bytes filled, that is 380 frames.
        const snd_pcm_uframes_t want = (blockBytes - filled) / frameBytes;
        const snd_pcm_sframes_t got = snd_pcm_readi(pcm.get(), block.data() + filled, want);
        idle = got == 0 || got == -EAGAIN;
        if (got > 0) {
            filled += size_t(got) * frameBytes;
            if (filled == blockBytes) {
                // Runs on the reader thread with the reader's own buffer, which later reads
                // overwrite. The callback must not call close(), which joins this very thread.
                onBlock(block.data(), blockBytes);
                filled = 0;
            }
        } else if (!idle && snd_pcm_recover(pcm.get(), int(got), 1) < 0) {
            // An overrun restarts; anything else ends the capture.
            return;
        } else if (!idle) {
            // Recovery from an overrun leaves the stream prepared but stopped, and the next wait()
            // would get no frames from it.
            snd_pcm_start(pcm.get());
        }
    }
}

AudioIn::AudioIn() : m_impl(std::make_unique<Impl>()) {}

AudioIn::~AudioIn()
{
    close();
}

bool AudioIn::open(const std::string &device, const AudioOutFormat &format, size_t blockBytes,
                   BlockCallback onBlock, std::string *error)
{
    std::string ignored;
    std::string &cause = error ? *error : ignored;
    Impl &d = *m_impl;
    std::lock_guard<std::mutex> serial(d.openLock);
    if (d.open) {
        cause = "audio input is open already";
        return false;
    }
    const size_t frameBytes = format.channels * 2u;
    // The zero-channel test has to stay ahead of the modulo, since frameBytes is 0 in that case.
    if (format.bitsPerSample != 16 || format.channels == 0 || format.channels > kMaxChannels ||
        format.sampleRate == 0 || blockBytes == 0 || blockBytes % frameBytes != 0 || !onBlock) {
        cause = "audio capture format or block size not usable";
        return false;
    }
    snd_pcm_t *raw = nullptr;
    const int rc = snd_pcm_open(&raw, device.c_str(), SND_PCM_STREAM_CAPTURE, SND_PCM_NONBLOCK);
    if (rc < 0) {
        cause = alsa::error("cannot open capture device", device, rc);
        return false;
    }
    PcmPtr pcm(raw);
    if (!configure(pcm.get(), device, format, blockBytes / frameBytes, &cause))
        return false;
    const int wakeFd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (wakeFd < 0) {
        cause = std::string("audio input: eventfd failed: ") + std::strerror(errno);
        return false;
    }
    // The reader uses these fields without a lock, so they are set before the thread starts and
    // change only after it is joined.
    d.pcm = std::move(pcm);
    d.wakeFd = wakeFd;
    d.blockBytes = blockBytes;
    d.frameBytes = frameBytes;
    d.onBlock = std::move(onBlock);
    d.stopping = false;
    d.open = true;
    d.reader = std::thread([&d] { d.readerLoop(); });
    return true;
}

void AudioIn::close()
{
    Impl &d = *m_impl;
    std::lock_guard<std::mutex> serial(d.openLock);
    if (!d.open)
        return;
    d.stopping = true;
    const uint64_t one = 1;
    const ssize_t woken = ::write(d.wakeFd, &one, sizeof one);
    (void)woken;
    d.reader.join();
    snd_pcm_drop(d.pcm.get());
    d.pcm.reset();
    ::close(d.wakeFd);
    d.wakeFd = -1;
    d.onBlock = nullptr;
    d.open = false;
}

bool AudioIn::isOpen() const
{
    return m_impl->open;
}

} // namespace kxplatform
