// kxplay-tool convert IN OUT: copies every frame of a record file into another, the formats chosen by
// the file names (private, MP4), through the record-file interface.
#include "kxtool/ToolCommand.h"

#include <cinttypes>
#include <cstdio>
#include <vector>

#include "CBaseRecordFile.h"
#include "RecordFileFactory.h"

namespace {

constexpr int kFrameCapacity = 32 * 1024 * 1024 + KX_FRAME_HEAD_SIZE;

int runConvert(int argc, char **argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: kxplay-tool convert <input record file> <output record file>\n");
        return 2;
    }
    const char *input = argv[0];
    const char *output = argv[1];
    std::unique_ptr<kxplay::CBaseRecordFile> reader = kxplay::CreateRecordFile(input);
    std::unique_ptr<kxplay::CBaseRecordFile> writer = kxplay::CreateRecordFile(output);
    if (!reader || !writer) {
        std::fprintf(stderr, "kxplay-tool: no record format for \"%s\"\n", reader ? output : input);
        return 1;
    }
    int rc = reader->Open(input, true, nullptr, false, nullptr);
    if (rc != 0) {
        std::fprintf(stderr, "kxplay-tool: \"%s\" did not open (%d)\n", input, rc);
        return 1;
    }
    rc = writer->Open(output, false, nullptr, true, nullptr);
    if (rc != 0) {
        std::fprintf(stderr, "kxplay-tool: \"%s\" could not be created (%d)\n", output, rc);
        return 1;
    }
    std::vector<uint8_t> buffer(kFrameCapacity);
    uint64_t frames = 0;
    for (;;) {
        int size = kFrameCapacity;
        if (reader->ReadFrame(buffer.data(), size) != 0)
            break;
        // A passed midnight (2) only matters to recorders that split; the frame is written.
        if (writer->WriteFrame(buffer.data(), size) < 0) {
            std::fprintf(stderr, "kxplay-tool: writing frame %" PRIu64 " to \"%s\" failed\n", frames, output);
            return 1;
        }
        ++frames;
    }
    writer->Close();
    std::printf("%" PRIu64 " frames copied\n", frames);
    return 0;
}

const kxtool::CommandRegistrar
    registrar("convert", "<in> <out>", "convert a record file to the format of the output name", &runConvert);

} // namespace
