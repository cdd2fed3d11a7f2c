// Local file play (kind 0) through the player API, without a window: seeking in every record format,
// file lists as one time line, frames larger than the read buffer, and conversion.
#include "CBaseRecordFile.h"
#include "RecordFileFactory.h"
#include "support/LocalFileFixtures.h"

#include "kxplay.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <sstream>
#include <sys/resource.h>

namespace {

using namespace kxtest;
using namespace std::chrono_literals;

constexpr uint64_t kStart = kLocalStart;

class LocalFilePlay : public LocalFileTest
{
protected:
    // A local play instance whose pictures and messages go to sink.
    PlayPtr Watched(LocalSink &sink)
    {
        PlayPtr play(KXPlayCreatePlayInstance(KXPLAY_KIND_LOCAL_FILE));
        EXPECT_TRUE(play);
        const PictureCallbackParam param = sink.param();
        KXPlayRegisterPictureCallback(play.get(), &param);
        KXPlaySetCallbackMessageEx(play.get(), &LocalSink::onMessage, &sink);
        return play;
    }

    static KXPlayFileListEntry Entry(const std::string &path, uint64_t begin, uint64_t end)
    {
        KXPlayFileListEntry entry{};
        std::snprintf(entry.Path, sizeof entry.Path, "%s", path.c_str());
        entry.BeginTime = begin;
        entry.EndTime = end;
        return entry;
    }
};

// After a seek by time the first picture shown is the key frame the format's seek rule names: the last
// key frame not after the time (private and AVI), the first one at or after it (MP4). Key frames are as
// ffprobe finds them.
TEST_F(LocalFilePlay, SeekShowsTheKeyFrameTheFormatNames)
{
    const std::vector<Frame> frames = LocalStream(100, 25, kStart);
    const std::string source = dir.file("source.h264");
    {
        std::vector<uint8_t> bytes;
        for (const Frame &f : frames)
            bytes.insert(bytes.end(), f.begin() + KX_FRAME_HEAD_SIZE, f.end());
        ASSERT_TRUE(WriteFileBytes(source, bytes));
    }
    struct Case
    {
        const char *name;
        const char *probed; // the file ffprobe looks at for key frames
        int rule;           // -1 last key <= t, +1 first key >= t
    } const cases[] = {
        {"rec.kx", "source.h264", -1},
        {"rec.avi", "rec.avi", -1},
        {"rec.mp4", "rec.mp4", +1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir.file(c.name);
        ASSERT_TRUE(WriteRecordFile(path, frames));
        const std::vector<size_t> keys = ProbeKeyFrames(dir.file(c.probed));
        ASSERT_EQ(keys, (std::vector<size_t>{0, 25, 50, 75}));
        for (size_t at : {size_t(60), size_t(50), size_t(10)}) {
            SCOPED_TRACE(at);
            const uint64_t t = TimeOf(frames[at]);
            size_t expected = 0;
            for (size_t k : keys) {
                if (c.rule == -1 && TimeOf(frames[k]) <= t)
                    expected = k;
            }
            if (c.rule == +1) {
                expected = frames.size();
                for (auto k = keys.rbegin(); k != keys.rend(); ++k) {
                    if (TimeOf(frames[*k]) >= t)
                        expected = *k;
                }
            }
            LocalSink sink;
            PlayPtr play = Watched(sink);
            ASSERT_EQ(KXPlayOpenPlayFile(play.get(), path.c_str()), 0);
            ASSERT_EQ(KXPlaySetCurPlayedTime(play.get(), t), 0) << "the seek starts playing";
            ASSERT_TRUE(sink.waitFor([&] { return !sink.pictures.empty(); }));
            EXPECT_EQ(sink.shown().front(), TimeOf(frames[expected]));
            KXPlayStopPlay(play.get());
        }
    }
}

// Paused, a seek shows the picture it lands on and the play stays paused there: a single step then shows
// the picture after it. Alike for one file and for an entry of a list.
TEST_F(LocalFilePlay, ASeekWhilePausedShowsThePictureItLandsOnAndStaysPaused)
{
    const std::vector<Frame> first = LocalStream(100, 25, kStart);
    const std::vector<Frame> second = LocalStream(50, 25, kStart + 10000000);
    ASSERT_TRUE(WriteRecordFile(dir.file("p0.kx"), first));
    ASSERT_TRUE(WriteRecordFile(dir.file("p1.kx"), second));
    const std::vector<KXPlayFileListEntry> list = {
        Entry(dir.file("p0.kx"), TimeOf(first.front()), TimeOf(first.back())),
        Entry(dir.file("p1.kx"), TimeOf(second.front()), TimeOf(second.back()))};
    struct Case
    {
        const char *why;
        bool list;
        uint64_t target;
        uint64_t lands; // the key frame the private format's seek names
        uint64_t next;
    } const cases[] = {
        {"one file", false, TimeOf(first[60]), TimeOf(first[50]), TimeOf(first[51])},
        {"a list, into its second entry", true, TimeOf(second[30]), TimeOf(second[25]), TimeOf(second[26])},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.why);
        LocalSink sink;
        PlayPtr play = Watched(sink);
        const KXPlayNewOpenPlayFileListExParam param{list.data(), int32_t(list.size())};
        ASSERT_EQ(c.list ? KXPlayNewOpenPlayFileListEx(play.get(), &param)
                         : KXPlayOpenPlayFile(play.get(), dir.file("p0.kx").c_str()),
                  0);
        ASSERT_EQ(KXPlayStartPlay(play.get()), 0);
        ASSERT_TRUE(sink.waitFor([&] { return sink.pictures.size() >= 3; }));
        ASSERT_EQ(KXPlaySetPlayMode(play.get(), 3, 0), 0);
        ASSERT_EQ(c.list ? KXPlaySetCurPlayedTimeEX(play.get(), c.target)
                         : KXPlaySetCurPlayedTime(play.get(), c.target),
                  0);
        EXPECT_TRUE(sink.waitFor([&] { return sink.pictures.back() == c.lands; }))
            << "the picture it lands on";
        EXPECT_EQ(KXPlayGetPlayMode(play.get()), 3) << "still paused";
        ASSERT_EQ(KXPlaySetPlayMode(play.get(), 48, 0), 0);
        EXPECT_TRUE(sink.waitFor([&] { return sink.pictures.back() == c.next; })) << "one step on";
        EXPECT_EQ(KXPlayGetPlayMode(play.get()), 3);
        KXPlayStopPlay(play.get());
    }
}

// A list plays as one time line: rising times, every picture, and the end reported once. An entry that
// does not open is passed over, also when it is the first.
TEST_F(LocalFilePlay, ListPlaysAsOneTimeLine)
{
    const char *names[] = {"a.kx", "b.avi", "c.mp4"};
    std::vector<KXPlayFileListEntry> entries;
    std::vector<uint64_t> expected;
    for (int i = 0; i < 3; ++i) {
        const std::vector<Frame> frames = LocalStream(25, 25, kStart + uint64_t(i) * 1000000);
        const std::string path = dir.file(names[i]);
        ASSERT_TRUE(WriteRecordFile(path, frames));
        entries.push_back(Entry(path, TimeOf(frames.front()), TimeOf(frames.back())));
        for (const Frame &f : frames)
            expected.push_back(TimeOf(f));
    }
    struct Case
    {
        const char *why;
        bool missingFirst;
    } const cases[] = {{"three files", false}, {"a first entry that does not open", true}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.why);
        std::vector<KXPlayFileListEntry> list = entries;
        if (c.missingFirst)
            list.insert(list.begin(), Entry(dir.file("missing.kx"), 0, kStart));
        LocalSink sink;
        PlayPtr play = Watched(sink);
        const KXPlayNewOpenPlayFileListExParam param{list.data(), int32_t(list.size())};
        ASSERT_EQ(KXPlayNewOpenPlayFileListEx(play.get(), &param), 0);
        ASSERT_EQ(KXPlayStartPlay(play.get()), 0);
        ASSERT_TRUE(sink.waitForMessage(KXPLAY_MSG_STREAM_END));
        ASSERT_TRUE(sink.waitFor([&] { return sink.pictures.back() == expected.back(); }));
        // The end is reported once, also while the instance goes on running.
        ASSERT_FALSE(sink.waitFor([&] { return sink.messages.size() > 1; }, 300ms));
        EXPECT_EQ(sink.shown(), expected);
        EXPECT_EQ(sink.count(KXPLAY_MSG_STREAM_END), 1u);
        uint64_t begin = 0, end = 0;
        EXPECT_EQ(KXPlayGetPlayFileTimeRange(play.get(), &begin, &end), 0) << "the last file stays open";
        EXPECT_EQ(end, expected.back());
        KXPlayStopPlay(play.get());
    }
    PlayPtr play(KXPlayCreatePlayInstance(KXPLAY_KIND_LOCAL_FILE));
    const KXPlayFileListEntry missing = Entry(dir.file("missing.kx"), 0, 1);
    const KXPlayNewOpenPlayFileListExParam none{&missing, 1};
    EXPECT_EQ(KXPlayNewOpenPlayFileListEx(play.get(), &none), -2) << "the missing file's code";
    const KXPlayNewOpenPlayFileListExParam empty{nullptr, 0};
    EXPECT_EQ(KXPlayNewOpenPlayFileListEx(play.get(), &empty), -1);
    EXPECT_EQ(OpenOlderList(play.get(), {missing}), -2);
    EXPECT_EQ(OpenOlderList(play.get(), {}), -1);
}

