// Readers pick the record format by the file's head, whatever its name says; writers keep going by name.
#include <gtest/gtest.h>

#include <cstring>
#include <sys/stat.h>

#include "RecordFileFactory.h"
#include "RecordHelpers.h"

using namespace kxtest;
using kxplay::RecordFormat;

namespace {

// Gives the format as text, so a failed comparison prints names instead of enum numbers. The
// switch has no default, which lets compilers warn when an enumerator is added without a name
// here; values outside the enum end at "?".
const char *nameOf(RecordFormat format)
{
    switch (format) {
    case RecordFormat::Private:
        return "private";
    case RecordFormat::Avi:
        return "AVI";
    case RecordFormat::Mp4:
        return "MP4";
    }
    return "?";
}

// Real H.264 (ffmpeg-made) with G.711 audio, as the recorders write it.
const std::vector<Frame> &recording()
{
    // Built on the first call and shared by the tests after that. The reference stays valid until
    // the program ends, so callers may keep iterators into it.
    static const std::vector<Frame> frames = streamWithAudio(VideoCodec::H264, 2);
    return frames;
}

} // namespace

// Each format's file, copied under every other format's extension, under names without or with an unknown
// extension, is read in its own format and gives back every frame that was written.
TEST(RecordFormatByHead, EachFormatReadsUnderAnyName)
{
    TempDir dir;
    struct Written
    {
        const char *name;
        RecordFormat format;
    } const written[] = {
        {"rec.kx", RecordFormat::Private},
        {"rec.mp4", RecordFormat::Mp4},
        {"rec.avi", RecordFormat::Avi},
    };
    // Covers matching and wrong extensions, upper case, an unknown one, none at all, and two in a
    // row. With three formats that makes 21 combinations, and each format overwrites the copies of
    // the one before.
    const char *const renamed[] = {"as.kx",  "as.mp4",      "as.avi",   "as.AVI",
                                   "as.txt", "noextension", "as.mp4.kx"};
    const std::vector<std::vector<uint8_t>> expected = frameBytes(recording());
    for (const Written &w : written) {
        SCOPED_TRACE(w.name);
        const std::string original = dir.file(w.name);
        // Every frame has to be answered with 0. Otherwise the comparison with the full stream
        // further down could fail for a reason that has nothing to do with names.
        ASSERT_EQ(writeRecord(original, recording()), std::vector<int>(recording().size(), 0));
        const std::vector<uint8_t> bytes = readFile(original);
        for (const char *name : renamed) {
            SCOPED_TRACE(name);
            const std::string path = dir.file(name);
            writeFile(path, bytes);
            RecordFormat format = RecordFormat::Private;
            ASSERT_EQ(kxplay::RecordFormatOfFile(path.c_str(), format), 0);
            EXPECT_STREQ(nameOf(format), nameOf(w.format));
            // Starts at a failure value, so the 0 expected below has to come from OpenRecordFile.
            int rc = -1;
            std::unique_ptr<kxplay::CBaseRecordFile> file =
                kxplay::OpenRecordFile(path.c_str(), nullptr, false, rc);
            ASSERT_EQ(rc, 0) << kxplay::RecordResultText(rc);
            ASSERT_TRUE(file);
            const std::vector<std::vector<uint8_t>> frames = readAllFrames(*file);
            // An assert, because the loop below indexes both lists by the same number.
            ASSERT_EQ(frames.size(), expected.size());
            for (size_t i = 0; i < frames.size(); ++i)
                ASSERT_TRUE(sameFrame(frames[i], expected[i])) << "frame " << i;
            uint64_t begin = 0, end = 0;
            file->GetTimeRange(begin, end);
            EXPECT_EQ(begin, recording().front().time());
        }
    }
}

