// Local recording and capture of live stream instances: frames written and read back, size splits with
// dated names and snapshots, file switches at key frames, failures reported as messages, the cross-day
// callback, and captures of the picture on screen. Streams are encoded by ffmpeg at test time.
#include "CBaseRecordFile.h"
#include "CPlayHandleTable.h"
#include "PlayLib.h"
#include "RecordFileFactory.h"
#include "decoder/CFFmpegDecoder.h"
#include "stream/CNetStreamPlay.h"
#include "support/FrameBuilder.h"
#include "support/MediaFixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

using namespace kxtest;
using namespace std::chrono_literals;

// ---- streams --------------------------------------------------------------------------------------

// 2024-05-06 07:08:09.6 UTC (12:38:09.6 in Kolkata).
constexpr uint64_t kMay6At070809_6 = 1714979289600000ull;

// The directory is a function-local static, made on the first call and kept until the process
// ends. Streams cached by Video() and paths given out by VideoPath() therefore stay usable from
// one test to the next, while each test's own output goes to its fixture directory.
TempDir &StreamDir()
{
    static TempDir dir;
    return dir;
}

// Frames of a 25 fps 160 x 120 stream without B frames, key frames every `gop`, cut once per process.
const std::vector<Frame> &Video(VideoCodec codec, int frames, int gop)
{
    static std::mutex lock;
    static std::map<std::tuple<int, int, int>, std::vector<Frame>> cache;
    // The lock is held through the encoding too, so two callers asking for the same stream cannot
    // run ffmpeg on the same file at once. The reference returned stays good after the lock is
    // released, because inserting into a std::map does not move the entries already in it.
    std::lock_guard<std::mutex> guard(lock);
    // Looking up a new key inserts an empty vector, and empty stands for not made yet. When ffmpeg
    // fails, the exception leaves the entry empty, so the next caller tries again.
    std::vector<Frame> &cut = cache[{int(codec), frames, gop}];
    if (cut.empty()) {
        StreamSpec spec;
        spec.codec = codec;
        spec.width = 160;
        spec.height = 120;
        spec.frames = frames;
        spec.gop = gop;
        spec.bframes = 0;
        if (codec == VideoCodec::H264)
            spec.extraArgs = {"-sc_threshold", "0"};
        // The name is made of the same three values as the cache key, so two different streams
        // cannot share a file. VideoPath() builds this name a second time, so the two expressions
        // have to change together.
        const std::string path =
            StreamDir().file("s" + std::to_string(int(codec)) + "_" + std::to_string(frames) + "_" +
                             std::to_string(gop) + "." + StreamExtension(codec));
        std::string error;
        if (!MakeElementaryStream(spec, path, &error))
            throw std::runtime_error("ffmpeg could not make the stream: " + error);
        cut = CutStream(path, codec == VideoCodec::H264 ? "h264" : "h265");
        // The tests address frames by index and expect exact totals, so a stream cut into a
        // different number of frames is refused here, where the message can still tell the cause.
        if (cut.size() != size_t(frames))
            throw std::runtime_error("the stream was cut into " + std::to_string(cut.size()) + " frames");
    }
    return cut;
}

// Gives the elementary stream behind Video() as a file, for ffmpeg and the command-line tool. The
// call to Video() is made for its side effect: it encodes the file if no test has asked for this
// stream yet.
std::string VideoPath(VideoCodec codec, int frames, int gop)
{
    Video(codec, frames, gop);
    return StreamDir().file("s" + std::to_string(int(codec)) + "_" + std::to_string(frames) + "_" +
                            std::to_string(gop) + "." + StreamExtension(codec));
}

// ffmpeg's RGB picture number `index` of a 160 x 120 stream.
std::vector<uint8_t> ReferencePicture(const std::string &path, size_t index)
{
    // Decodes the whole stream and cuts one picture out of it. A picture is 160 * 120 * 3 = 57,600
    // bytes, so index 9, the tenth picture, covers bytes 518,400 up to 576,000. Indexes start at
    // 0, and an index past the end gives an empty vector, not a failure.
    const std::vector<uint8_t> all = FfmpegDecode(path, "rgb24");
    const size_t bytes = 160 * 120 * 3;
    if (all.size() < bytes * (index + 1))
        return {};
    return std::vector<uint8_t>(all.begin() + bytes * index, all.begin() + bytes * (index + 1));
}

// Lays the head structure over the first bytes of a frame, for reading and for writing alike.
// Since const is cast away, the compiler does not stop a write to a shared frame: change only
// frames the test owns, because those in Video() serve every later caller in the process.
__KX_FRAME_S__ *Head(const Frame &frame)
{
    return reinterpret_cast<__KX_FRAME_S__ *>(const_cast<uint8_t *>(frame.data()));
}

// A G.711 A-law frame of two 160-byte packets with a pattern of its own.
Frame AudioFrame(uint32_t frameNo, uint64_t time)
{
    __KX_FRAME_S__ head;
    std::memset(&head, 0, sizeof head);
    std::memcpy(head.FrameTag, KX_FRAME_TAG, 4);
    head.FrameType = KX_FRAME_A;
    head.EncodeType = KX_AENC_G711A;
    head.FrameNo = frameNo;
    // 320 bytes are two packets of PackLen 160. A-law takes one byte per sample, so at 8000 Hz the
    // frame lasts 40 ms, exactly one picture of the 25 fps streams it is mixed into.
    head.FrameSize = 320;
    head.Time = head.Timestamp = time;
    head.Audio.SampleRate = 8000;
    head.Audio.Channels = 1;
    head.Audio.BitsPerSample = 16;
    head.Audio.PackLen = 160;
    Frame frame(KX_FRAME_HEAD_SIZE + head.FrameSize);
    std::memcpy(frame.data(), &head, sizeof head);
    // The pattern depends on the frame number: frame 1 starts 7, 8, 9 and frame 2 starts 14, 15,
    // 16, wrapping at 256. Audio frames that were swapped or shifted in a recording therefore fail
    // the byte comparison.
    for (uint32_t i = 0; i < head.FrameSize; ++i)
        frame[KX_FRAME_HEAD_SIZE + i] = uint8_t(frameNo * 7 + i);
    return frame;
}

// Video frame i at first + i * step; an audio frame after every video frame but the last, half a step
// later (a decode task leaves audio behind the last video frame in the queue).
std::vector<Frame> Timed(const std::vector<Frame> &video, uint64_t first, uint64_t step, bool withAudio)
{
    std::vector<Frame> out;
    for (size_t i = 0; i < video.size(); ++i) {
        // A copy, because the times are written into the head and the source is usually the cached
        // stream of Video().
        Frame frame = video[i];
        Head(frame)->Time = Head(frame)->Timestamp = first + i * step;
        out.push_back(std::move(frame));
        // With audio, video frame i ends up at index 2 * i of the result: 30 video frames give 59
        // entries, and video frame 20 is entry 40. Tests index the result by this rule.
        if (withAudio && i + 1 < video.size())
            out.push_back(AudioFrame(uint32_t(i + 1), first + i * step + step / 2));
    }
    return out;
}

// Grows every frame to `bytes` (head included) with zero bytes behind the last NAL unit, which decoders
// skip as trailing zeros: frame sizes become exact without changing the pictures.
std::vector<Frame> Padded(std::vector<Frame> frames, size_t bytes)
{
    for (Frame &frame : frames) {
        std::vector<uint8_t> payload(frame.begin() + KX_FRAME_HEAD_SIZE, frame.end());
        // The size has to be at least that of the largest frame, since resize would otherwise cut
        // off picture data. With 250,000 bytes, a frame carries 250,000 less the head size as
        // payload.
        payload.resize(bytes - KX_FRAME_HEAD_SIZE, 0);
        SetPayload(frame, payload);
    }
    return frames;
}

