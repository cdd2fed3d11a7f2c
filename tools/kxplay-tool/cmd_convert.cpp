// kxplay-tool convert IN OUT: copies every frame of a record file into another, the formats chosen by
// the file names (private, MP4, AVI), through the record-file interface. Damaged frames and data are
// passed over and counted; any makes the exit code 1.
#include "kxtool/ToolCommand.h"

#include "RecordInput.h"

#include <cinttypes>
#include <cstdio>

#include "CBaseRecordFile.h"
#include "RecordFileFactory.h"

namespace {

int runConvert(int argc, char **argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: kxplay-tool convert <input record file> <output record file>\n");
        return kxtool::kExitUsage;
    }
    const char *input = argv[0];
    const char *output = argv[1];
    // Opening the target for writing empties it; when it is the source, nothing would be left to copy.
    if (kxplaytool::sameFile(input, output)) {
        std::fprintf(stderr, "kxplay-tool: \"%s\" and \"%s\" are the same file\n", input, output);
        return 1;
    }
    std::unique_ptr<kxplay::CBaseRecordFile> writer = kxplay::CreateRecordFile(output);
    if (!writer) {
        std::fprintf(stderr, "kxplay-tool: \"%s\": no record format for a name without an extension\n", output);
        return 1;
    }
    std::unique_ptr<kxplay::CBaseRecordFile> reader = kxplaytool::openRecordReader(input);
    if (!reader)
        return 1;
    const int rc = writer->Open(output, false, nullptr, true, nullptr);
    if (rc != 0) {
        kxplaytool::sayRecordError("cannot create", output, rc);
        return 1;
    }
    kxplaytool::RecordFrameReader frames(*reader);
    uint64_t copied = 0;
    for (;;) {
        const kxplaytool::RecordFrameReader::Step step = frames.next();
        if (step == kxplaytool::RecordFrameReader::Step::End)
            break;
        if (step == kxplaytool::RecordFrameReader::Step::Lost) {
            kxplaytool::sayRecordError("reading", input, frames.result());
            continue;
        }
        int size = frames.size();
        // A passed midnight (2) only matters to recorders that split; the frame is written.
        if (writer->WriteFrame(frames.data(), size) < 0) {
            std::fprintf(stderr, "kxplay-tool: writing frame %" PRIu64 " to \"%s\" failed\n", copied, output);
            writer->Close();
            return 1;
        }
        ++copied;
    }
    if (writer->Close() != kxplay::kRecordOk) {
        std::fprintf(stderr, "kxplay-tool: \"%s\" could not be finished (is the disk full?)\n", output);
        return 1;
    }
    std::printf("%" PRIu64 " frames copied", copied);
    if (frames.lost() > 0)
        std::printf(", %s", kxplaytool::lossText(frames.lost()).c_str());
    std::printf("\n");
    return frames.lost() > 0 ? 1 : 0;
}

const kxtool::CommandRegistrar registrar("convert", "<in> <out>",
                                         "convert a record file to the format of the output name; damaged "
                                         "frames are skipped and counted (exit 1)",
                                         &runConvert);

} // namespace