// Seeking within a list picks the entry that ends after the time, from its begin at the earliest; a
// time after every entry leaves playback stopped. Without a file, seeks are refused. Both entry layouts
// carry the times that choose the entry.
TEST_F(LocalFilePlay, SeekInAListPicksTheEntry)
{
    std::vector<KXPlayFileListEntry> list;
    std::vector<std::vector<Frame>> files;
    for (int i = 0; i < 2; ++i) {
        files.push_back(LocalStream(50, 25, kStart + uint64_t(i) * 10000000));
        const std::string path = dir.file("l" + std::to_string(i) + ".kx");
        ASSERT_TRUE(WriteRecordFile(path, files.back()));
        list.push_back(Entry(path, TimeOf(files.back().front()), TimeOf(files.back().back())));
    }
    struct Case
    {
        const char *why;
        uint64_t time;
        uint64_t firstShown; // 0: nothing plays
    } const cases[] = {
        {"before the first entry: its begin", kStart - 5000000, TimeOf(files[0][0])},
        {"in the gap: the second entry's begin", kStart + 5000000, TimeOf(files[1][0])},
        {"inside the second entry", TimeOf(files[1][30]), TimeOf(files[1][25])},
        {"after every entry", kStart + 60000000, 0},
    };
    for (bool older : {false, true})
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.why) + (older ? ", older layout" : ", newer layout"));
        LocalSink sink;
        PlayPtr play = Watched(sink);
        const KXPlayNewOpenPlayFileListExParam param{list.data(), int32_t(list.size())};
        ASSERT_EQ(older ? OpenOlderList(play.get(), list) : KXPlayNewOpenPlayFileListEx(play.get(), &param), 0);
        ASSERT_EQ(KXPlaySetCurPlayedTimeEX(play.get(), c.time), 0);
        if (c.firstShown) {
            ASSERT_TRUE(sink.waitFor([&] { return !sink.pictures.empty(); }));
            EXPECT_EQ(sink.shown().front(), c.firstShown);
        } else {
            uint64_t begin = 0, end = 0;
            EXPECT_EQ(KXPlayGetPlayFileTimeRange(play.get(), &begin, &end), -1) << "no file stays open";
            EXPECT_EQ(KXPlaySetCurPlayedTime(play.get(), kStart), -1);
            EXPECT_EQ(KXPlaySeekByKeyFrameIndex(play.get(), 0), -1);
        }
        KXPlayStopPlay(play.get());
    }
}