// Every NAL unit behind a four-byte start code, as devices send them (x264 gives three-byte codes inside
// an access unit, which the MP4 writer does not split at).
std::vector<Frame> FourByteStartCodes(std::vector<Frame> frames)
{
    for (Frame &frame : frames) {
        const std::vector<uint8_t> payload(frame.begin() + KX_FRAME_HEAD_SIZE, frame.end());
        std::vector<uint8_t> out;
        for (size_t i = 0; i < payload.size(); ++i) {
            // Finds a three-byte code that has no zero before it and puts one in front: 65 00 00
            // 01 41 becomes 65 00 00 00 01 41. A code that already has four bytes is left alone,
            // because its 00 00 01 follows a zero. The sequence cannot turn up inside NAL unit
            // data, where H.264 escapes it.
            if (i + 2 < payload.size() && payload[i] == 0 && payload[i + 1] == 0 && payload[i + 2] == 1 &&
                (i == 0 || payload[i - 1] != 0))
                out.push_back(0);
            out.push_back(payload[i]);
        }
        SetPayload(frame, out);
    }
    return frames;
}

// A hand-made video frame (not decodable) for recordings without a window.
Frame Made(char type, uint32_t frameNo, uint64_t time, uint16_t refDistance = 0, size_t payloadBytes = 8)
{
    std::vector<uint8_t> payload(payloadBytes, uint8_t(frameNo));
    // The fifth byte is the NAL unit header: 0x65 is an IDR slice and 0x41 a non-IDR reference
    // slice, which P and V frames get alike. The rest of the payload repeats the frame number, so
    // a default payload of 8 bytes ends in three such bytes. The copy below stops at the payload's
    // length when that is under five.
    const uint8_t start[5] = {0, 0, 0, 1, uint8_t(type == 'I' ? 0x65 : 0x41)};
    std::memcpy(payload.data(), start, std::min(payloadBytes, sizeof start));
    Frame frame = MakeVideoFrame(type, KX_ENC_H264, frameNo, payload, 160, 120);
    Head(frame)->Time = Head(frame)->Timestamp = time;
    Head(frame)->Video.RefDistance = refDistance;
    return frame;
}

// Frames of a record file as its reader gives them, padding cut off.
std::vector<Frame> ReadBack(const std::string &path)
{
    std::vector<Frame> frames;
    std::unique_ptr<kxplay::CBaseRecordFile> file = kxplay::CreateRecordFile(path.c_str());
    // A file that does not open counts as a test failure but does not stop the test. The caller
    // goes on with an empty list, so callers that index into the result assert its size first.
    if (!file || file->Open(path.c_str(), true, nullptr, false, nullptr) != 0) {
        ADD_FAILURE() << path << " does not open for reading";
        return frames;
    }
    std::vector<uint8_t> buffer(4 << 20);
    for (;;) {
        int size = int(buffer.size());
        // Any result other than 0 ends the loop, so the end of the file and a read error look the
        // same from here. That is why callers compare the number of frames or their FrameNo values
        // instead of just checking that something came back.
        if (file->ReadFrame(buffer.data(), size) != 0)
            break;
        const __KX_FRAME_S__ head = kxplay::LoadFrameHead(buffer.data());
        frames.emplace_back(buffer.begin(), buffer.begin() + KX_FRAME_HEAD_SIZE + head.FrameSize);
    }
    return frames;
}

std::vector<uint32_t> NumbersOf(const std::vector<Frame> &frames)
{
    std::vector<uint32_t> numbers;
    for (const Frame &frame : frames)
        numbers.push_back(Head(frame)->FrameNo);
    return numbers;
}

// Any failure of stat counts as absent, so a path inside a folder that does not exist can be
// checked as well.
bool Exists(const std::string &path)
{
    struct stat st;
    return ::stat(path.c_str(), &st) == 0;
}

// "_YYYY-MM-DD-hh-mm-ss." of a time rounded to the second, read on the UTC calendar.
std::string UtcInsertion(uint64_t timeUs)
{
    // Adding half a second before the division rounds to the nearest second: 07:08:09.6 becomes
    // 07:08:10, while 07:08:09.4 stays 07:08:09. The names of split parts are expected to follow
    // the same rounding.
    const time_t seconds = time_t((timeUs + 500000) / 1000000);
    struct tm utc;
    gmtime_r(&seconds, &utc);
    char text[40];
    std::strftime(text, sizeof text, "_%Y-%m-%d-%H-%M-%S.", &utc);
    return text;
}

// ---- what an instance hands out ---------------------------------------------------------------------

struct Messages
{
    std::mutex lock;
    std::vector<unsigned> received;
    int crossDays = 0;
    // Starts at a value the tests do not expect, so a callback that passed 0 can be told from one
    // that was never called.
    unsigned crossDayValue = 99;

    // The library takes plain function pointers, so the object comes back through `user`. It has
    // to outlive the instance: tests declare Messages before the PlayPtr, and since locals are
    // destroyed in reverse order, the instance is stopped and destroyed first.
    static void onMessage(unsigned message, void *user)
    {
        auto *self = static_cast<Messages *>(user);
        std::lock_guard<std::mutex> guard(self->lock);
        self->received.push_back(message);
    }
    static void onCrossDay(unsigned value, void *user)
    {
        auto *self = static_cast<Messages *>(user);
        std::lock_guard<std::mutex> guard(self->lock);
        ++self->crossDays;
        self->crossDayValue = value;
    }
    int count(unsigned message)
    {
        std::lock_guard<std::mutex> guard(lock);
        return int(std::count(received.begin(), received.end(), message));
    }
};

// Pictures drawn through the picture callback, by Time.
struct Shown
{
    std::mutex lock;
    std::condition_variable changed;
    std::vector<uint64_t> times;

    static void onPicture(const KXPlayPictureInfo *info, void *user)
    {
        auto *self = static_cast<Shown *>(user);
        std::lock_guard<std::mutex> guard(self->lock);
        // Several calls in a row for the same picture leave a single entry. count() therefore
        // gives the number of changes of picture, not the number of callback calls.
        if (self->times.empty() || self->times.back() != info->Time)
            self->times.push_back(info->Time);
        self->changed.notify_all();
    }
    // The parameter carries the address of this object, which must stay alive until the instance
    // that uses it is gone. The mutex inside keeps a Shown from being copied or moved by accident.
    PictureCallbackParam param() { return PictureCallbackParam{&Shown::onPicture, this, nullptr, 0}; }
    bool waitForTime(uint64_t time, std::chrono::milliseconds timeout = 20s)
    {
        std::unique_lock<std::mutex> guard(lock);
        // Compares with "at or after", so a picture passed over on the way does not make the wait
        // hang. The condition is tested before sleeping, so a picture that came before the call is
        // found at once. After the timeout the result is false, which the tests assert on.
        return changed.wait_for(guard, timeout, [&] { return !times.empty() && times.back() >= time; });
    }
    size_t count()
    {
        std::lock_guard<std::mutex> guard(lock);
        return times.size();
    }
};

// Pictures handed to a capture callback (PNG bytes).
struct Captured
{
    std::mutex lock;
    std::condition_variable changed;
    std::vector<uint64_t> tags;
    std::vector<std::vector<uint8_t>> pngs;
    void *user = nullptr;

    // Serves KXPlayCapturePictureToBuf, and onPicture below serves the callback for every decoded
    // picture. Both fill the same lists, but the tags differ: here it is the number the caller
    // passed in, there the Time of the frame. The bytes are copied, so the test need not know how
    // long the library keeps its buffer.
    static void onBuffer(unsigned char *data, unsigned length, int value, void *user)
    {
        auto *self = static_cast<Captured *>(user);
        std::lock_guard<std::mutex> guard(self->lock);
        self->tags.push_back(uint64_t(value));
        self->pngs.emplace_back(data, data + length);
        self->user = user;
        self->changed.notify_all();
    }
    static void onPicture(void *data, int length, uint64_t time, void *user)
    {
        auto *self = static_cast<Captured *>(user);
        auto *bytes = static_cast<uint8_t *>(data);
        std::lock_guard<std::mutex> guard(self->lock);
        self->tags.push_back(time);
        self->pngs.emplace_back(bytes, bytes + length);
        self->user = user;
        self->changed.notify_all();
    }
    // Waits for the total since the object was made, not for that many new pictures. Later
    // pictures do not spoil the condition, as it asks for at least `count`.
    bool waitForCount(size_t count, std::chrono::milliseconds timeout = 20s)
    {
        std::unique_lock<std::mutex> guard(lock);
        return changed.wait_for(guard, timeout, [&] { return tags.size() >= count; });
    }
};

