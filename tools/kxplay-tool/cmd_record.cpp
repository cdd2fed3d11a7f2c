// kxplay-tool record: an elementary stream cut into frames and fed to a live stream instance that records
// it, as a device's frames would be, optionally split into parts by size.
#include "kxtool/ToolCommand.h"

#include "StreamInput.h"

#include "decoder/CElementaryStreamReader.h"
#include "record/CStreamRecorder.h"
#include "stream/CNetStreamPlay.h"

#include <atomic>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

// Feeds an elementary stream frame by frame into a live stream instance whose recorder writes the
// record file or its parts. runRecord checks the options, attaches a CStreamRecorder to the
// instance, starts it and then passes on each frame the reader cuts. Recording faults arrive as
// messages and are counted in Messages, while the recorder's current file name is watched to list
// the parts. The counts are judged only after recording has stopped and the instance is gone, so
// faults from closing a file are included.
const char kUsage[] =
    "usage: kxplay-tool record --codec h264|h265|mjpeg [--encode-type N] [--split-bytes N]\n"
    "                          [--start-time MICROSECONDS] [--picture NAME] [--fisheye-frames] IN OUT\n"
    "  --fisheye-frames: every frame head marks a picture of a fisheye lens, as a fisheye camera's\n";

// Returns the usage exit code so that the caller can report and leave in one statement.
int badValue(const char *option, const char *value)
{
    std::fprintf(stderr, "kxplay-tool: \"%s\" is not a value for %s\n", value, option);
    std::fputs(kUsage, stderr);
    return kxtool::kExitUsage;
}

// Counts the recorder's failure messages. The counters are atomic, so a callback on another thread
// can raise them without a lock; other messages are ignored.
struct Messages
{
    std::atomic<int> openFailed{0};
    std::atomic<int> writeFailed{0};

    static void onMessage(unsigned message, void *user)
    {
        auto *self = static_cast<Messages *>(user);
        if (message == KXPLAY_MSG_RECORD_OPEN_FAILED)
            ++self->openFailed;
        else if (message == KXPLAY_MSG_RECORD_WRITE_FAILED)
            ++self->writeFailed;
    }
};

