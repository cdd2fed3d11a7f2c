/*
 * Produces short H.264 streams, stores them as record files and collects what a play instance
 * reports back. Streams come from ffmpeg once per shape, are cut into frames and get fresh heads
 * per call, after which WriteRecordFile can put them into a container. On the playing side, static
 * callbacks receive a LocalSink as their user pointer, append under its lock and wake the waiting
 * test.
 */
#include "support/LocalFileFixtures.h"

#include "CBaseRecordFile.h"
#include "RecordFileFactory.h"
#include "decoder/CFFmpegDecoder.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <tuple>
#include <sstream>
#include <stdexcept>

namespace kxtest {

void LocalFileTest::SetUpTestSuite()
{
    KXPlayInitPlayLib(4, 0, nullptr);
    kxplay::CFFmpegDecoder::LoadDll(nullptr);
}

uint64_t TimeOf(const Frame &frame)
{
    __KX_FRAME_S__ head;
    // Copying the head out avoids reading a struct through a byte pointer that may not be aligned
    // for it.
    std::memcpy(&head, frame.data(), sizeof head);
    return head.Time;
}

int OpenOlderList(KXPlayHandle play, const std::vector<KXPlayFileListEntry> &entries)
{
    std::vector<KXPlayOldFileListEntry> old(entries.size());
    for (size_t i = 0; i < entries.size(); ++i) {
        std::memcpy(old[i].Path, entries[i].Path, sizeof old[i].Path);
        std::memset(old[i].Unread, 0x5a, sizeof old[i].Unread);
        old[i].BeginTime = entries[i].BeginTime;
        old[i].EndTime = entries[i].EndTime;
    }
    return KXPlayOpenPlayFileListEx(play, reinterpret_cast<const char *>(old.data()), old.size());
}

std::vector<Frame> LocalStream(int frames, int gop, uint64_t startUs, int bframes)
{
    // The folder, cache and lock last for the whole process. The lock is held while ffmpeg runs,
    // so a second caller waits for the stream instead of making it twice.
    static TempDir dir;
    static std::mutex lock;
    static std::map<std::tuple<int, int, int>, std::vector<Frame>> cache;
    std::lock_guard<std::mutex> guard(lock);
    std::vector<Frame> &cut = cache[{frames, gop, bframes}];
    if (cut.empty()) {
        StreamSpec spec;
        spec.width = 160;
        spec.height = 120;
        spec.frames = frames;
        spec.gop = gop;
        spec.bframes = bframes;
        // With scene-cut detection off, x264 adds no key frames of its own and the spacing follows
        // gop.
        spec.extraArgs = {"-sc_threshold", "0"};
        const std::string path = dir.file("l" + std::to_string(frames) + "g" + std::to_string(gop) + "b" +
                                          std::to_string(bframes) + ".h264");
        std::string error;
        if (!MakeElementaryStream(spec, path, &error))
            throw std::runtime_error("ffmpeg could not make the stream: " + error);
        cut = CutStream(path, "h264");
        if (cut.size() != size_t(frames))
            throw std::runtime_error("the stream was cut into " + std::to_string(cut.size()) + " frames");
    }
    // The start time is not part of the cache key, so heads are rewritten on a copy. Frame 3 gets
    // startUs + 120000, whatever an earlier call asked for.
    std::vector<Frame> out = cut;
    for (size_t i = 0; i < out.size(); ++i) {
        __KX_FRAME_S__ *head = HeadOf(out[i]);
        head->Time = head->Timestamp = startUs + i * 40000ull;
        head->FrameNo = uint32_t(i);
        head->Video.FrameRate = 25;
    }
    return out;
}

bool WriteRecordFile(const std::string &path, const std::vector<Frame> &frames)
{
    std::unique_ptr<kxplay::CBaseRecordFile> file = kxplay::CreateRecordFile(path.c_str());
    if (!file || file->Open(path.c_str(), false, nullptr, false, nullptr) != 0)
        return false;
    bool ok = true;
    for (const Frame &frame : frames) {
        // WriteFrame takes a mutable pointer, so it works on a copy and the caller's frames stay
        // as they were.
        Frame copy = frame;
        int size = int(copy.size());
        ok = ok && file->WriteFrame(copy.data(), size) >= 0;
    }
    // Close stands first so that it runs even after a failed write, and its own failure counts
    // too.
    return file->Close() == 0 && ok;
}

std::vector<size_t> ProbeKeyFrames(const std::string &path)
{
    const CommandResult r = RunCommand({"ffprobe", "-v", "error", "-select_streams", "v:0", "-show_entries",
                                        "packet=flags", "-of", "csv=p=0", path});
    std::vector<size_t> keys;
    std::istringstream lines(r.out);
    std::string line;
    // ffprobe prints one line of flags per packet, so the line number is the packet's index and a
    // K marks a key frame. With no output the list is empty.
    for (size_t i = 0; std::getline(lines, line); ++i) {
        if (line.find('K') != std::string::npos)
            keys.push_back(i);
    }
    return keys;
}

void LocalSink::onPicture(const KXPlayPictureInfo *info, void *user)
{
    auto *self = static_cast<LocalSink *>(user);
    std::lock_guard<std::mutex> guard(self->lock);
    // Only a repeat of the latest time is dropped, so going back to an earlier picture is still
    // recorded.
    if (self->pictures.empty() || self->pictures.back() != info->Time)
        self->pictures.push_back(info->Time);
    self->changed.notify_all();
}

void LocalSink::onMessage(unsigned message, void *user)
{
    auto *self = static_cast<LocalSink *>(user);
    std::lock_guard<std::mutex> guard(self->lock);
    self->messages.push_back(message);
    self->changed.notify_all();
}

void LocalSink::onCapture(void *data, int length, uint64_t time, void *user)
{
    auto *self = static_cast<LocalSink *>(user);
    std::lock_guard<std::mutex> guard(self->lock);
    // A negative length becomes an empty image. The time is pushed under the same lock, so equal
    // indexes in both lists belong together.
    self->images.emplace_back(static_cast<const char *>(data), size_t(length > 0 ? length : 0));
    self->imageTimes.push_back(time);
    self->changed.notify_all();
}

// Takes the lock itself, so a waitFor predicate must not call it: that thread already holds the
// mutex, which is not recursive.
size_t LocalSink::count(unsigned message)
{
    std::lock_guard<std::mutex> guard(lock);
    return size_t(std::count(messages.begin(), messages.end(), message));
}

bool LocalSink::waitForMessage(unsigned message, std::chrono::milliseconds timeout)
{
    return waitFor([&] { return std::find(messages.begin(), messages.end(), message) != messages.end(); },
                   timeout);
}

std::vector<uint64_t> LocalSink::shown()
{
    std::lock_guard<std::mutex> guard(lock);
    return pictures;
}

} // namespace kxtest