// Stops playback before destroying the instance, also when a failed ASSERT leaves the test early.
// unique_ptr does not call its deleter for a null handle, so an instance that could not be created
// needs no check here.
struct PlayDeleter
{
    void operator()(KXPlayInstance_ *handle) const
    {
        KXPlayStopPlay(handle);
        KXPlayDestroyPlayInstance(handle);
    }
};
using PlayPtr = std::unique_ptr<KXPlayInstance_, PlayDeleter>;

// The size passed is that of the whole frame, head included, and not the FrameSize in the head,
// which counts only the payload.
int Feed(KXPlayHandle play, const Frame &frame)
{
    return KXPlayInputNetFrame(play, Head(frame), int(frame.size()));
}

// Gives every test a directory of its own and the player settings it relies on. The helpers wrap
// the C interface: LiveInstance() and ShowingInstance() make instances with their callbacks in
// place, StartEx() and Stop() run a recording, and Inside() reaches the object behind a handle.
class StreamRecord : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        // Names and day boundaries follow the UTC calendar; a zone far from UTC shows any local slip.
        if (!std::getenv("TZ")) {
            // Kolkata is 5 h 30 min ahead of UTC, so a name built from local time would differ in
            // hour and minute. tzset() has to follow before the C library's time functions use the
            // new value. A TZ already set in the environment is kept.
            setenv("TZ", "Asia/Kolkata", 1);
            tzset();
        }
        kxplay::CFFmpegDecoder::LoadDll(nullptr);
    }
    void SetUp() override
    {
        // These settings belong to the process, not to an instance. They are read before init()
        // replaces them, so that TearDown() can give other tests their values back.
        m_appType = kxplay::PlayLib::appType();
        m_drawType = kxplay::PlayLib::drawType();
        kxplay::PlayLib::init(4, 0);
        kxplay::PlayLib::clearFlag(kxplay::PlayLib::kClearShortageCount);
    }
    void TearDown() override { kxplay::PlayLib::init(m_appType, m_drawType); }

    // A live instance (kind 2) whose messages and cross-day calls go to `messages`.
    PlayPtr LiveInstance(Messages &messages)
    {
        // The check below is an EXPECT because gtest's ASSERT macros return without a value and so
        // cannot be used in a function that returns one.
        PlayPtr play(KXPlayCreatePlayInstance(KXPLAY_KIND_NET_STREAM));
        EXPECT_TRUE(play);
        KXPlaySetCallbackMessageEx(play.get(), &Messages::onMessage, &messages);
        KXPlaySetCrossDayCallbackMessageEx(play.get(), &Messages::onCrossDay, &messages);
        return play;
    }
    // A started live instance that draws into `shown`.
    PlayPtr ShowingInstance(Messages &messages, Shown &shown)
    {
        PlayPtr play = LiveInstance(messages);
        const PictureCallbackParam param = shown.param();
        // The callback is registered before playback starts, so the first picture cannot slip by
        // unseen.
        EXPECT_EQ(KXPlayRegisterPictureCallback(play.get(), &param), 0);
        EXPECT_EQ(KXPlayStartPlay(play.get()), 0);
        return play;
    }
    // The cast is not checked at run time and the result of find() is dereferenced directly. Use
    // it only on a living handle whose instance really is a CNetStreamPlay, such as those from
    // LiveInstance().
    static kxplay::CNetStreamPlay &Inside(KXPlayHandle play)
    {
        return static_cast<kxplay::CNetStreamPlay &>(*kxplay::CPlayHandleTable::find(play));
    }

    // Starts a recording with the options the plain call lacks: a snapshot file, a size limit in
    // MiB for each part, and the special information to store. A null `picture` or `special`
    // leaves that option out. The structure and its pointers are guaranteed only for the length of
    // the call.
    static int StartEx(KXPlayHandle play, const std::string &path, const char *picture, int maxMiB,
                       const backupspecialinfo_t *special = nullptr)
    {
        KXFILE_INFO_EX info{path.c_str(), picture, maxMiB, special};
        return KXPlayStartlocalrecordFileEx(play, &info);
    }
    static int Stop(KXPlayHandle play, uint64_t *begin = nullptr, uint64_t *end = nullptr)
    {
        record_ex_param out{};
        // The end of the range comes back in the bits of a pointer variable, not as something it
        // points to. Stop() copies those bytes into a uint64_t, which needs pointers of eight
        // bytes. Both outputs start at zero, and a caller interested in only one may pass null for
        // the other.
        void *second = nullptr;
        const int result = KXPlayStoplocalrecord(play, &out, &second);
        if (begin)
            *begin = out.BeginTime;
        if (end)
            std::memcpy(end, &second, sizeof *end);
        return result;
    }

    // gtest builds a new fixture object for each test, so file names need to be unique only within
    // one test. Loops over cases add the case index or a folder of their own for that reason.
    TempDir m_dir;

private:
    int m_appType = 0;
    int m_drawType = 0;
};

// ---- recording ----------------------------------------------------------------------------------------

TEST_F(StreamRecord, FramesComeBackByteIdenticalWhereverTheInstanceTakesThem)
{
    enum class Path
    {
        RecordOnly, // no window: frames go to the file instead of the queue
        AtInput,    // drawing, and recording frames as they arrive
        AtOutput    // drawing, and recording frames as the decode task takes them
    };
    struct Case
    {
        const char *why;
        VideoCodec codec;
        Path path;
    };
    const Case cases[] = {
        {"H.264, no window", VideoCodec::H264, Path::RecordOnly},
        {"H.265, no window", VideoCodec::H265, Path::RecordOnly},
        {"H.264, drawn, at input", VideoCodec::H264, Path::AtInput},
        {"H.265, drawn, at input", VideoCodec::H265, Path::AtInput},
        {"H.264, drawn, at output", VideoCodec::H264, Path::AtOutput},
        {"H.265, drawn, at output", VideoCodec::H265, Path::AtOutput},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.why);
        const std::vector<Frame> input = Timed(Video(c.codec, 30, 10), kMay6At070809_6, 40000, true);
        Messages messages;
        Shown shown;
        PlayPtr play = c.path == Path::RecordOnly ? LiveInstance(messages) : ShowingInstance(messages, shown);
        // The distance from the start of the array is the index of the case, which gives each of
        // them a file of its own.
        const std::string path = m_dir.file(std::string("rec") + std::to_string(&c - cases) + ".kx");
        ASSERT_EQ(KXPlayStartlocalrecord(play.get(), path.c_str(), 0, c.path == Path::AtOutput ? 1 : 0), 0);
        for (const Frame &frame : input)
            ASSERT_EQ(Feed(play.get(), frame), 0);
        // When frames are recorded as the decode task takes them, stopping before the last picture
        // is shown would cut off the end of the file. Without a window the frames are written
        // while they are fed, so there is nothing to wait for.
        if (c.path != Path::RecordOnly) {
            ASSERT_TRUE(shown.waitForTime(Head(input.back())->Time));
        }
        uint64_t begin = 0, end = 0;
        EXPECT_EQ(Stop(play.get(), &begin, &end), 0);

        const std::vector<Frame> back = ReadBack(path);
        ASSERT_EQ(back.size(), input.size());
        // The comparison covers head and payload, so a changed number, time or flag shows as well
        // as damaged picture or sound data.
        for (size_t i = 0; i < input.size(); ++i)
            ASSERT_TRUE(back[i] == input[i]) << "frame " << i << " differs";
        EXPECT_EQ(begin, Head(input.front())->Time);
        // With 30 video frames and a gop of 10, key frames sit at video indexes 0, 10 and 20. Each
        // is followed by audio, so video frame 20 is entry 40 of the input, at 0.8 s after the
        // first. The end of the range is therefore earlier than the last frame in the file.
        EXPECT_EQ(end, Head(input[2 * 20])->Time) << "the last key frame (video frame 20) ends the range";
        EXPECT_TRUE(messages.received.empty());
    }
}

