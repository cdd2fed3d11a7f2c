// Record files for the local-file instances (local play, sync play, thumbnails): real H.264 made with
// ffmpeg, written in any record format, and sinks for what an instance hands out.
#pragma once
#include "support/FrameBuilder.h"
#include "support/MediaFixtures.h"

#include "kxplay.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace kxtest {

/** Start time of the local test streams: 2023-11-14 22:13:20 UTC. */
constexpr uint64_t kLocalStart = 1700000000000000ull;

/** A play instance handle that is destroyed with its owner. */
struct PlayDeleter
{
    void operator()(KXPlayInstance_ *h) const { KXPlayDestroyPlayInstance(h); }
};
using PlayPtr = std::unique_ptr<KXPlayInstance_, PlayDeleter>;

/** Tests of the local-file instances: the library up with its decoder, a fresh folder per test. */
class LocalFileTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite();
    TempDir dir;
};

/** Time of a frame's head. */
uint64_t TimeOf(const Frame &frame);

/** Frames of a 25 fps 160 x 120 H.264 stream with a key frame every gop frames and bframes B frames in a
 *  row at most, times 40 ms apart from startUs in decoding order. Made once per (frames, gop, bframes)
 *  and process. */
std::vector<Frame> LocalStream(int frames, int gop, uint64_t startUs, int bframes = 0);

/** Writes the frames through a record-file writer for path (format by extension). Returns false when
 *  the writer did not open, a write or the close failed. */
bool WriteRecordFile(const std::string &path, const std::vector<Frame> &frames);

/** Opens the entries through KXPlayOpenPlayFileListEx, in the older entry layout; the bytes that layout
 *  leaves unread are filled, so reading them shows. */
int OpenOlderList(KXPlayHandle play, const std::vector<KXPlayFileListEntry> &entries);

/** Indexes of the key frames of a file's video as ffprobe sees its packets. */
std::vector<size_t> ProbeKeyFrames(const std::string &path);

/** Shown pictures and status messages of one instance. */
struct LocalSink
{
    std::mutex lock;
    std::condition_variable changed;
    std::vector<uint64_t> pictures;  // Time of each picture handed to the picture callback, redraws once
    std::vector<unsigned> messages;  // status messages in order
    std::vector<std::string> images; // capture-callback pictures (thumbnails), with their times
    std::vector<uint64_t> imageTimes;

    static void onPicture(const KXPlayPictureInfo *info, void *user);
    static void onMessage(unsigned message, void *user);
    static void onCapture(void *data, int length, uint64_t time, void *user);
    PictureCallbackParam param() { return PictureCallbackParam{&LocalSink::onPicture, this, nullptr, 0}; }

    /** Waits until pred() holds (called under the lock); false at the deadline. */
    template <typename Pred>
    bool waitFor(Pred pred, std::chrono::milliseconds timeout = std::chrono::seconds(30))
    {
        std::unique_lock<std::mutex> guard(lock);
        return changed.wait_for(guard, timeout, pred);
    }
    size_t count(unsigned message);
    /** Waits until message has come at least once. */
    bool waitForMessage(unsigned message, std::chrono::milliseconds timeout = std::chrono::seconds(30));
    std::vector<uint64_t> shown();
};

} // namespace kxtest
