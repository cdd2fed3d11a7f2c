// kxplay-tool play: an elementary stream (and optionally a G.711 / G.726 audio file) fed in real time
// into a live stream instance whose pictures go to a callback; prints the statistics every second.
#include "kxtool/ToolCommand.h"

#include "StreamInput.h"

#include "CPlayHandleTable.h"
#include "decoder/CElementaryStreamReader.h"
#include "decoder/CFFmpegDecoder.h"
#include "stream/CNetStreamPlay.h"

#include "kxplay.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

// Plays an elementary stream, with optional audio, through a live instance at the pace given by
// the times in the frame heads. AudioFrames cuts the audio file into frames, MergedFrames joins
// them with the video in time order, and runPlay sleeps until each frame is due before feeding it.
// Callbacks record pictures and messages in an Observer under its mutex, from which runPlay prints
// a report each second and the totals. After the last frame it waits a limited time for the player
// to finish, then tears down the instance before the library.
const char kUsage[] =
    "usage: kxplay-tool play --codec h264|h265|mjpeg IN [--audio FILE --acodec alaw|mulaw|g726"
    "|g726-16|g726-24|g726-40] [--fps N]\n";

constexpr uint64_t kAudioFrameUs = 40000;
constexpr uint32_t kAudioSampleRate = 8000;
// Upper limit for the wait after the last frame, so that a final picture that never appears cannot
// hang the command.
constexpr auto kEndWait = std::chrono::seconds(5);

struct AudioCodec
{
    const char *name;
    uint8_t encodeType;
    uint32_t bitsPerSecond; // of the coded stream
};

// The names g726 and g726-32 select the same entry values.
constexpr AudioCodec kAudioCodecs[] = {
    {"alaw", KX_AENC_G711A, 64000},      {"mulaw", KX_AENC_G711U, 64000},
    {"g726", KX_AENC_G726_32, 32000},    {"g726-16", KX_AENC_G726_16, 16000},
    {"g726-24", KX_AENC_G726_24, 24000}, {"g726-32", KX_AENC_G726_32, 32000},
    {"g726-40", KX_AENC_G726_40, 40000},
};

// The result points into the static table, so AudioFrames can keep a reference to it; null means
// an unknown name.
const AudioCodec *audioCodecByName(const std::string &name)
{
    for (const AudioCodec &codec : kAudioCodecs) {
        if (name == codec.name)
            return &codec;
    }
    return nullptr;
}

// What the player hands back: distinct pictures (a redrawn picture is not counted again) and messages.
struct Observer
{
    // Guards all the fields below; the callbacks write them while runPlay reads them.
    std::mutex lock;
    std::condition_variable changed;
    uint64_t pictures = 0;
    uint64_t lastPictureTime = 0;
    bool streamEnded = false;
    uint64_t shortages = 0;

    // The player knows only a plain function and a user pointer, so the Observer is passed as that
    // pointer and must outlive the play instance.
    static void onPicture(const KXPlayPictureInfo *info, void *user)
    {
        auto *self = static_cast<Observer *>(user);
        std::lock_guard<std::mutex> guard(self->lock);
        if (info->Length > 0 && info->Time != self->lastPictureTime) {
            ++self->pictures;
            self->lastPictureTime = info->Time;
            self->changed.notify_all();
        }
    }

    static void onMessage(unsigned message, void *user)
    {
        auto *self = static_cast<Observer *>(user);
        std::lock_guard<std::mutex> guard(self->lock);
        if (message == KXPLAY_MSG_STREAM_END)
            self->streamEnded = true;
        else if (message == KXPLAY_MSG_SHORTAGE)
            ++self->shortages;
        self->changed.notify_all();
    }
};