TEST_F(StreamRecord, FormatFollowsTheExtensionAndMp4IsReadableByFfprobe)
{
    const std::vector<Frame> input =
        FourByteStartCodes(Timed(Video(VideoCodec::H264, 30, 10), kMay6At070809_6, 40000, false));
    Messages messages;
    PlayPtr play = LiveInstance(messages);
    const std::string path = m_dir.file("clip.mp4");
    ASSERT_EQ(StartEx(play.get(), path, nullptr, 0), 0);
    for (const Frame &frame : input)
        Feed(play.get(), frame);
    EXPECT_EQ(Stop(play.get()), 0);
    // -count_frames makes ffprobe read through the stream and count what it finds, so the 30 in
    // the output comes from the frames themselves and not from a number in the container's header.
    const CommandResult r =
        RunCommand({"ffprobe", "-v", "error", "-count_frames", "-select_streams", "v:0", "-show_entries",
                    "stream=codec_name,nb_read_frames", "-of", "csv=p=0", path});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, "h264,30\n");
}

TEST_F(StreamRecord, StartRefusesWhatCannotBeOpenedAndKeepsARunningRecording)
{
    Messages messages;
    PlayPtr play = LiveInstance(messages);
    struct Case
    {
        const char *why;
        std::string path;
    };
    const Case refused[] = {
        {"no extension", m_dir.file("noext")},
        {"a dot in a folder only", m_dir.file("dir.d/noext")},
        {"a missing folder", m_dir.file("missing/a.kx")},
    };
    // The folder has to exist before the second case runs. Otherwise the start could fail for the
    // missing folder, and the case would say nothing about whether the dot in "dir.d" is mistaken
    // for an extension.
    ASSERT_EQ(::mkdir(m_dir.file("dir.d").c_str(), 0755), 0);
    for (const Case &c : refused) {
        SCOPED_TRACE(c.why);
        EXPECT_EQ(KXPlayStartlocalrecord(play.get(), c.path.c_str(), 0, 0), -1);
        EXPECT_FALSE(Exists(c.path));
    }
    EXPECT_EQ(KXPlayStartlocalrecord(play.get(), nullptr, 0, 0), -1);

    const std::string first = m_dir.file("first.kx");
    const std::string second = m_dir.file("second.kx");
    ASSERT_EQ(KXPlayStartlocalrecord(play.get(), first.c_str(), 0, 0), 0);
    // The second start reports success, yet the running file stays the target: second.kx is not
    // created, and all 30 frames fed afterwards are found in first.kx.
    EXPECT_EQ(KXPlayStartlocalrecord(play.get(), second.c_str(), 0, 0), 0)
        << "already recording: nothing more";
    EXPECT_FALSE(Exists(second));
    for (const Frame &frame : Video(VideoCodec::H264, 30, 10))
        Feed(play.get(), frame);
    EXPECT_EQ(Stop(play.get()), 0);
    EXPECT_EQ(ReadBack(first).size(), 30u);
    EXPECT_EQ(Stop(play.get()), 0) << "stopping twice is harmless";
}

TEST_F(StreamRecord, DestroyingTheInstanceFinishesTheFile)
{
    // The inner block ends the instance without a call to stop the recording, leaving only the
    // stop and destroy calls of PlayDeleter. Whatever the file still needs to be readable has to
    // be written by then, since the checks below run after the block.
    const std::string path = m_dir.file("left.kx");
    {
        Messages messages;
        PlayPtr play = LiveInstance(messages);
        ASSERT_EQ(KXPlayStartlocalrecord(play.get(), path.c_str(), 0, 0), 0);
        for (const Frame &frame : Video(VideoCodec::H264, 30, 10))
            Feed(play.get(), frame);
    }
    const std::vector<uint8_t> bytes = ReadFileBytes(path);
    ASSERT_GE(bytes.size(), 16u);
    EXPECT_EQ(std::string(bytes.begin() + 12, bytes.begin() + 16), "Full") << "index and tail written";
    EXPECT_EQ(ReadBack(path).size(), 30u);
}

TEST_F(StreamRecord, RecordingStartedBetweenKeyFramesUsesThePlayersLastIFrame)
{
    // The player decoded frames 1 to 5 (I frame 1); recording starts, and a V frame referring to frame 1
    // arrives: the file opens with that I frame, not shown, so the V frame can be decoded from it.
    const std::vector<Frame> input = Timed(Video(VideoCodec::H264, 30, 10), kMay6At070809_6, 40000, false);
    Messages messages;
    Shown shown;
    PlayPtr play = ShowingInstance(messages, shown);
    for (size_t i = 0; i < 5; ++i)
        Feed(play.get(), input[i]);
    ASSERT_TRUE(shown.waitForTime(Head(input[4])->Time));
    const std::string path = m_dir.file("late.kx");
    ASSERT_EQ(KXPlayStartlocalrecord(play.get(), path.c_str(), 0, 0), 0);
    Frame v = input[5];
    Head(v)->FrameType = KX_FRAME_V;
    Head(v)->Video.RefDistance = 5;
    Feed(play.get(), v);
    Feed(play.get(), input[6]);
    EXPECT_EQ(Stop(play.get()), 0);
    // Frames 2 to 5 are left out, since they came before the recording and frame 6 is marked as
    // needing only frame 1.
    EXPECT_EQ(NumbersOf(ReadBack(path)), (std::vector<uint32_t>{1, 6, 7}));
    const std::vector<uint8_t> bytes = ReadFileBytes(path);
    ASSERT_GE(bytes.size(), 56u + input[0].size());
    EXPECT_EQ(kxplay::LoadFrameHead(bytes.data() + 56).NoDisplay, 1);
    // Only the payloads are compared, because the stored head differs from the one fed in by its
    // NoDisplay mark.
    EXPECT_TRUE(std::equal(input[0].begin() + KX_FRAME_HEAD_SIZE, input[0].end(),
                           bytes.begin() + 56 + KX_FRAME_HEAD_SIZE));
}

