/*
 * Plays 16-bit PCM through an ALSA device from a fixed set of preallocated slots. queue() copies a
 * unit into a free slot and returns without waiting for the device; a writer thread takes the
 * filled slots in order, applies the gain, writes them to the device and gives them back. `lock`
 * guards the slot lists shared by the two sides, while `openLock` keeps open() and close() apart
 * and is taken first. close() stops and joins the writer before it releases the device and the
 * slots, so units not yet played are discarded.
 */
#include "kxplatform/AudioOut.h"

#include "AlsaPcm.h"

#include <alsa/asoundlib.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

namespace kxplatform {

namespace {

// Gain is fixed point with 16 fraction bits: 1.0 is 65536 and 0.5 is 32768.
constexpr int kUnityGain = 1 << 16;
// Periods of the device ring: enough to ride out a late writer, short enough to keep the delay low.
constexpr snd_pcm_uframes_t kRingUnits = 4;
constexpr unsigned kMaxChannels = 8;

alsa::DeviceSetting &deviceSetting()
{
    static alsa::DeviceSetting setting;
    return setting;
}

using alsa::PcmPtr;

// Configures interleaved S16_LE at the exact rate, one period per unit and a few units of ring.
bool configure(snd_pcm_t *pcm, const std::string &device, const AudioOutFormat &format,
               snd_pcm_uframes_t unitFrames, std::string *error)
{
    snd_pcm_uframes_t period = unitFrames, ring = 0;
    if (!alsa::setHardware(pcm, "audio device", device, format, period, kRingUnits, ring, error))
        return false;

    snd_pcm_sw_params_t *sw = nullptr;
    // Stack memory: it needs no free and is gone when the function returns.
    snd_pcm_sw_params_alloca(&sw);
    int rc = snd_pcm_sw_params_current(pcm, sw);
    // Playback starts by itself once one period is in the ring. The minimum keeps the threshold
    // within the ring, as a larger one could never be reached.
    if (rc >= 0)
        rc = snd_pcm_sw_params_set_start_threshold(pcm, sw, std::min(period, ring));
    // Makes the poll in waitWritable() wake for a whole free period instead of for every few
    // frames.
    if (rc >= 0)
        rc = snd_pcm_sw_params_set_avail_min(pcm, sw, period);
    if (rc >= 0)
        rc = snd_pcm_sw_params(pcm, sw);
    if (rc < 0) {
        *error = alsa::error("audio device refuses the start settings", device, rc);
        return false;
    }
    return true;
}

// Scales the samples in place. At half gain (32768) a sample of 3 becomes 2 and one of -3 becomes
// -1, as both halves round upwards. Unity returns early and leaves the bytes exactly as queued.
void applyGain(uint8_t *bytes, size_t length, int gainQ16)
{
    if (gainQ16 >= kUnityGain)
        return;
    for (size_t i = 0; i + 1 < length; i += 2) {
        // Copied in and out because a byte buffer may not be accessed through an int16_t pointer.
        int16_t sample;
        std::memcpy(&sample, bytes + i, sizeof sample);
        // Rounds half up; a product of 16-bit sample and 17-bit gain fits in 32 bits.
        sample = static_cast<int16_t>((sample * gainQ16 + (1 << 15)) >> 16);
        std::memcpy(bytes + i, &sample, sizeof sample);
    }
}

} // namespace

void setAudioOutDevice(const std::string &name)
{
    deviceSetting().set(name);
}

std::string audioOutDevice()
{
    return deviceSetting().get();
}

struct AudioOut::Impl
{
    std::mutex openLock; // serialises open and close

    mutable std::mutex lock; // guards the slot lists, `open`, the sizes and `writeError`
    std::condition_variable changed;
    bool open = false;
    // Set while the writer holds a slot that is in neither list, so that pendingUnits() still
    // counts it.
    bool writing = false;
    // Each slot has room for unitBytes; `lengths` tells how much of it is used. While open, a
    // slot's index is in `freeSlots`, in `filled` or with the writer, never in two of these.
    std::vector<std::vector<uint8_t>> slots;
    std::vector<size_t> lengths;
    std::vector<size_t> freeSlots;
    std::deque<size_t> filled;
    // Outlives close(), so the cause can still be read afterwards; the next successful open()
    // clears it.
    std::string writeError;

    // Atomic because the writer also reads it without the lock, in the middle of a unit.
    std::atomic<bool> stopping{false};
    std::atomic<int> gainQ16{kUnityGain};
    size_t unitBytes = 0;
    size_t frameBytes = 0;
    PcmPtr pcm; // used only by the writer thread while it runs
    int wakeFd = -1;
    std::thread writer;