// What is no record file is refused with a code that says why, and nothing is left open or made.
TEST(RecordFormatByHead, FilesOfNoFormatAreRefused)
{
    TempDir dir;
    // The folder and the pipe are made up front; their rows have make set to false, so writeFile
    // never touches them.
    ASSERT_EQ(mkdir(dir.file("folder.mp4").c_str(), 0700), 0);
    ASSERT_EQ(mkfifo(dir.file("pipe.kx").c_str(), 0600), 0); // nobody writes: reading it would wait forever
    // Takes an explicit length because the heads contain zero bytes, at which a plain C string
    // would end.
    auto bytesOf = [](const char *text, size_t length) {
        return std::vector<uint8_t>(reinterpret_cast<const uint8_t *>(text),
                                    reinterpret_cast<const uint8_t *>(text) + length);
    };
    // make says whether the row writes its file first. Rows run in order and share the folder:
    // "zeros.kx/rec.kx" needs the plain file zeros.kx from an earlier row, so it must stay behind
    // that one.
    struct Case
    {
        const char *why;
        const char *name;
        bool make;
        std::vector<uint8_t> bytes;
        int result;
    } const cases[] = {
        {"zeros named as MP4", "zeros.mp4", true, std::vector<uint8_t>(64 * 1024, 0),
         kxplay::kRecordUnknownFormat},
        {"zeros named as private", "zeros.kx", true, std::vector<uint8_t>(4096, 0),
         kxplay::kRecordUnknownFormat},
        {"empty", "empty.avi", true, {}, kxplay::kRecordUnknownFormat},
        {"7 bytes of the private head", "short.kx", true, bytesOf("ALKXFil", 7),
         kxplay::kRecordUnknownFormat},
        {"7 bytes of an MP4 head", "short.mp4", true,
         bytesOf("\0\0\0\x20"
                 "fty",
                 7),
         kxplay::kRecordUnknownFormat},
        {"11 bytes of an AVI head", "short.avi", true, bytesOf("RIFF\0\0\0\0AVI", 11),
         kxplay::kRecordUnknownFormat},
        {"RIFF of another kind", "wave.avi", true, bytesOf("RIFF\x24\0\0\0WAVEfmt ", 16),
         kxplay::kRecordUnknownFormat},
        {"type box smaller than its header", "tiny.mp4", true,
         bytesOf("\0\0\0\x04"
                 "ftypisom",
                 12),
         kxplay::kRecordUnknownFormat},
        {"text", "notes.kx", true, bytesOf("these are no frames at all", 26), kxplay::kRecordUnknownFormat},
        {"missing", "missing.mp4", false, {}, kxplay::kRecordNotFound},
        {"under a missing folder", "nofolder/rec.kx", false, {}, kxplay::kRecordNotFound},
        {"a folder", "folder.mp4", false, {}, kxplay::kRecordNotAFile},
        {"a named pipe", "pipe.kx", false, {}, kxplay::kRecordNotAFile},
        {"a file used as a folder", "zeros.kx/rec.kx", false, {}, kxplay::kRecordNotFound},
    };
    // The format check and the full open are both run on each path and must give the same code, so
    // a caller may use either to learn why a file was refused.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.why);
        const std::string path = dir.file(c.name);
        if (c.make)
            writeFile(path, c.bytes);
        RecordFormat format = RecordFormat::Private;
        EXPECT_EQ(kxplay::RecordFormatOfFile(path.c_str(), format), c.result);
        int rc = 0;
        EXPECT_FALSE(kxplay::OpenRecordFile(path.c_str(), nullptr, false, rc));
        EXPECT_EQ(rc, c.result);
        EXPECT_STRNE(kxplay::RecordResultText(rc), kxplay::RecordResultText(kxplay::kRecordFailed))
            << "the reason is told apart from a damaged file";
        // Rows without a file of their own have nothing to read back, and for the pipe even the
        // attempt would block.
        if (c.make) {
            EXPECT_EQ(readFile(path), c.bytes) << "the file is left as it was";
        }
    }
    // A null path is answered like a missing file instead of being passed on to the system.
    int rc = 0;
    EXPECT_FALSE(kxplay::OpenRecordFile(nullptr, nullptr, false, rc));
    EXPECT_EQ(rc, kxplay::kRecordNotFound);
}

