// An MP4 recording cut short anywhere - in its media data, at a sample's end, in its movie box or its
// frame-head box - reads exactly the frames it still holds whole, as ffprobe locates them in the whole file.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <sstream>

#include "CKXMP4RecordFile.h"
#include "Mp4Boxes.h"
#include "RecordFileFactory.h"
#include "RecordHelpers.h"

using namespace kxtest;

namespace {

struct Packet
{
    uint64_t pos = 0;
    uint64_t size = 0;
};

// Where ffprobe finds each sample of the file (both tracks), in its order.
std::vector<Packet> probePackets(const std::string &path)
{
    std::string out;
    EXPECT_EQ(
        runProgram({"ffprobe", "-v", "error", "-show_entries", "packet=pos,size", "-of", "default", path},
                   &out),
        0);
    std::vector<Packet> packets;
    std::istringstream lines(out);
    std::string line;
    while (std::getline(lines, line)) {
        if (line == "[PACKET]")
            packets.emplace_back();
        else if (line.rfind("pos=", 0) == 0 && !packets.empty())
            packets.back().pos = std::stoull(line.substr(4));
        else if (line.rfind("size=", 0) == 0 && !packets.empty())
            packets.back().size = std::stoull(line.substr(5));
    }
    return packets;
}

struct ReadResult
{
    int opened = 0;
    std::vector<std::vector<uint8_t>> frames;
    std::vector<int> ends; // the answers after the last frame, up to the second -1 or a bound
    uint64_t begin = 0, end = 0;
};

// Opens the file by its head and reads it to the end; a reader that hangs or loops ends at the bound.
ReadResult readToTheEnd(const std::string &path, size_t bound)
{
    ReadResult r;
    std::unique_ptr<kxplay::CBaseRecordFile> file =
        kxplay::OpenRecordFile(path.c_str(), nullptr, false, r.opened);
    if (!file)
        return r;
    file->GetTimeRange(r.begin, r.end);
    std::vector<uint8_t> buffer(kReadCapacity);
    for (size_t i = 0; i < bound; ++i) {
        int size = kReadCapacity;
        const int rc = file->ReadFrame(buffer.data(), size);
        if (rc == 0 && r.ends.empty()) {
            r.frames.emplace_back(buffer.begin(),
                                  buffer.begin() + long(KX_FRAME_HEAD_SIZE + headOf(buffer).FrameSize));
            continue;
        }
        r.ends.push_back(rc);
        if (std::count(r.ends.begin(), r.ends.end(), -1) == 2)
            break;
    }
    return r;
}

// A whole recording of real H.264 with G.711 audio, and where ffprobe finds its samples.
class Mp4Truncated : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_EQ(writeRecord(whole, frames), std::vector<int>(frames.size(), 0));
        bytes = readFile(whole);
        mdat = findBoxes(bytes, {"mdat"}).at(0);
        packets = probePackets(whole);
        ASSERT_EQ(packets.size(), frames.size()) << "ffprobe finds every sample";
        byPosition = packets;
        std::sort(byPosition.begin(), byPosition.end(),
                  [](const Packet &a, const Packet &b) { return a.pos < b.pos; });
    }

    TempDir dir;
    const std::vector<Frame> frames = streamWithAudio(VideoCodec::H264, 2);
    const std::string whole = dir.file("whole.mp4");
    std::vector<uint8_t> bytes;
    BoxRef mdat;
    std::vector<Packet> packets, byPosition;
};

} // namespace