    void writerLoop();
    bool writeFrames(const uint8_t *data, snd_pcm_uframes_t frames, std::string *error);
    bool waitWritable();
};

void AudioOut::Impl::writerLoop()
{
    for (;;) {
        size_t slot = 0;
        {
            std::unique_lock<std::mutex> guard(lock);
            changed.wait(guard, [this] { return stopping.load() || !filled.empty(); });
            // Stopping wins over queued units: what is still in `filled` is not played.
            if (stopping)
                return;
            slot = filled.front();
            filled.pop_front();
            writing = true;
        }
        // The slot is neither free nor queued now: nobody else touches its bytes.
        uint8_t *data = slots[slot].data();
        const size_t length = lengths[slot];
        // The gain is read once per unit, as it is about to be written, so a change also reaches
        // units already queued but not the one in progress.
        applyGain(data, length, gainQ16.load());
        std::string error;
        const bool written = writeFrames(data, length / frameBytes, &error);
        {
            std::lock_guard<std::mutex> guard(lock);
            freeSlots.push_back(slot);
            writing = false;
            // An empty error means the write ended without a device message, as it does on a stop.
            // After a failure the loop goes on with the next unit.
            if (!written && !error.empty())
                writeError = error;
        }
        changed.notify_all();
    }
}

// Writes the whole unit, in pieces if the ring takes only part of it. If 300 of 480 frames of 4
// bytes go in, `data` moves on by 1200 bytes and 180 frames remain. After a recovery the loop
// retries from the same position.
bool AudioOut::Impl::writeFrames(const uint8_t *data, snd_pcm_uframes_t frames, std::string *error)
{
    while (frames > 0) {
        if (stopping)
            return false;
        const snd_pcm_sframes_t done = snd_pcm_writei(pcm.get(), data, frames);
        if (done >= 0) {
            data += static_cast<size_t>(done) * frameBytes;
            frames -= static_cast<snd_pcm_uframes_t>(done);
            continue;
        }
        if (done == -EAGAIN) {
            if (!waitWritable())
                return false;
            continue;
        }
        // An underrun (the ring ran empty between units) or a suspend: restart and go on.
        if (snd_pcm_recover(pcm.get(), static_cast<int>(done), 1) < 0) {
            *error = std::string("audio device write failed: ") + snd_strerror(static_cast<int>(done));
            return false;
        }
    }
    return true;
}

// Waits until the ring has room again. Returns false when close() signals or the poll cannot be
// done, and writeFrames() then gives up the unit without an error text.
bool AudioOut::Impl::waitWritable()
{
    const int count = snd_pcm_poll_descriptors_count(pcm.get());
    if (count <= 0)
        return false;
    std::vector<pollfd> fds(static_cast<size_t>(count) + 1);
    snd_pcm_poll_descriptors(pcm.get(), fds.data(), static_cast<unsigned>(count));
    // The wake descriptor sits behind the device's own, so that ALSA can be handed just the first
    // `count` entries.
    fds[count] = pollfd{wakeFd, POLLIN, 0};
    for (;;) {
        if (stopping)
            return false;
        const int ready = ::poll(fds.data(), fds.size(), -1);
        if (ready < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        if (fds[count].revents != 0)
            return false;
        unsigned short events = 0;
        // ALSA has to translate the raw results, since a device's descriptors need not signal room
        // as POLLOUT themselves. A wake-up without a useful event polls again.
        snd_pcm_poll_descriptors_revents(pcm.get(), fds.data(), static_cast<unsigned>(count), &events);
        // An error state is reported by the next write, which recovers from it.
        if (events & (POLLOUT | POLLERR))
            return true;
    }
}

AudioOut::AudioOut() : m_impl(std::make_unique<Impl>()) {}

AudioOut::~AudioOut()
{
    close();
}

bool AudioOut::open(const std::string &device, const AudioOutFormat &format, size_t unitBytes,
                    size_t slotCount, std::string *error)
{
    std::string ignored;
    std::string &cause = error ? *error : ignored;
    Impl &d = *m_impl;
    std::lock_guard<std::mutex> serial(d.openLock);
    // isOpen() takes `lock`, which is not recursive, so it must not be held here.
    if (isOpen()) {
        cause = "audio output is open already";
        return false;
    }
    if (format.bitsPerSample != 16 || format.channels == 0 || format.channels > kMaxChannels ||
        format.sampleRate == 0) {
        cause = "audio format not playable: " + std::to_string(format.sampleRate) + " Hz, " +
                std::to_string(format.channels) + " channels, " + std::to_string(format.bitsPerSample) +
                " bits";
        return false;
    }
    const size_t frameBytes = format.channels * 2u;
    // `channels` was checked above, so the modulo never divides by zero.
    if (unitBytes == 0 || unitBytes % frameBytes != 0 || slotCount == 0) {
        cause = "audio unit of " + std::to_string(unitBytes) + " bytes does not fit the format";
        return false;
    }

    snd_pcm_t *raw = nullptr;
    const int rc = snd_pcm_open(&raw, device.c_str(), SND_PCM_STREAM_PLAYBACK, SND_PCM_NONBLOCK);
    if (rc < 0) {
        cause = alsa::error("cannot open audio device", device, rc);
        return false;
    }
    PcmPtr pcm(raw);
    if (!configure(pcm.get(), device, format, unitBytes / frameBytes, &cause))
        return false;
    const int wakeFd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (wakeFd < 0) {
        cause = std::string("audio output: eventfd failed: ") + std::strerror(errno);
        return false;
    }

    {
        std::lock_guard<std::mutex> guard(d.lock);
        d.slots.assign(slotCount, std::vector<uint8_t>(unitBytes));
        d.lengths.assign(slotCount, 0);
        d.freeSlots.clear();
        // Pushed in descending order because queue() takes from the back: with three slots the
        // list is 2, 1, 0 and slot 0 is used first.
        for (size_t i = slotCount; i > 0; --i)
            d.freeSlots.push_back(i - 1);
        d.filled.clear();
        d.writing = false;
        d.writeError.clear();
        // queue() checks sizes against these under the lock as soon as `open` is set.
        d.unitBytes = unitBytes;
        d.frameBytes = frameBytes;
        d.open = true;
    }
    d.gainQ16 = kUnityGain;
    // Cleared before the thread starts; left over from an earlier close(), it would end the new
    // writer at once.
    d.stopping = false;
    d.pcm = std::move(pcm);
    d.wakeFd = wakeFd;
    // A unit queued between `open` being set and this point is not lost: the writer checks
    // `filled` before it sleeps.
    d.writer = std::thread([&d] { d.writerLoop(); });
    return true;
}

void AudioOut::close()
{
    Impl &d = *m_impl;
    std::lock_guard<std::mutex> serial(d.openLock);
    {
        std::lock_guard<std::mutex> guard(d.lock);
        if (!d.open)
            return;
        // From here queue() refuses units. `stopping` is set under the same lock, so the writer
        // cannot miss it between testing its condition and going to sleep.
        d.open = false;
        d.stopping = true;
    }
    d.changed.notify_all();
    // Wakes a writer that waits for room in the device ring; one that waits for units saw `changed`.
    const uint64_t one = 1;
    const ssize_t woken = ::write(d.wakeFd, &one, sizeof one);
    (void)woken;
    // `lock` must be free here: the writer takes it once more to hand back its slot.
    d.writer.join();
    // Discards what is still in the device ring instead of playing it out.
    snd_pcm_drop(d.pcm.get());
    d.pcm.reset();
    ::close(d.wakeFd);
    d.wakeFd = -1;
    std::lock_guard<std::mutex> guard(d.lock);
    d.filled.clear();
    d.freeSlots.clear();
    d.slots.clear();
    d.lengths.clear();
    d.writing = false;
}

bool AudioOut::isOpen() const
{
    std::lock_guard<std::mutex> guard(m_impl->lock);
    return m_impl->open;
}

// Refused means closed or unusable input, Dropped means no slot is free. The bytes are copied, so
// the caller may reuse its buffer at once.
AudioOutResult AudioOut::queue(const void *data, size_t bytes)
{
    Impl &d = *m_impl;
    {
        std::lock_guard<std::mutex> guard(d.lock);
        // `open` is tested first because frameBytes is 0 until the first open(). Short units are
        // fine if they hold whole frames: with 4-byte frames 960 bytes pass and 962 do not.
        if (!d.open || !data || bytes == 0 || bytes > d.unitBytes || bytes % d.frameBytes != 0)
            return AudioOutResult::Refused;
        if (d.freeSlots.empty())
            return AudioOutResult::Dropped;
        const size_t slot = d.freeSlots.back();
        d.freeSlots.pop_back();
        std::memcpy(d.slots[slot].data(), data, bytes);
        d.lengths[slot] = bytes;
        d.filled.push_back(slot);
    }
    d.changed.notify_all();
    return AudioOutResult::Queued;
}

void AudioOut::setGain(double gain)
{
    // NaN would pass through the clamp and has no integer value to round to, so it becomes
    // silence.
    const double limited = std::isnan(gain) ? 0.0 : std::clamp(gain, 0.0, 1.0);
    // Takes effect for the current opening only, as open() goes back to unity.
    m_impl->gainQ16 = static_cast<int>(std::lround(limited * kUnityGain));
}

double AudioOut::gain() const
{
    // Gives the rounded value: 0.3 is stored as 19661 and comes back as about 0.300003.
    return static_cast<double>(m_impl->gainQ16.load()) / kUnityGain;
}

size_t AudioOut::pendingUnits() const
{
    std::lock_guard<std::mutex> guard(m_impl->lock);
    // Frames already handed over to the device ring by finished units are not counted.
    return m_impl->filled.size() + (m_impl->writing ? 1 : 0);
}

std::string AudioOut::writeError() const
{
    std::lock_guard<std::mutex> guard(m_impl->lock);
    return m_impl->writeError;
}

} // namespace kxplatform