TEST_F(StreamRecord, PlaybacksRecordWhatTheyShowedNotWhatTheyReadAhead)
{
    // A remote playback is fed as fast as the device sends, a local file is read as fast as the queue takes
    // it: all 60 frames (2.4 s) wait in the queue while the picture on screen moves at their pace. A clip
    // from frame 6 to frame 31 on screen must hold that part and last as long, not the whole read-ahead to
    // frame 60.
    constexpr uint64_t kStep = 40000;
    const std::vector<Frame> input = Timed(Video(VideoCodec::H264, 60, 10), kMay6At070809_6, kStep, false);
    const std::string source = m_dir.file("source.kx");
    {
        std::unique_ptr<kxplay::CBaseRecordFile> file = kxplay::CreateRecordFile(source.c_str());
        ASSERT_TRUE(file);
        ASSERT_EQ(file->Open(source.c_str(), false, nullptr, true, nullptr), 0);
        // Each frame is taken by value because WriteFrame() is handed a pointer to writable bytes,
        // and `input` must stay as it was for feeding and for the comparisons later on.
        for (Frame frame : input) {
            int size = int(frame.size());
            ASSERT_GE(file->WriteFrame(frame.data(), size), 0);
        }
        ASSERT_EQ(file->Close(), 0);
    }
    struct Case
    {
        const char *why;
        KXPlayKind kind;
    };
    const Case cases[] = {{"a remote playback", KXPLAY_KIND_NET_FILE},
                          {"a local file", KXPLAY_KIND_LOCAL_FILE}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.why);
        Messages messages;
        Shown shown;
        PlayPtr play(KXPlayCreatePlayInstance(c.kind));
        ASSERT_TRUE(play);
        KXPlaySetCallbackMessageEx(play.get(), &Messages::onMessage, &messages);
        const PictureCallbackParam param = shown.param();
        ASSERT_EQ(KXPlayRegisterPictureCallback(play.get(), &param), 0);
        if (c.kind == KXPLAY_KIND_LOCAL_FILE) {
            ASSERT_EQ(KXPlayOpenPlayFile(play.get(), source.c_str()), 0);
        }
        ASSERT_EQ(KXPlayStartPlay(play.get()), 0);
        if (c.kind == KXPLAY_KIND_NET_FILE) {
            for (const Frame &frame : input)
                ASSERT_EQ(Feed(play.get(), frame), 0);
        }
        // Index 5 is frame 6 and index 30 is frame 31, so about one second of playback lies
        // between start and stop. Both waits follow the screen and not the feeding, which for the
        // remote playback is already finished here.
        ASSERT_TRUE(shown.waitForTime(Head(input[5])->Time));
        const std::string path = m_dir.file(std::string("played") + std::to_string(&c - cases) + ".kx");
        ASSERT_EQ(StartEx(play.get(), path, nullptr, 0), 0);
        ASSERT_TRUE(shown.waitForTime(Head(input[30])->Time));
        EXPECT_EQ(Stop(play.get()), 0);
        // Read after the stop, so the picture on screen can only be the same or a later one than
        // at the moment the recording ended. The upper limit below stays valid when a further
        // picture is drawn in between.
        uint64_t shownAtStop = 0;
        {
            std::lock_guard<std::mutex> guard(shown.lock);
            shownAtStop = shown.times.back();
        }

        const std::vector<Frame> back = ReadBack(path);
        ASSERT_FALSE(back.empty());
        EXPECT_EQ(Head(back.front())->FrameType, KX_FRAME_I) << "a clip opens with a key frame";
        // Key frames are 1, 11, 21 and so on. The clip opens with 11, or with 21 if the decode
        // task had already taken 11 when the recording started. The exact one depends on timing,
        // so only the upper limit is fixed.
        EXPECT_LE(Head(back.front())->FrameNo, 21u) << "from the first key frame taken after the start";
        for (size_t i = 1; i < back.size(); ++i)
            ASSERT_EQ(Head(back[i])->FrameNo, Head(back[0])->FrameNo + i) << "no frame lost inside the clip";
        // The decode task runs at most the waiting pictures and the one it decodes ahead of the screen.
        const uint64_t ahead = (kxplay::CNetStreamPlay::kMaxWaitingPictures + 2) * kStep;
        // The limit is a distance in time: each picture the decode task may be ahead counts for 40
        // ms. For the message, the offset from the first frame divided by the step gives an index,
        // and adding 1 turns it into a frame number.
        EXPECT_LE(Head(back.back())->Time, shownAtStop + ahead)
            << "frame " << Head(back.back())->FrameNo << " ends the clip; the screen showed "
            << (shownAtStop - kMay6At070809_6) / kStep + 1;
        EXPECT_EQ(messages.count(KXPLAY_MSG_RECORD_OPEN_FAILED), 0);
        EXPECT_EQ(messages.count(KXPLAY_MSG_RECORD_WRITE_FAILED), 0);
        if (c.kind == KXPLAY_KIND_NET_FILE) {
            std::lock_guard<std::mutex> guard(messages.lock);
            EXPECT_TRUE(messages.received.empty()) << "no end: nothing more was fed";
        }
    }
}

TEST_F(StreamRecord, QueuedFramesAreWrittenFirstWhenRecordingStarts)
{
    const std::vector<Frame> input = Timed(Video(VideoCodec::H264, 40, 10), kMay6At070809_6, 40000, false);
    Messages messages;
    Shown shown;
    PlayPtr play = LiveInstance(messages);
    const PictureCallbackParam param = shown.param();
    ASSERT_EQ(KXPlayRegisterPictureCallback(play.get(), &param), 0);
    // Not started: the frames wait in the queue.
    for (size_t i = 0; i < 30; ++i)
        Feed(play.get(), input[i]);
    // Looks inside the instance to make sure of the starting point. If the frames were not waiting
    // here, the comparison at the end could not show that a start writes the queue out first.
    ASSERT_EQ(Inside(play.get()).QueuedFrameCount(), 30u);
    const std::string path = m_dir.file("queued.kx");
    ASSERT_EQ(KXPlayStartlocalrecord(play.get(), path.c_str(), 0, 0), 0);
    for (size_t i = 30; i < input.size(); ++i)
        Feed(play.get(), input[i]);
    EXPECT_EQ(Stop(play.get()), 0);
    EXPECT_EQ(Inside(play.get()).QueuedFrameCount(), 0u)
        << "a stopped instance drops its queue with the recording";
    const std::vector<Frame> back = ReadBack(path);
    // All 40 frames are compared in order, so the 30 from the queue have to come before the 10 fed
    // later, with none missing or doubled where the two meet.
    EXPECT_TRUE(back == input) << NumbersOf(back).size() << " frames";
}