// A frame larger than the 2 MiB read buffer grows it; one larger than the 16 MiB a frame may have is
// stepped over. Neither ends the file.
TEST_F(LocalFilePlay, LargeFramesDoNotEndPlay)
{
    struct Case
    {
        const char *why;
        size_t padding;
        bool shown;
    } const cases[] = {
        {"3 MiB: the buffer grows", 3u << 20, true},
        {"17 MiB: stepped over", 17u << 20, false},
    };
    for (const char *extension : {".kx", ".mp4", ".avi"})
        for (const Case &c : cases) {
            SCOPED_TRACE(std::string(c.why) + ", " + extension);
            std::vector<Frame> frames = LocalStream(75, 25, kStart);
            // Zero bytes after the last NAL unit are allowed in a byte stream: the frame still decodes.
            Frame &big = frames[30];
            std::vector<uint8_t> payload(big.begin() + KX_FRAME_HEAD_SIZE, big.end());
            payload.resize(payload.size() + c.padding, 0);
            SetPayload(big, payload);
            const std::string path = dir.file(std::string("big") + extension);
            ASSERT_TRUE(WriteRecordFile(path, frames));
            LocalSink sink;
            PlayPtr play = Watched(sink);
            ASSERT_EQ(KXPlayOpenPlayFile(play.get(), path.c_str()), 0);
            ASSERT_EQ(KXPlayStartPlay(play.get()), 0);
            ASSERT_TRUE(sink.waitFor([&] { return !sink.messages.empty(); }));
            ASSERT_TRUE(sink.waitFor([&] { return sink.pictures.back() == TimeOf(frames.back()); }))
                << "play went on to the end of the file";
            const std::vector<uint64_t> shown = sink.shown();
            EXPECT_EQ(std::count(shown.begin(), shown.end(), TimeOf(frames[30])), c.shown ? 1 : 0);
            KXPlayStopPlay(play.get());
        }
}