TEST_F(Mp4Truncated, ReadsExactlyTheFramesWhollyPresent)
{
    // The whole file as the reference: every frame, in the order written.
    const ReadResult full = readToTheEnd(whole, frames.size() + 10);
    ASSERT_EQ(full.opened, 0);
    ASSERT_EQ(full.frames, frameBytes(frames));
    const std::vector<BoxRef> top = topBoxes(bytes);
    const BoxRef moov = findBoxes(bytes, {"moov"}).at(0);
    const BoxRef heads = top.back();
    ASSERT_EQ(heads.type, "free");
    ASSERT_LT(mdat.end(), moov.offset + 1) << "the index follows the media data";
    const Packet middle = byPosition[byPosition.size() / 2];

    // The same recording with the 64-bit data head the writer uses past 4 GiB, in place of "free" + "mdat".
    std::vector<uint8_t> large = bytes;
    {
        const size_t at = mdat.offset - 8;
        ASSERT_EQ(std::string(large.begin() + long(at) + 4, large.begin() + long(at) + 8), "free");
        const uint64_t size = mdat.size + 8;
        setBe32(large, at, 1);
        std::memcpy(large.data() + at + 4, "mdat", 4);
        setBe32(large, at + 8, uint32_t(size >> 32));
        setBe32(large, at + 12, uint32_t(size));
    }

    struct Case
    {
        const char *why;
        const std::vector<uint8_t> *source;
        size_t cut;
    } const cases[] = {
        {"at half its size", &bytes, bytes.size() / 2},
        {"a quarter into its media data", &bytes, mdat.offset + size_t(mdat.size / 4)},
        {"three quarters into its media data", &bytes, mdat.offset + size_t(mdat.size * 3 / 4)},
        {"right at the end of a sample", &bytes, size_t(middle.pos + middle.size)},
        {"inside the record after a sample", &bytes, size_t(middle.pos + middle.size + 10)},
        {"inside a sample by one byte", &bytes, size_t(middle.pos + middle.size - 1)},
        {"at the end of its media data", &bytes, mdat.end()},
        {"inside its movie box", &bytes, moov.offset + size_t(moov.size / 2)},
        {"inside its frame-head box", &bytes, heads.offset + 40},
        {"one byte short", &bytes, bytes.size() - 1},
        {"64-bit data head, at half its size", &large, large.size() / 2},
        {"64-bit data head, inside its movie box", &large, moov.offset + 100},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.why);
        SCOPED_TRACE(c.cut);
        ASSERT_LT(c.cut, c.source->size());
        // Frames whose sample ffprobe places wholly before the cut; their records come before them.
        size_t present = 0;
        uint64_t lastEnd = 0;
        for (const Packet &p : packets) {
            if (p.pos + p.size <= c.cut) {
                ++present;
                lastEnd = std::max(lastEnd, p.pos + p.size);
            }
        }
        ASSERT_GT(present, 0u);
        const std::string path = dir.file("cut.mp4");
        writeFile(path, std::vector<uint8_t>(c.source->begin(), c.source->begin() + long(c.cut)));
        const ReadResult r = readToTheEnd(path, frames.size() + 10);
        ASSERT_EQ(r.opened, 0) << kxplay::RecordResultText(r.opened);
        ASSERT_EQ(r.frames.size(), present);
        EXPECT_EQ(r.frames.back(), full.frames[present - 1]) << "the last whole frame";
        EXPECT_EQ(r.frames, std::vector<std::vector<uint8_t>>(full.frames.begin(),
                                                              full.frames.begin() + long(present)));
        // Bytes of a sample that did not reach the file whole are reported once; then the end stays the end.
        const bool partial = c.cut < mdat.end() && c.cut > lastEnd;
        const std::vector<int> ends =
            partial ? std::vector<int>{kxplay::kRecordCutShort, -1, -1} : std::vector<int>{-1, -1};
        EXPECT_EQ(r.ends, ends);
        uint64_t lastVideo = 0;
        for (const std::vector<uint8_t> &f : r.frames) {
            if (headOf(f).FrameType != 'A')
                lastVideo = headOf(f).Time;
        }
        EXPECT_EQ(r.begin, full.begin);
        EXPECT_EQ(r.end, lastVideo) << "the time range ends at the last whole video frame";
    }
}

// Cut before its first sample is whole, or with its records damaged, a file is refused cleanly; a cut file
// still seeks to its key frames.
TEST_F(Mp4Truncated, NothingWholeIsRefusedAndWhatIsWholeSeeks)
{

    struct Case
    {
        const char *why;
        std::vector<uint8_t> bytes;
    };
    std::vector<uint8_t> noRecord = bytes;
    std::fill(noRecord.begin() + long(mdat.payload()), noRecord.begin() + long(mdat.payload()) + 4, 0);
    noRecord.resize(bytes.size() / 2);
    const Case cases[] = {
        {"cut inside its first sample",
         std::vector<uint8_t>(bytes.begin(), bytes.begin() + long(byPosition[0].pos + 5))},
        {"cut inside its first record",
         std::vector<uint8_t>(bytes.begin(), bytes.begin() + long(mdat.payload() + 20))},
        {"cut right after its data head",
         std::vector<uint8_t>(bytes.begin(), bytes.begin() + long(mdat.payload()))},
        {"cut with its first record damaged", noRecord},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.why);
        const std::string path = dir.file("cut.mp4");
        writeFile(path, c.bytes);
        int rc = 0;
        EXPECT_FALSE(kxplay::OpenRecordFile(path.c_str(), nullptr, false, rc));
        EXPECT_NE(rc, 0);
    }

    // Cut at two thirds: seeking by time lands on a key frame it still holds; past them, the seek fails.
    const std::string path = dir.file("cut.mp4");
    writeFile(path, std::vector<uint8_t>(bytes.begin(), bytes.begin() + long(bytes.size() * 2 / 3)));
    int rc = -1;
    std::unique_ptr<kxplay::CBaseRecordFile> file = kxplay::OpenRecordFile(path.c_str(), nullptr, false, rc);
    ASSERT_TRUE(file);
    uint64_t begin = 0, end = 0;
    ASSERT_EQ(file->GetTimeRange(begin, end), 0);
    std::vector<uint64_t> keys;
    for (const Frame &f : frames) {
        if (f.type() == 'I' && f.time() <= end)
            keys.push_back(f.time());
    }
    ASSERT_GE(keys.size(), 2u);
    EXPECT_EQ(file->GetKeyFrameCount(), int(keys.size()));
    ASSERT_EQ(file->SeekByTime(keys[1] - 1), 0);
    std::vector<uint8_t> buffer(kReadCapacity);
    int size = kReadCapacity;
    ASSERT_EQ(file->ReadFrame(buffer.data(), size), 0);
    EXPECT_EQ(headOf(buffer).Time, keys[1]);
    EXPECT_EQ(headOf(buffer).FrameType, uint8_t('I'));
    EXPECT_NE(file->SeekByTime(end + 1), 0);
}