// The heads each format begins with, as bytes: the shortest that still count, and near misses.
TEST(RecordFormatByHead, HeadsDecideTheFormat)
{
    // Several literals in the table are split in two because a hex escape swallows every hex digit
    // behind it: "\x18ftyp" would take the f into the number. Adjacent literals are joined only
    // after the escapes have been read.
    auto head = [](const char *text, size_t length) {
        std::vector<uint8_t> bytes(reinterpret_cast<const uint8_t *>(text),
                                   reinterpret_cast<const uint8_t *>(text) + length);
        return bytes;
    };
    constexpr int kOk = 0, kNone = kxplay::kRecordUnknownFormat;
    // Box sizes in MP4 are big-endian and come before the type, so the type sits at offset 4. A
    // size of 0 means "to the end of the file" and 1 announces a 64-bit size; the table accepts
    // both for mdat but refuses a moov of size 0. For AVI the four size bytes do not matter, as
    // 0x10 and 0xffffffff both pass.
    struct Case
    {
        const char *why;
        std::vector<uint8_t> bytes;
        int result;
        RecordFormat format;
    } const cases[] = {
        {"private head", head("ALKXFile", 8), kOk, RecordFormat::Private},
        {"customer private head", head("DURNFile", 8), kOk, RecordFormat::Private},
        {"raw frame stream", head("KXFmI\x02\0\0", 8), kOk, RecordFormat::Private},
        {"private head in lower case", head("alkxfile", 8), kNone, RecordFormat::Private},
        {"MP4 type box",
         head("\0\0\0\x18"
              "ftypisom",
              12),
         kOk, RecordFormat::Mp4},
        {"MP4 opening with its data to the end", head("\0\0\0\0mdat", 8), kOk, RecordFormat::Mp4},
        {"MP4 opening with a 64-bit data box", head("\0\0\0\x01mdat", 8), kOk, RecordFormat::Mp4},
        {"MP4 opening with its movie box", head("\0\0\x01\0moov", 8), kOk, RecordFormat::Mp4},
        {"MP4 opening with free space",
         head("\0\0\0\x08"
              "free",
              8),
         kOk, RecordFormat::Mp4},
        {"movie box of size 0", head("\0\0\0\0moov", 8), kNone, RecordFormat::Mp4},
        {"type box at the wrong offset", head("ftypisom\0\0\0\0", 12), kNone, RecordFormat::Mp4},
        {"AVI",
         head("RIFF\x10\0\0\0"
              "AVI ",
              12),
         kOk, RecordFormat::Avi},
        {"AVI with a large size",
         head("RIFF\xff\xff\xff\xff"
              "AVI ",
              12),
         kOk, RecordFormat::Avi},
        {"RIFF without AVI",
         head("RIFF\x10\0\0\0"
              "AVIX",
              12),
         kNone, RecordFormat::Avi},
        {"three bytes of a frame tag", head("KXF", 3), kNone, RecordFormat::Private},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.why);
        // Starts from a format other than the expected one: Private for the AVI rows, AVI for the
        // others. A call that answers 0 without setting the format is caught that way.
        RecordFormat format = c.format == RecordFormat::Avi ? RecordFormat::Private : RecordFormat::Avi;
        ASSERT_EQ(kxplay::RecordFormatOfHead(c.bytes.data(), c.bytes.size(), format), c.result);
        // On refusal the format is not looked at; in those rows the column merely picks the
        // starting value.
        if (c.result == kOk) {
            EXPECT_STREQ(nameOf(format), nameOf(c.format));
        }
    }
    // Left without a value on purpose: the null head must be refused despite its stated length of
    // 12, and the format is not read afterwards.
    RecordFormat format;
    EXPECT_EQ(kxplay::RecordFormatOfHead(nullptr, 12, format), kNone);
}

// Writers still go by the name: the name says what the file holds.
TEST(RecordFormatByHead, WritersFollowTheName)
{
    TempDir dir;
    // A short piece from the start is enough, since only the choice of format is tested here. It
    // begins with the recording's first frame, so writers that wait for a key frame drop nothing.
    const std::vector<Frame> frames(recording().begin(), recording().begin() + 30);
    struct Case
    {
        const char *name;
        RecordFormat format;
    } const cases[] = {
        {"w.kx", RecordFormat::Private},
        {"w.mp4", RecordFormat::Mp4},
        {"w.avi", RecordFormat::Avi},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir.file(c.name);
        // Goes by the extension to choose the writer; the check below then reads the format back
        // from the content, so the two ways of choosing are held against each other.
        ASSERT_EQ(writeRecord(path, frames), std::vector<int>(frames.size(), 0));
        RecordFormat format = RecordFormat::Private;
        ASSERT_EQ(kxplay::RecordFormatOfFile(path.c_str(), format), 0);
        EXPECT_STREQ(nameOf(format), nameOf(c.format));
    }
}