struct ConvertSink
{
    std::mutex lock;
    std::condition_variable changed;
    std::vector<int> reports;
    static int onProgress(int percent, void *user)
    {
        auto *self = static_cast<ConvertSink *>(user);
        std::lock_guard<std::mutex> guard(self->lock);
        self->reports.push_back(percent);
        self->changed.notify_all();
        return 0;
    }
    bool waitForEnd()
    {
        std::unique_lock<std::mutex> guard(lock);
        return changed.wait_for(
            guard, 60s, [&] { return !reports.empty() && (reports.back() == 100 || reports.back() == -1); });
    }
};

// Conversion gives files other players read with every frame; progress ends with 100 only for a
// finished target, and with -1 when the target cannot grow.
TEST_F(LocalFilePlay, ConversionFinishesTheTargetOrReportsFailure)
{
    const std::vector<Frame> frames = LocalStream(100, 25, kStart);
    const std::string source = dir.file("source.kx");
    ASSERT_TRUE(WriteRecordFile(source, frames));
    // Each target is the next conversion's source: every format is read to its end.
    std::string from = source;
    for (const char *name : {"out.mp4", "out.avi", "back.kx"}) {
        SCOPED_TRACE(name);
        const std::string target = dir.file(name);
        PlayPtr play(KXPlayCreatePlayInstance(KXPLAY_KIND_LOCAL_FILE));
        ConvertSink sink;
        ASSERT_EQ(
            KXPlayConvertFileStart(play.get(), from.c_str(), target.c_str(), &sink, &ConvertSink::onProgress),
            0);
        from = target;
        ASSERT_TRUE(sink.waitForEnd());
        EXPECT_EQ(KXPlayConvertFileStop(play.get()), 0);
        EXPECT_EQ(sink.reports.back(), 100);
        EXPECT_EQ(std::count(sink.reports.begin(), sink.reports.end(), 100), 1);
        EXPECT_TRUE(std::is_sorted(sink.reports.begin(), sink.reports.end()));
        if (target.size() > 3 && target.compare(target.size() - 3, 3, ".kx") == 0) {
            std::unique_ptr<kxplay::CBaseRecordFile> back = kxplay::CreateRecordFile(target.c_str());
            ASSERT_EQ(back->Open(target.c_str(), true, nullptr, false, nullptr), 0);
            std::vector<uint8_t> buffer(1 << 20);
            size_t count = 0;
            for (int size = int(buffer.size()); back->ReadFrame(buffer.data(), size) == 0;
                 size = int(buffer.size()))
                ++count;
            EXPECT_EQ(count, frames.size());
            continue;
        }
        const CommandResult probe =
            RunCommand({"ffprobe", "-v", "error", "-count_packets", "-select_streams", "v:0", "-show_entries",
                        "stream=nb_read_packets", "-of", "csv=p=0", target});
        EXPECT_EQ(probe.out, std::to_string(frames.size()) + "\n");
    }

    PlayPtr play(KXPlayCreatePlayInstance(KXPLAY_KIND_LOCAL_FILE));
    ConvertSink sink;
    EXPECT_EQ(KXPlayConvertFileStart(play.get(), source.c_str(), dir.file("nodot").c_str(), &sink,
                                     &ConvertSink::onProgress),
              -1);
    EXPECT_EQ(KXPlayConvertFileStart(play.get(), dir.file("missing.kx").c_str(), dir.file("x.mp4").c_str(),
                                     &sink, &ConvertSink::onProgress),
              -1);
    EXPECT_EQ(KXPlayConvertFileStart(play.get(), source.c_str(), dir.file("x.mp4").c_str(), &sink, nullptr),
              -1);

    for (const char *name : {"limited.avi", "limited.kx"}) {
        SCOPED_TRACE(name);
        // The process may write at most 64 KiB into any file while the conversion runs.
        rlimit old{};
        getrlimit(RLIMIT_FSIZE, &old);
        void (*oldHandler)(int) = std::signal(SIGXFSZ, SIG_IGN);
        const rlimit limited = {64 * 1024, old.rlim_max};
        ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limited), 0);
        ConvertSink limitedSink;
        const int started = KXPlayConvertFileStart(play.get(), source.c_str(), dir.file(name).c_str(),
                                                   &limitedSink, &ConvertSink::onProgress);
        const bool ended = started == 0 && limitedSink.waitForEnd();
        KXPlayConvertFileStop(play.get());
        setrlimit(RLIMIT_FSIZE, &old);
        std::signal(SIGXFSZ, oldHandler);
        ASSERT_EQ(started, 0);
        ASSERT_TRUE(ended);
        EXPECT_EQ(limitedSink.reports.back(), -1);
        EXPECT_EQ(std::count(limitedSink.reports.begin(), limitedSink.reports.end(), 100), 0);
    }
}