int runRecord(int argc, char **argv)
{
    std::string codecName;
    uint64_t encodeType = 0;
    uint64_t splitBytes = 0;
    uint64_t startTime = 0;
    const char *picture = nullptr;
    bool fisheyeFrames = false;
    std::string paths[2];
    int positional = 0;
    for (int i = 0; i < argc; ++i) {
        const bool hasValue = i + 1 < argc;
        if (std::strcmp(argv[i], "--codec") == 0 && hasValue) {
            codecName = argv[++i];
        } else if (std::strcmp(argv[i], "--encode-type") == 0 && hasValue) {
            // The condition has already moved i on to the value, so argv[i] in the error call is
            // the rejected text and not the option name.
            if (!kxtool::parseUnsignedArg(argv[++i], encodeType) || encodeType > 255)
                return badValue("--encode-type (0 to 255)", argv[i]);
        } else if (std::strcmp(argv[i], "--split-bytes") == 0 && hasValue) {
            // The limit keeps the later conversion to int64_t from turning a huge size negative.
            if (!kxtool::parseUnsignedArg(argv[++i], splitBytes) || splitBytes > uint64_t(INT64_MAX))
                return badValue("--split-bytes", argv[i]);
        } else if (std::strcmp(argv[i], "--start-time") == 0 && hasValue) {
            if (!kxtool::parseUnsignedArg(argv[++i], startTime))
                return badValue("--start-time", argv[i]);
        } else if (std::strcmp(argv[i], "--picture") == 0 && hasValue) {
            picture = argv[++i];
        } else if (std::strcmp(argv[i], "--fisheye-frames") == 0) {
            fisheyeFrames = true;
        } else if (positional < 2 && argv[i][0] != '-') {
            paths[positional++] = argv[i];
        } else {
            std::fputs(kUsage, stderr);
            return 2;
        }
    }
    kxplay::CElementaryStreamReader::Codec codec;
    // A codec name that is given but unknown gets its own message; a missing one falls through to
    // the general usage text below.
    if (!codecName.empty() && !kxplay::CElementaryStreamReader::CodecFromName(codecName, codec))
        return badValue("--codec (h264, h265 or mjpeg)", codecName.c_str());
    if (positional != 2 || !kxplay::CElementaryStreamReader::CodecFromName(codecName, codec)) {
        std::fputs(kUsage, stderr);
        return 2;
    }

    KXPlayInitPlayLib(4, 0, nullptr);
    kxplay::CElementaryStreamReader::Options options;
    options.encodeType = static_cast<int>(encodeType);
    options.startTimeUs = startTime;
    kxplay::CElementaryStreamReader reader(codec, options);
    if (!kxplaytool::openStream(reader, paths[0]))
        return 1;

    // A live instance without a window writes each frame as it arrives and keeps none.
    auto play = std::make_unique<kxplay::CNetStreamPlay>();
    Messages messages;
    play->SetCallbackMessageEx(&Messages::onMessage, &messages);
    auto owned = std::make_unique<kxplay::CStreamRecorder>(*play);
    // Ownership moves to the instance in the next statement, so this plain pointer is kept for
    // StartRecord and CurrentFileName. It is valid only until the instance is reset.
    kxplay::CStreamRecorder *recorder = owned.get();
    play->SetRecorder(std::move(owned));

    kxplay::CStreamRecorder::StartParam param;
    // Only a pointer is stored, so the string in paths must stay unchanged while param is in use.
    param.path = paths[1].c_str();
    param.pictureName = picture;
    param.extended = true;
    param.splitBytes = static_cast<int64_t>(splitBytes);
    if (recorder->StartRecord(param) != 0) {
        std::fprintf(stderr, "kxplay-tool: cannot record into %s\n", paths[1].c_str());
        return 1;
    }
    // The first part is listed before any frame is fed; the loop adds only names that differ from
    // the last one.
    std::vector<std::string> parts{recorder->CurrentFileName()};
    std::vector<uint8_t> frame;
    uint64_t frames = 0;
    while (reader.NextFrame(frame)) {
        // The mark goes into the frame head, so it has to be set before the frame is handed to the
        // instance.
        if (fisheyeFrames)
            kxplaytool::markFisheye(frame);
        play->InputNetFrame(reinterpret_cast<__KX_FRAME_S__ *>(frame.data()), static_cast<int>(frame.size()));
        ++frames;
        // A changed name after feeding a frame shows that the recorder has moved on to another
        // part. Comparing with the last entry is enough to list each change once.
        const std::string current = recorder->CurrentFileName();
        if (current != parts.back())
            parts.push_back(current);
    }
    // The call requires these two outputs; the command does not use them.
    uint64_t begin = 0, end = 0;
    play->StopLocalRecord(begin, end);
    // Destroys the instance, and the recorder with it, while messages still exists and before the
    // library is shut down.
    play.reset();
    KXPlayDeinitPlayLib();

    std::printf("%" PRIu64 " frames recorded into %zu file(s)\n", frames, parts.size());
    for (const std::string &part : parts)
        std::printf("%s\n", part.c_str());
    // A failed open or write makes the exit code 1 even though the parts have been listed above.
    if (messages.openFailed > 0 || messages.writeFailed > 0) {
        std::fprintf(stderr,
                     "kxplay-tool: %d record files did not open, %d writes failed (frames or a file's end; "
                     "is the disk full?)\n",
                     messages.openFailed.load(), messages.writeFailed.load());
        return 1;
    }
    // A stream that gave no frame at all counts as a failure.
    return frames > 0 ? 0 : 1;
}

const kxtool::CommandRegistrar registrar("record", "--codec C IN OUT [--split-bytes N]",
                                         "record an H.264/H.265/MJPEG stream through a live stream instance",
                                         &runRecord);

} // namespace