// A window-less live stream (the local recorder's) recorded into one file after another: each file opens
// with the frames that came since the last one ended, never again with those an earlier file took.
TEST_F(StreamRecord, AWindowlessStreamRecordedAgainTakesOnlyTheFramesSinceTheLastFile)
{
    const std::vector<Frame> input = Timed(Video(VideoCodec::H264, 20, 10), kMay6At070809_6, 40000, false);
    Messages messages;
    PlayPtr play = LiveInstance(messages);
    ASSERT_EQ(KXPlayStartPlay(play.get()), 0);
    const std::string first = m_dir.file("first.kx"), second = m_dir.file("second.kx");
    for (size_t i = 0; i < 5; ++i) // before the first file: they wait in the queue
        Feed(play.get(), input[i]);
    ASSERT_EQ(KXPlayStartlocalrecord(play.get(), first.c_str(), 0, 0), 0);
    for (size_t i = 5; i < 10; ++i)
        Feed(play.get(), input[i]);
    ASSERT_EQ(Stop(play.get()), 0);
    for (size_t i = 10; i < 15; ++i) // between the files, from a key frame on
        Feed(play.get(), input[i]);
    ASSERT_EQ(KXPlayStartlocalrecord(play.get(), second.c_str(), 0, 0), 0);
    for (size_t i = 15; i < input.size(); ++i)
        Feed(play.get(), input[i]);
    ASSERT_EQ(Stop(play.get()), 0);
    EXPECT_EQ(NumbersOf(ReadBack(first)), (std::vector<uint32_t>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
    EXPECT_EQ(NumbersOf(ReadBack(second)), (std::vector<uint32_t>{11, 12, 13, 14, 15, 16, 17, 18, 19, 20}));
}

TEST_F(StreamRecord, SizeSplitsLoseNoFrameAndNameThePartsByUtcTime)
{
    // 5 frames to a key frame, 250,000 bytes each, one second apart: a part passes 1 MiB with its fifth
    // frame (a P frame, so it grows on), and the next I frame opens the next part.
    const std::string source = VideoPath(VideoCodec::H264, 20, 5);
    // Four frames make 1,000,000 bytes, still under the 1,048,576 of 1 MiB, and the fifth makes
    // 1,250,000. The limit is thus passed once in every group of five, which gives four parts of
    // five frames.
    const std::vector<Frame> input =
        Padded(Timed(Video(VideoCodec::H264, 20, 5), kMay6At070809_6 - 5000000, 1000000, false), 250000);
    Messages messages;
    PlayPtr play = LiveInstance(messages);
    const std::string base = m_dir.file("a.kx");
    const std::string picture = m_dir.file("a.jpg");
    backupspecialinfo_t special{};
    // The bytes run 1, 2, 3 and so on, so information that was left zero, cut short or shifted
    // does not pass the comparison with what each part stores.
    for (size_t i = 0; i < sizeof special.CallerData; ++i)
        special.CallerData[i] = uint8_t(i + 1);
    ASSERT_EQ(StartEx(play.get(), base, picture.c_str(), 1, &special), 0);
    for (const Frame &frame : input)
        Feed(play.get(), frame);
    EXPECT_EQ(Stop(play.get()), 0);

    // The first part keeps the name it was given. The stream begins at 07:08:04.6, and the key
    // frames at index 5, 10 and 15 come at 09.6, 14.6 and 19.6 s, which round to 10, 15 and 20 in
    // the names.
    const std::vector<std::string> parts = {base, m_dir.file("a_2024-05-06-07-08-10.kx"),
                                            m_dir.file("a_2024-05-06-07-08-15.kx"),
                                            m_dir.file("a_2024-05-06-07-08-20.kx")};
    std::vector<Frame> all;
    for (size_t k = 0; k < parts.size(); ++k) {
        SCOPED_TRACE(parts[k]);
        const std::vector<Frame> part = ReadBack(parts[k]);
        ASSERT_EQ(part.size(), 5u);
        EXPECT_EQ(Head(part.front())->FrameType, KX_FRAME_I) << "each part opens with its key frame";
        if (k > 0) {
            // Checks the names against the times stored in the parts and not only against the list
            // above: for part 1 the sum is 5 + 5 * 1 = 10, and for part 3 it is 20.
            EXPECT_EQ(UtcInsertion(Head(part.front())->Time),
                      "_2024-05-06-07-08-" + std::to_string(5 + 5 * k) + ".");
        }
        std::unique_ptr<kxplay::CBaseRecordFile> file = kxplay::CreateRecordFile(parts[k].c_str());
        ASSERT_EQ(file->Open(parts[k].c_str(), true, nullptr, false, nullptr), 0);
        ASSERT_TRUE(file->HasBackupInfo()) << "the special information goes with every part";
        EXPECT_EQ(std::memcmp(file->BackupInfo().CallerData, special.CallerData, sizeof special.CallerData),
                  0);
        all.insert(all.end(), part.begin(), part.end());
    }
    EXPECT_TRUE(all == input) << "every frame, in order, across the splits";
    EXPECT_EQ(messages.count(KXPLAY_MSG_RECORD_OPEN_FAILED), 0);

    // A snapshot beside every part, from the part's first I frame.
    const std::vector<std::pair<std::string, size_t>> snapshots = {
        {picture, 0},
        {m_dir.file("a_2024-05-06-07-08-10.jpg"), 5},
        {m_dir.file("a_2024-05-06-07-08-15.jpg"), 10},
        {m_dir.file("a_2024-05-06-07-08-20.jpg"), 15}};
    // The number with each name is the index of the part's first frame in the whole stream, used
    // to fetch the matching reference picture. That reference comes from the unpadded source,
    // which is fine as the padding leaves the pictures unchanged. A limit of 30 dB leaves room for
    // JPEG's loss.
    for (const auto &[name, index] : snapshots) {
        SCOPED_TRACE(name);
        DecodedImage image;
        std::string error;
        ASSERT_TRUE(ReadImageWithPil(name, image, &error)) << error;
        EXPECT_EQ(image.format, "JPEG");
        EXPECT_EQ(image.width, 160);
        EXPECT_EQ(image.height, 120);
        EXPECT_GE(Psnr(image.rgb, ReferencePicture(source, index)), 30.0);
    }
}

TEST_F(StreamRecord, SplitsWithinOneSecondNeverOverwriteAPart)
{
    // Key frames 0.2 s apart: the second split of a second would get the name of the first.
    const std::vector<Frame> input =
        Padded(Timed(Video(VideoCodec::H264, 20, 5), kMay6At070809_6, 40000, false), 250000);
    Messages messages;
    PlayPtr play = LiveInstance(messages);
    const std::string base = m_dir.file("b.kx");
    ASSERT_EQ(StartEx(play.get(), base, nullptr, 1), 0);
    for (const Frame &frame : input)
        Feed(play.get(), frame);
    EXPECT_EQ(Stop(play.get()), 0);

    // I frames at 09.8, 10.0 and 10.2 all round to 10: the part opened at 09.8 holds their groups.
    const std::vector<Frame> first = ReadBack(base);
    const std::vector<Frame> second = ReadBack(m_dir.file("b_2024-05-06-07-08-10.kx"));
    EXPECT_EQ(first.size(), 5u);
    // The second part grows to 15 * 250,000 = 3,750,000 bytes, far over the 1 MiB asked for. Where
    // the two rules meet, the size limit gives way and the frames already written are kept.
    EXPECT_EQ(second.size(), 15u);
    EXPECT_EQ(first.size() + second.size(), input.size());
}

TEST_F(StreamRecord, SwitchTakesEffectAtTheNextKeyFrame)
{
    const uint64_t t0 = kMay6At070809_6;
    struct Case
    {
        const char *why;
        std::vector<Frame> frames;
        std::vector<uint32_t> oldFile;
        std::vector<uint32_t> newFile;
        bool heldIFirst; // the new file opens with the held I frame, not shown
    };
    const Case cases[] = {
        {"at an I frame",
         {Made('I', 1, t0), Made('P', 2, t0 + 1), Made('P', 3, t0 + 2), Made('I', 4, t0 + 3),
          Made('P', 5, t0 + 4)},
         {1, 2, 3},
         {4, 5},
         false},
        {"at a V frame: its I frame goes first",
         {Made('I', 1, t0), Made('P', 2, t0 + 1), Made('P', 3, t0 + 2), Made('V', 4, t0 + 3, 3),
          Made('P', 5, t0 + 4), Made('I', 6, t0 + 5)},
         {1, 2, 3},
         {1, 4, 5, 6},
         true},
        {"not at a V frame whose I frame is not held",
         {Made('I', 1, t0), Made('P', 2, t0 + 1), Made('P', 3, t0 + 2), Made('V', 4, t0 + 3, 2),
          Made('P', 5, t0 + 4), Made('I', 6, t0 + 5)},
         {1, 2, 3}, // the writer drops a V frame without its I frame, and what follows up to an I frame
         {6},
         false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.why);
        Messages messages;
        PlayPtr play = LiveInstance(messages);
        const std::string oldPath = m_dir.file(std::string("old") + std::to_string(&c - cases) + ".kx");
        const std::string newPath = m_dir.file(std::string("new") + std::to_string(&c - cases) + ".kx");
        ASSERT_EQ(KXPlayStartlocalrecord(play.get(), oldPath.c_str(), 0, 0), 0);
        Feed(play.get(), c.frames[0]);
        Feed(play.get(), c.frames[1]);
        ASSERT_EQ(KXPlaySwitchRecordFile(play.get(), newPath.c_str(), 7), 0);
        // The refused request must leave no trace: the pending switch still goes to newPath, and
        // third.kx is checked at the end not to exist.
        EXPECT_EQ(KXPlaySwitchRecordFile(play.get(), m_dir.file("third.kx").c_str(), 7), -1)
            << "one switch at a time";
        for (size_t i = 2; i < c.frames.size(); ++i)
            Feed(play.get(), c.frames[i]);
        EXPECT_EQ(Stop(play.get()), 0);

        // The private reader marks a leading reference frame itself; the file's own bytes show the mark.
        EXPECT_EQ(NumbersOf(ReadBack(oldPath)), c.oldFile);
        EXPECT_EQ(NumbersOf(ReadBack(newPath)), c.newFile);
        const std::vector<uint8_t> bytes = ReadFileBytes(newPath);
        ASSERT_GE(bytes.size(), 56u + KX_FRAME_HEAD_SIZE);
        const __KX_FRAME_S__ stored = kxplay::LoadFrameHead(bytes.data() + 56);
        EXPECT_EQ(stored.NoDisplay, c.heldIFirst ? 1 : 0);
        EXPECT_FALSE(Exists(m_dir.file("third.kx")));
    }
}

TEST_F(StreamRecord, SwitchRefusesNamesThatCannotOpen)
{
    Messages messages;
    PlayPtr play = LiveInstance(messages);
    EXPECT_EQ(KXPlaySwitchRecordFile(play.get(), nullptr, 1), -1);
    EXPECT_EQ(KXPlaySwitchRecordFile(play.get(), m_dir.file("noext").c_str(), 1), -1);
}

TEST_F(StreamRecord, FailuresAreReportedAndRecordingGoesOn)
{
    const uint64_t t0 = kMay6At070809_6;
    {
        SCOPED_TRACE(
            "a switch into a missing folder: message 31 at each key frame, the switch stays pending");
        Messages messages;
        PlayPtr play = LiveInstance(messages);
        const std::string path = m_dir.file("keep.kx");
        ASSERT_EQ(KXPlayStartlocalrecord(play.get(), path.c_str(), 0, 0), 0);
        Feed(play.get(), Made('I', 1, t0));
        ASSERT_EQ(KXPlaySwitchRecordFile(play.get(), m_dir.file("missing/x.kx").c_str(), 0), 0);
        // Odd numbers are key frames, so 3 and 5 are the two chances to switch. Each tries to open
        // the new file and fails, which makes the two messages expected below, and all six frames
        // stay in the old file.
        for (uint32_t n = 2; n <= 6; ++n)
            Feed(play.get(), Made(n % 2 ? 'I' : 'P', n, t0 + n));
        EXPECT_EQ(messages.count(KXPLAY_MSG_RECORD_OPEN_FAILED), 2);
        EXPECT_EQ(KXPlaySwitchRecordFile(play.get(), m_dir.file("other.kx").c_str(), 0), -1);
        EXPECT_EQ(Stop(play.get()), 0);
        EXPECT_EQ(NumbersOf(ReadBack(path)), (std::vector<uint32_t>{1, 2, 3, 4, 5, 6}));
    }
    {
        SCOPED_TRACE("a split whose folder went away: message 31, the old file grows on");
        Messages messages;
        PlayPtr play = LiveInstance(messages);
        ASSERT_EQ(::mkdir(m_dir.file("rec").c_str(), 0755), 0);
        ASSERT_EQ(StartEx(play.get(), m_dir.file("rec/a.kx"), nullptr, 1), 0);
        // On Linux an open file stays usable when its folder is renamed, so writing to the first
        // part goes on under the new path. A next part in "rec" can no longer be created, and that
        // is the failure wanted here.
        ASSERT_EQ(::rename(m_dir.file("rec").c_str(), m_dir.file("moved").c_str()), 0);
        const std::vector<Frame> input =
            Padded(Timed(Video(VideoCodec::H264, 10, 5), t0, 1000000, false), 250000);
        for (const Frame &frame : input)
            Feed(play.get(), frame);
        // Ten frames with a gop of 5 have one key frame after the first, frame 6, so there is a
        // single attempt to split. All ten frames are then found in the moved file.
        EXPECT_EQ(messages.count(KXPLAY_MSG_RECORD_OPEN_FAILED), 1);
        EXPECT_EQ(Stop(play.get()), 0);
        EXPECT_EQ(ReadBack(m_dir.file("moved/a.kx")).size(), input.size());
    }
    {
        SCOPED_TRACE("writes to a full device: message 32, not while a message target is stored");
        const std::string full = m_dir.file("full.kx");
        // /dev/full can be opened, but every write to it fails as if the disk had no space left.
        // The link gives it a name with the extension .kx, which the recorder needs to choose a
        // format.
        ASSERT_EQ(::symlink("/dev/full", full.c_str()), 0);
        Messages messages;
        PlayPtr play = LiveInstance(messages);
        ASSERT_EQ(KXPlayStartlocalrecord(play.get(), full.c_str(), 0, 0), 0);
        // Key frames only: after a failed write the writer waits for the next one, and tries it.
        uint32_t n = 1;
        // The counter lives outside the loop, so the second batch goes on with frame 11 and both
        // numbers and times keep rising. Ten key frames mean ten attempts to write and ten
        // messages.
        for (; n <= 10; ++n)
            Feed(play.get(), Made('I', n, t0 + n, 0, 20000));
        const int failed = messages.count(KXPLAY_MSG_RECORD_WRITE_FAILED);
        EXPECT_EQ(failed, 10);
        int target = 0;
        // With a target stored, the status messages no longer go to the callback. The ten further
        // failures must leave the count where it was.
        KXPlaySetCallbackMessage(play.get(), &target, 1234, &messages);
        for (; n <= 20; ++n)
            Feed(play.get(), Made('I', n, t0 + n, 0, 20000));
        EXPECT_EQ(messages.count(KXPLAY_MSG_RECORD_WRITE_FAILED), failed);
        EXPECT_EQ(Stop(play.get()), 0);
    }
}

TEST_F(StreamRecord, CrossingUtcMidnightCallsTheCrossDayCallback)
{
    // Key frames every 0.2 s from 23:59:58 UTC on 6 May 2024 (05:29 the next morning in Kolkata, where
    // the local date does not change).
    const uint64_t t0 = 1715039998000000ull;
    Messages messages;
    PlayPtr play = LiveInstance(messages);
    int target = 0;
    KXPlaySetCallbackMessage(play.get(), &target, 1234, &messages); // silences the status messages only
    const std::string path = m_dir.file("night.kx");
    ASSERT_EQ(KXPlayStartlocalrecord(play.get(), path.c_str(), 0, 0), 0);
    // Frame 9 is at 23:59:59.6. Rounded to the second, as for file names, it would already be
    // midnight, so this also shows that the day is taken from the time itself.
    for (uint32_t n = 1; n <= 9; ++n)
        Feed(play.get(), Made('I', n, t0 + (n - 1) * 200000));
    EXPECT_EQ(messages.crossDays, 0) << "still 6 May";
    for (uint32_t n = 10; n <= 20; ++n)
        Feed(play.get(), Made('I', n, t0 + (n - 1) * 200000));
    // Frame 11 falls exactly on midnight, and frames 11 to 20 all belong to the new day. The
    // callback comes once for the change of day, not once for each frame after it.
    EXPECT_EQ(messages.crossDays, 1);
    EXPECT_EQ(messages.crossDayValue, 0u);
    EXPECT_EQ(Stop(play.get()), 0);
    EXPECT_EQ(ReadBack(path).size(), 20u) << "the file goes on over midnight";
}

// ---- capture ------------------------------------------------------------------------------------------

TEST_F(StreamRecord, CapturesThePictureOnScreenToFilesAndBuffers)
{
    const std::string source = VideoPath(VideoCodec::H264, 30, 10);
    const std::vector<Frame> &input = Video(VideoCodec::H264, 30, 10);
    const std::vector<uint8_t> reference = ReferencePicture(source, input.size() - 1);
    ASSERT_FALSE(reference.empty());
    Messages messages;
    Shown shown;
    {
        PlayPtr idle = LiveInstance(messages);
        EXPECT_EQ(KXPlayCapturePicture(idle.get(), m_dir.file("idle.png").c_str()), -1) << "not started";
    }
    PlayPtr play = ShowingInstance(messages, shown);
    EXPECT_EQ(KXPlayCapturePicture(play.get(), m_dir.file("early.png").c_str()), -1) << "nothing decoded yet";
    EXPECT_FALSE(Exists(m_dir.file("early.png")));
    for (const Frame &frame : input)
        Feed(play.get(), frame);
    // The captures below are compared with the last picture of the stream, so that picture has to
    // be on the screen before the first of them is taken.
    ASSERT_TRUE(shown.waitForTime(Head(input.back())->Time));

    struct Case
    {
        const char *name;
        const char *format; // as PIL names it
        double minPsnr;
    };
    // PNG and BMP keep the pixels, so only small differences in colour conversion remain and 40 dB
    // is asked for. JPEG loses some detail itself and gets 30 dB.
    const Case files[] = {{"shot.png", "PNG", 40.0},
                          {"shot.jpg", "JPEG", 30.0},
                          {"shot.bmp", "BMP", 40.0},
                          {"shot", "JPEG", 30.0}}; // no extension: JPEG
    for (const Case &c : files) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(KXPlayCapturePicture(play.get(), m_dir.file(c.name).c_str()), 0);
        DecodedImage image;
        std::string error;
        ASSERT_TRUE(ReadImageWithPil(m_dir.file(c.name), image, &error)) << error;
        EXPECT_EQ(image.format, c.format);
        EXPECT_EQ(image.width, 160);
        EXPECT_EQ(image.height, 120);
        EXPECT_GE(Psnr(image.rgb, reference), c.minPsnr);
    }
    EXPECT_EQ(KXPlayCapturePicture(play.get(), m_dir.file("missing/shot.png").c_str()), -1);

    Captured captured;
    EXPECT_EQ(KXPlayCapturePictureToBuf(play.get(), nullptr, &captured, 5), -1);
    ASSERT_EQ(KXPlayCapturePictureToBuf(play.get(), &Captured::onBuffer, &captured, 77), 0);
    // The list is read without waiting and without the lock, which is right only because the
    // callback has already run on this thread.
    ASSERT_EQ(captured.pngs.size(), 1u) << "on the calling thread, before the call returns";
    EXPECT_EQ(captured.tags[0], 77u);
    EXPECT_EQ(captured.user, &captured);
    ASSERT_TRUE(WriteFileBytes(m_dir.file("buffer.png"), captured.pngs[0]));
    DecodedImage image;
    ASSERT_TRUE(ReadImageWithPil(m_dir.file("buffer.png"), image));
    EXPECT_EQ(image.format, "PNG");
    EXPECT_GE(Psnr(image.rgb, reference), 40.0);
}

TEST_F(StreamRecord, CaptureCallbackTakesEveryDecodedPictureInsteadOfTheScreen)
{
    const std::string source = VideoPath(VideoCodec::H264, 30, 10);
    const std::vector<Frame> input = Timed(Video(VideoCodec::H264, 30, 10), kMay6At070809_6, 40000, true);
    Messages messages;
    Shown shown;
    Captured captured;
    PlayPtr play = ShowingInstance(messages, shown);
    // Set before any frame is fed, so the first decoded picture goes to the callback too, and
    // exactly 30 are expected.
    ASSERT_EQ(KXPlaySetCapturePictureCallback(play.get(), 1, &Captured::onPicture, &captured), 0);
    for (const Frame &frame : input)
        Feed(play.get(), frame);
    ASSERT_TRUE(captured.waitForCount(30));
    std::vector<uint64_t> expected;
    for (const Frame &frame : input) {
        // Audio frames yield no picture. The input has 59 entries, of which the 30 video frames
        // remain, in the order in which they were fed.
        if (Head(frame)->FrameType != KX_FRAME_A)
            expected.push_back(Head(frame)->Time);
    }
    {
        std::lock_guard<std::mutex> guard(captured.lock);
        EXPECT_EQ(captured.tags, expected) << "each picture with its frame's Time";
        EXPECT_EQ(captured.user, &captured);
        ASSERT_TRUE(WriteFileBytes(m_dir.file("tenth.png"), captured.pngs[9]));
    }
    DecodedImage image;
    ASSERT_TRUE(ReadImageWithPil(m_dir.file("tenth.png"), image));
    EXPECT_EQ(image.format, "PNG");
    EXPECT_GE(Psnr(image.rgb, ReferencePicture(source, 9)), 40.0);
    EXPECT_EQ(shown.count(), 0u) << "pictures taken by the callback are not shown";

    // Without the callback the pictures reach the screen again.
    ASSERT_EQ(KXPlaySetCapturePictureCallback(play.get(), 0, nullptr, nullptr), 0);
    // The first batch ends 1.16 s after its start, so beginning at 2 s keeps the times rising. The
    // wait below can then only be met by a picture of this second batch.
    const std::vector<Frame> more =
        Timed(Video(VideoCodec::H264, 30, 10), kMay6At070809_6 + 2000000, 40000, false);
    for (const Frame &frame : more)
        Feed(play.get(), frame);
    ASSERT_TRUE(shown.waitForTime(Head(more.back())->Time));
    EXPECT_EQ(captured.tags.size(), 30u);
}

// ---- the command-line tool ------------------------------------------------------------------------------

TEST(KxplayToolRecord, RecordsAStreamIntoSplitParts)
{
    TempDir dir;
    const std::string source = VideoPath(VideoCodec::H264, 30, 10);
    const std::string out = dir.file("tool.kx");
    // The stream starts at 07:08:09.0 and runs at 25 fps, so frame 11 comes 0.4 s and frame 21 0.8
    // s later. The times round to 09 and 10, which keeps the two part names apart. The limit of
    // 1000 bytes is small enough for each group of ten frames to exceed it.
    const CommandResult r = RunCommand({BuiltProgram("tools/kxplay-tool/kxplay-tool"), "record", "--codec",
                                        "h264", "--start-time", std::to_string(kMay6At070809_6 - 600000),
                                        source, out, "--split-bytes", "1000"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    // Every key frame after the first opens a part: frames 11 and 21, at 09.4 s and 09.8 s.
    const std::vector<std::string> parts = {out, dir.file("tool_2024-05-06-07-08-09.kx"),
                                            dir.file("tool_2024-05-06-07-08-10.kx")};
    EXPECT_NE(r.out.find("30 frames recorded into 3 file(s)"), std::string::npos) << r.out;
    size_t frames = 0;
    for (const std::string &part : parts) {
        SCOPED_TRACE(part);
        const std::vector<Frame> read = ReadBack(part);
        ASSERT_FALSE(read.empty());
        EXPECT_EQ(Head(read.front())->FrameType, KX_FRAME_I);
        frames += read.size();
    }
    EXPECT_EQ(frames, 30u);

    // The exit codes separate two kinds of failure: 1 when the arguments are fine but the
    // recording cannot be made, and 2 when an argument is missing, as in the next call, which
    // names no output file.
    const CommandResult bad = RunCommand({BuiltProgram("tools/kxplay-tool/kxplay-tool"), "record", "--codec",
                                          "h264", source, dir.file("missing/x.kx")});
    EXPECT_EQ(bad.exitCode, 1);
    const CommandResult usage = RunCommand({BuiltProgram("tools/kxplay-tool/kxplay-tool"), "record", source});
    EXPECT_EQ(usage.exitCode, 2);
}

// Recordings and the pictures the player writes are the user's only (0600) in every format, whatever the
// umask.
TEST_F(StreamRecord, RecordingsAndPicturesAreTheUsersOnlyInEveryFormat)
{
    const std::vector<Frame> input = Timed(Video(VideoCodec::H264, 30, 10), kMay6At070809_6, 40000, false);
    struct Case
    {
        const char *record;
        const char *snapshot; // taken when the recording starts
        const char *capture;  // of the picture on screen
    };
    const Case cases[] = {
        {"a.kx", "a.png", "a-shot.png"}, {"b.mp4", "b.jpg", "b-shot.jpg"}, {"c.avi", "c.bmp", "c-shot.bmp"}};
    // The umask belongs to the whole process, so it has to be put back even when an ASSERT leaves
    // the test early. Calling umask(0) sets the mask and returns the earlier one, which is how the
    // value to restore is obtained.
    struct RestoreUmask // however the test ends
    {
        mode_t mask;
        ~RestoreUmask() { umask(mask); }
    } const restore{umask(0)};
    // With a mask of 0, nothing is taken away from the permissions a file is created with, so a
    // file made with the usual 0666 would show it. With 022 the same file would come out as 0644.
    // Only files given 0600 by the program pass both rounds.
    for (mode_t mask : {mode_t(0), mode_t(022)}) {
        umask(mask);
        for (const Case &c : cases) {
            SCOPED_TRACE(std::string(c.record) + ", umask " + std::to_string(mask));
            const std::string dir = m_dir.file(std::to_string(mask));
            // The folder is named after the mask in decimal, "0" or "18", and shared by the three
            // cases of a round. The result is not checked because the second and third case find
            // the folder already there.
            mkdir(dir.c_str(), 0700);
            Messages messages;
            Shown shown;
            PlayPtr play = ShowingInstance(messages, shown);
            const std::string snapshot = dir + "/" + c.snapshot;
            ASSERT_EQ(StartEx(play.get(), dir + "/" + c.record, snapshot.c_str(), 0), 0);
            for (const Frame &frame : input)
                Feed(play.get(), frame);
            // The snapshot is taken from the recorded stream, but the capture needs a picture on
            // screen. Waiting for the last one makes sure there is something to capture after the
            // recording has stopped.
            ASSERT_TRUE(shown.waitForTime(Head(input.back())->Time));
            EXPECT_EQ(Stop(play.get()), 0);
            ASSERT_EQ(KXPlayCapturePicture(play.get(), (dir + "/" + c.capture).c_str()), 0);
            for (const char *name : {c.record, c.snapshot, c.capture}) {
                struct stat st;
                ASSERT_EQ(stat((dir + "/" + name).c_str(), &st), 0) << name;
                // The mask removes the file type from st_mode and keeps the permission bits
                // together with the set-id and sticky bits, so none of those may be set either.
                EXPECT_EQ(st.st_mode & 07777, 0600u) << name;
            }
        }
    }
}

} // namespace