// A picture of a local file: the first frame at the file's begin, written in the format of the name.
TEST_F(LocalFilePlay, PictureOfALocalFile)
{
    const std::vector<Frame> frames = LocalStream(25, 25, kStart);
    const std::string path = dir.file("pic.avi");
    ASSERT_TRUE(WriteRecordFile(path, frames));
    PlayPtr play(KXPlayCreatePlayInstance(KXPLAY_KIND_LOCAL_FILE));
    const std::string png = dir.file("first.png");
    const KXFILE_INFOEx info{path.c_str(), png.c_str()};
    EXPECT_EQ(KXPlayCreatePicbylocalFile(play.get(), &info), 0);
    EXPECT_EQ(IdentifyImage(png), "PNG 160 120");
    uint64_t begin = 0, end = 0;
    EXPECT_EQ(KXPlayGetPlayFileTimeRange(play.get(), &begin, &end), -1) << "the file is closed again";
    const std::string absent = dir.file("missing.avi");
    const KXFILE_INFOEx missing{absent.c_str(), png.c_str()};
    EXPECT_EQ(KXPlayCreatePicbylocalFile(play.get(), &missing), -1);
}

} // namespace

namespace {

// Times printed by `kxplay-tool playfile --no-window`, one per shown picture, with their numbers.
std::vector<uint64_t> PrintedTimes(const std::string &out, bool *numbered)
{
    std::vector<uint64_t> times;
    std::istringstream lines(out);
    std::string line;
    *numbered = true;
    while (std::getline(lines, line)) {
        unsigned long long number = 0, time = 0;
        if (std::sscanf(line.c_str(), "picture %llu time %llu", &number, &time) == 2) {
            *numbered = *numbered && number == times.size() + 1;
            times.push_back(time);
        }
    }
    return times;
}

} // namespace