// Cuts a G.711 / G.726 file into 40 ms frames with heads as they are asked for.
class AudioFrames
{
public:
    // The frame size is the coded bytes in 40 ms: 64000 bit/s is 8000 bytes per second, so 8000 *
    // 40000 / 1000000 gives 320 bytes, and 16000 bit/s gives 80. The 64-bit type of kAudioFrameUs
    // keeps the product from overflowing.
    AudioFrames(const AudioCodec &codec, uint64_t startUs)
        : m_codec(codec), m_frameBytes(codec.bitsPerSecond / 8 * kAudioFrameUs / 1000000), m_startUs(startUs)
    {
    }
    ~AudioFrames()
    {
        if (m_file)
            std::fclose(m_file);
    }
    AudioFrames(const AudioFrames &) = delete;
    AudioFrames &operator=(const AudioFrames &) = delete;

    bool open(const std::string &path)
    {
        m_file = std::fopen(path.c_str(), "rb");
        return m_file != nullptr;
    }
    /** The next whole frame; false at the end of the file (a partial last frame is left out). */
    bool next(std::vector<uint8_t> &frame)
    {
        frame.resize(KX_FRAME_HEAD_SIZE + m_frameBytes);
        // The payload is read straight into its place behind the head, which is filled in only
        // once a whole frame has arrived.
        if (!m_file || std::fread(frame.data() + KX_FRAME_HEAD_SIZE, 1, m_frameBytes, m_file) != m_frameBytes)
            return false;
        __KX_FRAME_S__ head;
        std::memset(&head, 0, sizeof head);
        std::memcpy(head.FrameTag, KX_FRAME_TAG, 4);
        head.FrameType = KX_FRAME_A;
        head.EncodeType = m_codec.encodeType;
        head.FrameNo = static_cast<uint32_t>(m_count + 1);
        head.FrameSize = static_cast<uint32_t>(m_frameBytes);
        // Times follow from the frame count, not from a clock: the first frame gets the start time
        // and the third gets it plus 80000. Starting at the first video frame's time puts both on
        // one time line.
        head.Time = head.Timestamp = m_startUs + m_count * kAudioFrameUs;
        head.Audio.SampleRate = kAudioSampleRate;
        head.Audio.Channels = 1;
        head.Audio.BitsPerSample = 16;
        head.Audio.PackLen = static_cast<uint16_t>(m_frameBytes);
        std::memcpy(frame.data(), &head, sizeof head);
        ++m_count;
        return true;
    }
    size_t count() const { return m_count; }

private:
    const AudioCodec &m_codec;
    const size_t m_frameBytes;
    const uint64_t m_startUs;
    std::FILE *m_file = nullptr;
    size_t m_count = 0;
};

// Video frames of the stream and audio frames of the file in time order (video first at equal times),
// read as they are fed.
class MergedFrames
{
public:
    // Holds one frame of each kind read ahead, because merging has to compare the next times. The
    // first video frame was already taken from the reader by the caller, so it is passed in and
    // m_hasVideo starts true.
    MergedFrames(kxplay::CElementaryStreamReader &reader, std::vector<uint8_t> first, AudioFrames *audio)
        : m_reader(reader), m_video(std::move(first)), m_hasVideo(true), m_audioFrames(audio)
    {
        m_hasAudio = m_audioFrames && m_audioFrames->next(m_audio);
    }
    bool next(std::vector<uint8_t> &frame)
    {
        // With video at 0 and 40000 and audio at 0 and 40000, the order is video 0, audio 0, video
        // 40000, audio 40000. Once one kind runs out, the other goes on alone.
        const bool takeVideo =
            m_hasVideo && (!m_hasAudio || kxplaytool::frameTime(m_video) <= kxplaytool::frameTime(m_audio));
        if (takeVideo) {
            // Swapping hands the frame over without copying and leaves the caller's old buffer to
            // be refilled by the next read.
            frame.swap(m_video);
            ++m_videoCount;
            // The maximum is kept, so a later frame with a smaller time cannot lower the value
            // that the final wait compares against.
            m_lastVideoTime = std::max(m_lastVideoTime, kxplaytool::frameTime(frame));
            m_hasVideo = m_reader.NextFrame(m_video);
            return true;
        }
        if (m_hasAudio) {
            frame.swap(m_audio);
            m_hasAudio = m_audioFrames->next(m_audio);
            return true;
        }
        return false;
    }
    size_t videoCount() const { return m_videoCount; }
    uint64_t lastVideoTime() const { return m_lastVideoTime; }

private:
    kxplay::CElementaryStreamReader &m_reader;
    std::vector<uint8_t> m_video;
    std::vector<uint8_t> m_audio;
    bool m_hasVideo;
    bool m_hasAudio = false;
    AudioFrames *m_audioFrames;
    size_t m_videoCount = 0;
    uint64_t m_lastVideoTime = 0;
};

