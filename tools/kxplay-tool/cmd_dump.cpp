// kxplay-tool dump FILE: lists the frames of a record file (type, time, size) as its reader gives them.
#include "kxtool/ToolCommand.h"

#include <cinttypes>
#include <cstdio>
#include <ctime>

#include "CBaseRecordFile.h"
#include "RecordInput.h"

namespace {

// Times are device wall-clock microseconds counted as UTC.
void formatTime(uint64_t micros, char (&text)[40])
{
    // Whole seconds go through the calendar conversion and the remainder is printed as six digits:
    // 1500000 gives 1970-01-01 00:00:01.500000.
    const time_t seconds = time_t(micros / 1000000);
    struct tm utc;
    // gmtime_r returns null when the year cannot be represented; the dash keeps the column filled.
    if (!gmtime_r(&seconds, &utc)) {
        std::snprintf(text, sizeof text, "-");
        return;
    }
    // Even the largest 64-bit microsecond count has a six-digit year, so the text takes at most 21
    // characters and its terminator.
    char day[24];
    std::strftime(day, sizeof day, "%Y-%m-%d %H:%M:%S", &utc);
    std::snprintf(text, sizeof text, "%s.%06u", day, unsigned(micros % 1000000));
}

// Prints a summary line, then one row for each step of the frame reader, and ends with totals.
// Damage does not stop the listing; it only changes the exit code.
int runDump(int argc, char **argv)
{
    if (argc != 1) {
        std::fprintf(stderr, "usage: kxplay-tool dump <record file>\n");
        return kxtool::kExitUsage;
    }
    const char *path = argv[0];
    std::unique_ptr<kxplay::CBaseRecordFile> file = kxplaytool::openRecordReader(path);
    if (!file)
        return 1;
    uint64_t begin = 0, end = 0;
    char beginText[40], endText[40];
    if (file->GetTimeRange(begin, end) == 0) {
        formatTime(begin, beginText);
        formatTime(end, endText);
        std::printf("time range %s .. %s UTC, %d key frames\n", beginText, endText, file->GetKeyFrameCount());
    } else {
        std::printf("no time range, %d key frames\n", file->GetKeyFrameCount());
    }
    std::printf("%8s %4s %5s %10s %20s %-26s %10s\n", "frame", "type", "codec", "number", "time(us)",
                "time(UTC)", "size");
    kxplaytool::RecordFrameReader reader(*file);
    uint64_t frames = 0, bytes = 0;
    for (;;) {
        const kxplaytool::RecordFrameReader::Step step = reader.next();
        if (step == kxplaytool::RecordFrameReader::Step::End)
            break;
        // A lost step has no frame to show, so its row carries a dash and the reason, and it adds
        // nothing to the frame number or the byte total.
        if (step == kxplaytool::RecordFrameReader::Step::Lost) {
            std::printf("%8s %s\n", "-", kxplay::RecordResultText(reader.result()));
            continue;
        }
        const __KX_FRAME_S__ head = kxplay::LoadFrameHead(reader.data());
        char timeText[40];
        formatTime(head.Time, timeText);
        // The type byte comes from the file, so values outside printable ASCII are shown as a
        // question mark instead of reaching the terminal.
        const char type = head.FrameType >= 0x20 && head.FrameType < 0x7F ? char(head.FrameType) : '?';
        std::printf("%8" PRIu64 " %3c%s %5u %10u %20" PRIu64 " %-26s %10u\n", frames, type,
                    head.NoDisplay ? "*" : " ", unsigned(head.EncodeType), head.FrameNo, head.Time, timeText,
                    head.FrameSize);
        ++frames;
        bytes += head.FrameSize;
    }
    const uint64_t skipped = reader.lost();
    std::printf("%" PRIu64 " frames, %" PRIu64 " payload bytes (* decoded, not shown)", frames, bytes);
    if (skipped > 0)
        std::printf(", %s", kxplaytool::lossText(skipped).c_str());
    std::printf("\n");
    if (skipped > 0) {
        // stdout is buffered and stderr is not, so flushing first keeps the damage message below
        // the listing when both go to the same place.
        std::fflush(stdout);
        std::fprintf(stderr, "kxplay-tool: \"%s\" is damaged: %s\n", path,
                     kxplaytool::lossText(skipped).c_str());
    }
    return skipped > 0 ? 1 : 0;
}

const kxtool::CommandRegistrar registrar("dump", "<file>", "list a record file's frames (type, time, size)",
                                         &runDump);

} // namespace