TEST_F(LocalFilePlay, ToolPlaysFilesAsOneTimeLineStepsAndSeeks)
{
    const std::string tool = BuiltProgram("tools/kxplay-tool/kxplay-tool");
    std::vector<std::string> paths;
    std::vector<uint64_t> all;
    for (int i = 0; i < 3; ++i) {
        const std::vector<Frame> frames = LocalStream(25, 25, kStart + uint64_t(i) * 1000000);
        paths.push_back(dir.file("t" + std::to_string(i) + (i == 1 ? ".avi" : ".kx")));
        ASSERT_TRUE(WriteRecordFile(paths.back(), frames));
        for (const Frame &f : frames)
            all.push_back(TimeOf(f));
    }
    struct Case
    {
        const char *why;
        std::vector<std::string> args;
        std::vector<uint64_t> expected;
    } const cases[] = {
        {"the whole list", {"--no-window"}, all},
        {"a seek into the second file, then three steps",
         {"--no-window", "--seek", "1.5", "--step", "3"},
         {all[25], all[26], all[27], all[28]}},
        {"twice as fast", {"--no-window", "--speed", "2"}, all},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.why);
        std::vector<std::string> argv = {tool, "playfile"};
        argv.insert(argv.end(), paths.begin(), paths.end());
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        const CommandResult r = RunCommand(argv);
        ASSERT_EQ(r.exitCode, 0) << r.err;
        bool numbered = false;
        EXPECT_EQ(PrintedTimes(r.out, &numbered), c.expected);
        EXPECT_TRUE(numbered);
    }
    if (std::getenv("DISPLAY")) {
        // In a window: the picture on screen a second in, written as the name says.
        const std::string shot = dir.file("shot.png");
        const CommandResult r =
            RunCommand({tool, "playfile", paths[0], paths[1], "--screenshot", shot, "--at", "1"});
        ASSERT_EQ(r.exitCode, 0) << r.err;
        EXPECT_EQ(IdentifyImage(shot), "PNG 160 120");
    }
    EXPECT_EQ(RunCommand({tool, "playfile", paths[0], "--speed", "3"}).exitCode, 2);
    EXPECT_EQ(RunCommand({tool, "playfile", "--no-window"}).exitCode, 2);
    EXPECT_EQ(RunCommand({tool, "playfile", dir.file("missing.kx"), "--no-window"}).exitCode, 1);
}

// A frame whose time lies centuries away from its neighbours (a damaged AVI index) neither stops play
// nor overflows a time computed from it, in the library or in the tool (UBSan halts on either); as the
// last frame it is the end of the file's time range.
TEST_F(LocalFilePlay, AFrameTimeCenturiesAwayDoesNotStopPlay)
{
    const std::string tool = BuiltProgram("tools/kxplay-tool/kxplay-tool");
    for (size_t damaged : {12, 24}) {
        SCOPED_TRACE("frame " + std::to_string(damaged));
        std::vector<Frame> frames = LocalStream(25, 25, kStart);
        HeadOf(frames[damaged])->Time = kStart + (uint64_t(1) << 62);
        const std::string path = dir.file("far.avi");
        ASSERT_TRUE(WriteRecordFile(path, frames));

        LocalSink sink;
        PlayPtr play = Watched(sink);
        ASSERT_EQ(KXPlayOpenPlayFile(play.get(), path.c_str()), 0);
        ASSERT_EQ(KXPlayStartPlay(play.get()), 0);
        ASSERT_TRUE(sink.waitFor([&] { return !sink.messages.empty(); })) << "play came to its end";
        KXPlayStopPlay(play.get());

        const CommandResult r = RunCommand({tool, "playfile", path, "--no-window"});
        EXPECT_EQ(r.exitCode, 0) << r.err;
        bool numbered = false;
        const std::vector<uint64_t> printed = PrintedTimes(r.out, &numbered);
        ASSERT_FALSE(printed.empty());
        EXPECT_EQ(printed.front(), kStart);
    }
}