// Stops and destroys the instance on every way out of the enclosing block, early returns included.
// Stopping comes before destroying.
struct PlayHandle
{
    KXPlayHandle handle = nullptr;
    ~PlayHandle()
    {
        if (handle) {
            KXPlayStopPlay(handle);
            KXPlayDestroyPlayInstance(handle);
        }
    }
};

int runPlay(int argc, char **argv)
{
    std::string codecName;
    std::string input;
    std::string audioPath;
    std::string audioCodecName;
    int fps = 25;
    for (int i = 0; i < argc; ++i) {
        const bool hasValue = i + 1 < argc;
        if (std::strcmp(argv[i], "--codec") == 0 && hasValue) {
            codecName = argv[++i];
        } else if (std::strcmp(argv[i], "--audio") == 0 && hasValue) {
            audioPath = argv[++i];
        } else if (std::strcmp(argv[i], "--acodec") == 0 && hasValue) {
            audioCodecName = argv[++i];
        } else if (std::strcmp(argv[i], "--fps") == 0 && hasValue) {
            if (!kxtool::parseIntArg(argv[++i], fps)) {
                std::fputs(kUsage, stderr);
                return 2;
            }
        } else if (input.empty() && argv[i][0] != '-') {
            input = argv[i];
        } else {
            std::fputs(kUsage, stderr);
            return 2;
        }
    }
    kxplay::CElementaryStreamReader::Codec codec;
    const AudioCodec *audioCodec = audioCodecName.empty() ? nullptr : audioCodecByName(audioCodecName);
    // Audio needs both options or neither: a file without a codec, a codec without a file and an
    // unknown codec name all fail. After this check a non-null audioCodec means that a file was
    // named.
    const bool audioArgsOk = audioPath.empty() ? audioCodecName.empty() : audioCodec != nullptr;
    if (input.empty() || !kxplay::CElementaryStreamReader::CodecFromName(codecName, codec) || !audioArgsOk ||
        fps < 1 || fps > 120) {
        std::fputs(kUsage, stderr);
        return 2;
    }

    kxplay::CElementaryStreamReader::Options options;
    // The range check above, 1 to 120, makes this narrowing lossless.
    options.frameRate = static_cast<uint8_t>(fps);
    kxplay::CElementaryStreamReader reader(codec, options);
    std::vector<uint8_t> first;
    if (!kxplaytool::openFirstFrame(reader, input, first))
        return 1;
    const uint64_t firstTime = kxplaytool::frameTime(first);
    std::unique_ptr<AudioFrames> audio;
    if (audioCodec) {
        audio = std::make_unique<AudioFrames>(*audioCodec, firstTime);
        if (!audio->open(audioPath)) {
            std::fprintf(stderr, "kxplay-tool: cannot read %s\n", audioPath.c_str());
            return 1;
        }
    }
    // Only references are kept here, so reader and audio must outlive it; both are declared
    // earlier and are destroyed later.
    MergedFrames frames(reader, std::move(first), audio.get());

    KXPlayInitPlayLib(4, 0, nullptr);
    kxplay::CFFmpegDecoder::LoadDll(nullptr);
    // Declared outside the block that owns the instance, so it still exists while the instance is
    // being stopped and destroyed.
    Observer observer;
    int exitCode = 0;
    {
        PlayHandle play;
        play.handle = KXPlayCreatePlayInstance(KXPLAY_KIND_NET_STREAM);
        std::shared_ptr<kxplay::CPlayInstance> instance = kxplay::CPlayHandleTable::find(play.handle);
        auto *stream = dynamic_cast<kxplay::CNetStreamPlay *>(instance.get());
        if (!stream) {
            std::fprintf(stderr, "kxplay-tool: no live stream instance\n");
            return 1;
        }
        // The callbacks are registered before play starts, so no early picture or message is
        // missed.
        const PictureCallbackParam pictures{&Observer::onPicture, &observer, nullptr, 0};
        KXPlayRegisterPictureCallback(play.handle, &pictures);
        KXPlaySetCallbackMessageEx(play.handle, &Observer::onMessage, &observer);
        if (audioCodec)
            KXPlayOpenSound(play.handle);
        KXPlayStartPlay(play.handle);

        using Clock = std::chrono::steady_clock;
        const Clock::time_point start = Clock::now();
        // Number of reports made so far; the next one is due second + 1 seconds after start.
        int second = 0;
        uint64_t picturesBefore = 0;
        auto report = [&] {
            uint64_t shown;
            {
                // Only the copy is made under the lock, so a picture callback need not wait for
                // the printing.
                std::lock_guard<std::mutex> guard(observer.lock);
                shown = observer.pictures;
            }
            ++second;
            std::printf("second %d: pictures %llu, frame rate %d fps, bit rate %d bit/s, queued %zu\n",
                        second, static_cast<unsigned long long>(shown - picturesBefore),
                        KXPlayGetFrameRate(play.handle, true), KXPlayGetBitRate(play.handle, true),
                        stream->QueuedFrameCount());
            std::fflush(stdout);
            picturesBefore = shown;
        };
        std::vector<uint8_t> f;
        while (frames.next(f)) {
            const Clock::time_point due =
                start + std::chrono::microseconds(kxplaytool::frameTime(f) - firstTime);
            // Sleeps to whichever comes first, the frame or the next report, so reports continue
            // through gaps: a frame due at 3.5 s after one at 0.9 s lets those for 1, 2 and 3 s
            // out. A frame that is already late skips the loop and is fed at once.
            while (Clock::now() < due) {
                const Clock::time_point nextReport = start + std::chrono::seconds(second + 1);
                std::this_thread::sleep_until(std::min(due, nextReport));
                if (Clock::now() >= nextReport)
                    report();
            }
            KXPlayInputNetFrame(play.handle, reinterpret_cast<__KX_FRAME_S__ *>(f.data()),
                                static_cast<int>(f.size()));
        }
        // The merge loop ends the same way at the end of the stream and at a refused one; this
        // tells them apart. A refusal sets the exit code, but what was fed still plays out.
        if (!kxplaytool::readToEnd(reader, input))
            exitCode = 1;
        const uint64_t lastVideoTime = frames.lastVideoTime();
        // A null frame of size 0 marks the end of the input; the wait below expects the
        // end-of-stream message.
        KXPlayInputNetFrame(play.handle, nullptr, 0);
        {
            std::unique_lock<std::mutex> guard(observer.lock);
            // Both conditions are needed, as the end message alone does not show that the picture
            // with the last video time has been delivered. The predicate is checked with the lock
            // held, so no notification is lost.
            observer.changed.wait_for(guard, kEndWait, [&] {
                return observer.streamEnded && observer.lastPictureTime >= lastVideoTime;
            });
        }
        // Must come before the guard below: report locks the same mutex, which is not recursive,
        // and would deadlock.
        report();
        // Being declared after play, this guard is released before the instance is stopped, so
        // callbacks during the stop can still take the lock.
        std::lock_guard<std::mutex> guard(observer.lock);
        std::printf("total: video frames %zu, audio frames %zu, pictures %llu, end of stream %s\n",
                    frames.videoCount(), audio ? audio->count() : size_t(0), static_cast<unsigned long long>(observer.pictures),
                    observer.streamEnded ? "yes" : "no");
        if (observer.shortages)
            std::printf("resources were short\n");
        std::fflush(stdout);
        if (observer.pictures == 0)
            exitCode = 1;
    }
    // Placed after the block so that the play instance is already gone when the library is shut
    // down.
    KXPlayDeinitPlayLib();
    return exitCode;
}

const kxtool::CommandRegistrar
    registrar("play", "--codec C IN [--audio F --acodec A]",
              "play a stream in real time through a live instance, with statistics", &runPlay);

} // namespace
