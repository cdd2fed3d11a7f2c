/*
 * These tests run the kxplay-tool program as a separate process and judge it by its exit code, its
 * printed text and the files it leaves. Test recordings are built in a temporary folder from
 * generated frames, passed to the tool's dump, convert and record commands, and read back for
 * comparison with the frames that went in. The first test uses runProgram, while the later ones
 * use runTool, which adds a time-out and can confine the disk space. Where a test needs damage, it
 * is made by editing the bytes of a good file at offsets worked out from that file's own index. A
 * test is skipped when the tool has not been built.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <sched.h>
#include <sstream>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "Mp4Boxes.h"
#include "RecordHelpers.h"

using namespace kxtest;

namespace {

// Gives an empty string both when the build defines no KXPLAY_TOOL and when nothing exists at that
// path, so one empty() check in each test covers both.
std::string toolPath()
{
#ifdef KXPLAY_TOOL
    struct stat st;
    if (stat(KXPLAY_TOOL, &st) == 0)
        return KXPLAY_TOOL;
#endif
    return {};
}

} // namespace

// Takes mixed video and audio from the private format to MP4 and back, then checks the dump of the
// MP4 row by row against the frames that were written.
TEST(KxplayTool, ConvertsBetweenFormatsAndDumpsTheFrames)
{
    const std::string tool = toolPath();
    if (tool.empty())
        GTEST_SKIP() << "kxplay-tool is not built";
    StreamSpec spec;
    const std::vector<Frame> frames = interleave(
        cutVideo(elementaryStream(spec), spec.codec, 2, spec.width, spec.height), cutAlaw(alawStream(2)));
    TempDir dir;
    const std::string first = dir.file("a.kx"), mp4 = dir.file("b.mp4"), back = dir.file("c.kx");
    writeRecord(first, frames);
    std::string out;
    ASSERT_EQ(runProgram({tool, "convert", first, mp4}, &out), 0);
    // The whole captured text is compared, so any additional message in it would fail here.
    EXPECT_EQ(out, std::to_string(frames.size()) + " frames copied\n");
    ASSERT_EQ(runProgram({tool, "convert", mp4, back}), 0);
    auto file = openRecord(back);
    ASSERT_TRUE(file);
    EXPECT_EQ(readAllFrames(*file), frameBytes(frames));
    EXPECT_EQ(probeStream(mp4, "v:0", "codec_name"), "h264");

    out.clear();
    ASSERT_EQ(runProgram({tool, "dump", mp4}, &out), 0);
    std::istringstream lines(out);
    std::string line;
    std::vector<std::string> rows;
    while (std::getline(lines, line))
        rows.push_back(line);
    // The three rows beyond the frames are two above them (the time range is the first) and the
    // totals at the end. With 100 frames the frame rows are rows[2] to rows[101], and the totals
    // are rows[102].
    ASSERT_EQ(rows.size(), frames.size() + 3) << out;
    // rfind with position 0 can match only at the start of the string, which makes it a prefix
    // test.
    EXPECT_EQ(rows.front().rfind("time range 2023-11-14 22:13:20.000000", 0), 0u) << rows.front();
    // Each row: frame number, type, codec, frame number, time, UTC date and time, size.
    for (size_t i = 0; i < frames.size(); ++i) {
        std::istringstream cells(rows[i + 2]);
        size_t index = 0;
        std::string type, date, clock;
        unsigned codec = 0, number = 0, size = 0;
        uint64_t time = 0;
        // Extraction stops at blanks, so the UTC date and the clock time need a variable each. If
        // a column is missing, the later fields fail to parse and the size check shows it.
        cells >> index >> type >> codec >> number >> time >> date >> clock >> size;
        const __KX_FRAME_S__ head = frames[i].head();
        EXPECT_EQ(index, i);
        EXPECT_EQ(type, std::string(1, frames[i].type()));
        EXPECT_EQ(time, head.Time);
        EXPECT_EQ(size, head.FrameSize);
    }
    EXPECT_EQ(rows.back().rfind(std::to_string(frames.size()) + " frames", 0), 0u);

    // Exit code 1 stands for a command that could not be carried out, here a missing input and a
    // missing target folder. Exit code 2 stands for a wrong command line, here convert without a
    // target.
    EXPECT_EQ(runProgram({tool, "dump", dir.file("nodot")}), 1);
    EXPECT_EQ(runProgram({tool, "convert", first, dir.file("missing/x.mp4")}), 1);
    EXPECT_EQ(runProgram({tool, "convert", first}), 2);
}

namespace {

// What the child process does to itself between fork and exec in runTool. Both limits hold for the
// tool only, so the test process can still write its own files.
enum class Confinement
{
    None,
    FileSizeLimit, // RLIMIT_FSIZE of kLimitBytes: writes past it fail with EFBIG
    SmallTmpfs     // the target folder is a tmpfs of kLimitBytes in a mount namespace of the run's own
};
// Shared by both confinements. The recordings written under it have to need more than these 16384
// bytes, or the tool would succeed and the test would fail.
constexpr size_t kLimitBytes = 16 * 1024;
// Must differ from every exit code the tool itself gives and from the 127 of a failed exec, or a
// real result would be taken for a missing namespace.
constexpr int kNoNamespace = 97; // exit code of a child that could not make its namespace
constexpr unsigned kRunTimeoutSeconds = 120;

// The defaults also stand for a run that never started: when pipe or fork fails, exit stays -1 and
// output stays empty.
struct ToolRun
{
    int exit = -1; // -1: killed by a signal (the time-out among them)
    std::string output; // stdout and stderr
};

// Opens without O_CREAT, so only an existing file is written. The text goes out in one write call
// because the kernel accepts an ID map only as a single write, and a short write counts as
// failure.
bool writeText(const char *path, const char *text)
{
    const int fd = open(path, O_WRONLY);
    if (fd < 0)
        return false;
    const ssize_t n = write(fd, text, strlen(text));
    close(fd);
    return n == ssize_t(strlen(text));
}

// Runs the tool with its output captured; a run that goes on past the time-out is killed (SIGALRM
// survives exec), so a reader going round in circles fails the test instead of hanging it.
ToolRun runTool(const std::vector<std::string> &argv, Confinement confinement = Confinement::None,
            const std::string &tmpfsDir = {})
{
    // The pointers refer to the strings in argv, which outlive the exec. execv needs the closing
    // null pointer to find the end of the list.
    std::vector<char *> args;
    for (const std::string &a : argv)
        args.push_back(const_cast<char *>(a.c_str()));
    args.push_back(nullptr);
    char uidMap[64], gidMap[64], options[32];
    // The IDs must be read before the child enters its user namespace, since there getuid() gives
    // the overflow ID until a map is written. For user 1000 the text is "0 1000 1": ID 0 inside is
    // 1000 outside, for a range of one.
    std::snprintf(uidMap, sizeof uidMap, "0 %u 1", unsigned(getuid()));
    std::snprintf(gidMap, sizeof gidMap, "0 %u 1", unsigned(getgid()));
    std::snprintf(options, sizeof options, "size=%zu", kLimitBytes);
    int fds[2];
    if (pipe(fds) != 0)
        return {};
    // If fork fails, child is -1: the parent skips the child's branch, reads end of file at once
    // because no writer is left, and returns exit -1.
    const pid_t child = fork();
    if (child == 0) {
        // Both streams go into the same pipe, so callers can look for a message without knowing
        // which stream carried it.
        dup2(fds[1], STDOUT_FILENO);
        dup2(fds[1], STDERR_FILENO);
        close(fds[0]);
        close(fds[1]);
        if (confinement == Confinement::FileSizeLimit) {
            // By default SIGXFSZ would kill the tool at the limit. An ignored signal stays ignored
            // across exec, so the tool's write fails with EFBIG instead and it can report the
            // error. The limit counts for regular files, not for the output pipe.
            signal(SIGXFSZ, SIG_IGN);
            const rlimit limit = {kLimitBytes, kLimitBytes};
            setrlimit(RLIMIT_FSIZE, &limit);
        } else if (confinement == Confinement::SmallTmpfs) {
            // The order matters. The new user namespace gives the rights to mount, setgroups must
            // be denied before an unprivileged process may write gid_map, and the mounts are made
            // private before the tmpfs is added so that it does not spread to the parent
            // namespace. The first step that fails ends the child with kNoNamespace.
            if (unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0 || !writeText("/proc/self/setgroups", "deny") ||
                !writeText("/proc/self/uid_map", uidMap) || !writeText("/proc/self/gid_map", gidMap) ||
                mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
                mount("tmpfs", tmpfsDir.c_str(), "tmpfs", 0, options) != 0)
                _exit(kNoNamespace);
        }
        alarm(kRunTimeoutSeconds);
        execv(args[0], args.data());
        // Reached only if execv fails. _exit leaves out the exit handlers and the stdio buffers
        // copied from the test process, which would otherwise be run and flushed twice.
        _exit(127);
    }
    // The parent has to close its own write end, or read would never see the end of file after the
    // child is gone.
    close(fds[1]);
    ToolRun run;
    char chunk[65536];
    ssize_t n;
    // The pipe is emptied before waitpid. The other way round, a tool that fills the pipe would
    // block on its write while the parent waits for it to exit.
    while ((n = read(fds[0], chunk, sizeof chunk)) > 0)
        run.output.append(chunk, size_t(n));
    close(fds[0]);
    int status = 0;
    // A run ended by a signal, such as the alarm, is not WIFEXITED and so keeps exit at -1, which
    // no test accepts as the expected 0 or 1.
    if (child > 0 && waitpid(child, &status, 0) == child && WIFEXITED(status))
        run.exit = WEXITSTATUS(status);
    return run;
}

// Video only, with a short GOP so that the recording holds several key frames. The damage test
// needs at least two in the index.
std::vector<Frame> videoFrames()
{
    StreamSpec spec;
    spec.gop = 10;
    return cutVideo(elementaryStream(spec), spec.codec, 2, spec.width, spec.height);
}

// Offsets of the frames in a private file as the writer lays them down.
std::vector<size_t> frameOffsets(const std::vector<Frame> &frames)
{
    std::vector<size_t> offsets;
    // The first frame begins at byte 56, and each later one follows the padded length of the one
    // before. Padded lengths of 96 and 200 give the offsets 56, 152 and 352.
    size_t at = 56;
    for (const Frame &frame : frames) {
        offsets.push_back(at);
        at += size_t(kxplay::PaddedFrameLength(uint64_t(frame.size())));
    }
    return offsets;
}

// Overwrites four bytes in place, lowest byte first: 0x00F00000 becomes 00 00 F0 00. The caller
// must make sure that at + 4 lies within the vector, as nothing is checked here.
void setLe32(std::vector<uint8_t> &b, size_t at, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        b[at + size_t(i)] = uint8_t(v >> (8 * i));
}

void setLe64(std::vector<uint8_t> &b, size_t at, uint64_t v)
{
    for (int i = 0; i < 8; ++i)
        b[at + size_t(i)] = uint8_t(v >> (8 * i));
}

// Starts at the highest byte and shifts down to the lowest. It reads eight bytes even where a
// caller wants only the low 32 bits, so all eight must exist.
uint64_t le64(const std::vector<uint8_t> &b, size_t at)
{
    uint64_t v = 0;
    for (int i = 7; i >= 0; --i)
        v = v << 8 | b[at + size_t(i)];
    return v;
}

} // namespace

// Damaged files end within the time-out, give back every whole frame and say what was lost.
TEST(KxplayTool, DamagedFilesAreReadUpToWhatIsWholeAndTheLossIsReported)
{
    const std::string tool = toolPath();
    if (tool.empty())
        GTEST_SKIP() << "kxplay-tool is not built";
    const std::vector<Frame> frames = videoFrames();
    const size_t n = frames.size();
    // The cases below name frames 5 and 7 directly and need a second key frame, so a short stream
    // must stop the test here.
    ASSERT_GE(n, 20u);
    TempDir dir;
    const std::string mp4 = dir.file("good.mp4"), kx = dir.file("good.kx"), avi = dir.file("good.avi");
    writeRecord(mp4, frames);
    writeRecord(kx, frames);
    writeRecord(avi, frames);
    const std::vector<uint8_t> goodMp4 = readFile(mp4), goodKx = readFile(kx), goodAvi = readFile(avi);
    // The AVI's idx1 (16 bytes a frame) lies before the time-stamp table (8 bytes a frame).
    const size_t aviIndex = goodAvi.size() - 8 - n * 8 - n * 16;
    // Confirms the offset worked out from the file's end: the tag and length of idx1 take the 8
    // bytes before its first entry.
    ASSERT_EQ(std::string(goodAvi.begin() + long(aviIndex) - 8, goodAvi.begin() + long(aviIndex) - 4),
              "idx1");
    // Gives the file position of frame k's chunk. The offset is at byte 8 of a 16-byte index entry
    // and the chunk size follows it, so the mask drops the size from the eight bytes read. It
    // looks at the undamaged file, so a mutation does not shift its results.
    auto aviChunk = [&](size_t k) { return size_t(le64(goodAvi, aviIndex + 16 * k + 8) & 0xFFFFFFFF); };
    // A well-formed chunk of 12 bytes: the tag, a little-endian length of 3, three data bytes, and
    // one byte of padding to an even length.
    const std::vector<uint8_t> unknownChunk = {'x', 'y', 'z', 'w', 3, 0, 0, 0, 7, 7, 7, 0};
    // The sizes in stsz start 12 bytes into the payload, after the version and flags, the common
    // size and the count, with 4 bytes a sample. The cases reach the last sample at 12 + 4 * (n -
    // 1).
    const BoxRef stsz = findBoxes(goodMp4, {"moov", "trak", "mdia", "minf", "stbl", "stsz"}).at(0);
    const std::vector<size_t> offsets = frameOffsets(frames);
    // The file head holds the position of the index at byte 16. The case of an unfinished file
    // sets this field to 0.
    const size_t tail = size_t(le64(goodKx, 16));
    // Behind 16 bytes at the start of the index come entries of 16 bytes, each with its frame
    // offset at byte 8. Entry 1 therefore has its offset 40 bytes after tail.
    const size_t secondKey = size_t(le64(goodKx, tail + 16 + 16 + 8)); // offset in index entry 1
    // Turns the byte offset back into a frame number. An offset that is no frame start gives n,
    // which the next line rejects.
    const size_t lost = size_t(std::find(offsets.begin(), offsets.end(), secondKey) - offsets.begin());
    ASSERT_LT(lost, n);

    using Mutation = std::function<void(std::vector<uint8_t> &)>;
    // Loss and report are separate: the inserted AVI chunk is reported though no frame is lost,
    // and a bad index entry in the private format is neither reported nor costs a frame. The
    // expected exit code follows from said, the expected frame count from skippedFrame.
    struct Case
    {
        const char *why;
        const char *extension;
        Mutation mutate;
        size_t skippedFrame; // the frame that is lost; n for none
        const char *said;    // in the output of convert when something was lost; nullptr when all is well
    } const cases[] = {
        {"mp4: last sample of size 0", "mp4",
         [&](auto &b) { setBe32(b, stsz.payload() + 12 + 4 * (n - 1), 0); }, n - 1, "damaged data"},
        {"mp4: sample running past the end", "mp4",
         [&](auto &b) { setBe32(b, stsz.payload() + 12 + 4 * (n - 1), 0x00F00000); }, n - 1, "damaged data"},
        {"private: indexed key frame with a damaged head", "kx", [&](auto &b) { b[secondKey] = 'X'; }, lost,
         "damaged data"},
        {"avi: one chunk's tag changed", "avi",
         [&](auto &b) { std::memcpy(b.data() + aviChunk(7), "0?dc", 4); }, 7, "damaged data"},
        {"avi: an unknown chunk inserted, RIFF and movi lengths grown with it", "avi",
         [&](auto &b) {
             // Every chunk from frame 5 on moves 12 bytes back while the index keeps the old
             // offsets. All frames are still in the file, so none may be missing from the copy.
             b.insert(b.begin() + long(aviChunk(5)), unknownChunk.begin(), unknownChunk.end());
             for (size_t at : {size_t(4), size_t(2040)}) // the index is found, its offsets are stale
                 setLe32(b, at, uint32_t(le64(b, at)) + uint32_t(unknownChunk.size()));
         },
         n, "damaged data"},
        {"private: index entry pointing at garbage", "kx",
         [&](auto &b) { setLe64(b, tail + 16 + 16 + 8, secondKey + 48); }, n, nullptr},
        {"private: unfinished file cut inside its last frame", "kx",
         [&](auto &b) {
             // Leaves 60 bytes of the last frame and drops all that follows. The two writes after
             // it change the state word and clear the index position, so that the head shows an
             // unfinished file.
             b.resize(offsets[n - 1] + 60);
             std::memcpy(b.data() + 12, "Data", 4);
             setLe64(b, 16, 0);
         },
         n - 1, "file ends inside a frame"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.why);
        const std::string extension = c.extension;
        // Each case works on a fresh copy of the good bytes, so the damage does not add up from
        // case to case.
        std::vector<uint8_t> bytes = extension == "mp4" ? goodMp4 : extension == "kx" ? goodKx : goodAvi;
        c.mutate(bytes);
        const std::string damaged = dir.file(std::string("damaged.") + c.extension);
        writeFile(damaged, bytes);
        // The copy is always in another format than the damaged input: MP4 goes to the private
        // format, the others go to MP4.
        const std::string copy = dir.file(std::string("copy.") + (std::string(c.extension) == "mp4" ? "kx" : "mp4"));
        // Without this, a convert that writes nothing could pass on the copy left by the case
        // before.
        std::remove(copy.c_str());
        const bool loss = c.skippedFrame < n;

        const ToolRun convert = runTool({tool, "convert", damaged, copy});
        EXPECT_EQ(convert.exit, c.said ? 1 : 0) << convert.output;
        EXPECT_NE(convert.output.find(std::to_string(n - (loss ? 1 : 0)) + " frames copied"), std::string::npos)
            << convert.output;
        if (c.said) {
            EXPECT_NE(convert.output.find(c.said), std::string::npos) << convert.output;
            EXPECT_NE(convert.output.find(", 1 damaged part skipped"), std::string::npos) << convert.output;
        }
        std::vector<std::vector<uint8_t>> expected = frameBytes(frames);
        if (loss)
            expected.erase(expected.begin() + long(c.skippedFrame));
        auto copied = openRecord(copy);
        ASSERT_TRUE(copied) << convert.output;
        const auto read = readAllFrames(*copied);
        EXPECT_EQ(read.size(), expected.size());
        // Compared as a bool so that a failure prints one sentence and not the bytes of every
        // frame. The sizes are compared separately above to show how many frames differ.
        EXPECT_TRUE(read == expected) << "the copy holds other frames than the whole ones of the input";

        const ToolRun dump = runTool({tool, "dump", damaged});
        EXPECT_EQ(dump.exit, c.said ? 1 : 0) << dump.output;
        if (c.said) {
            EXPECT_NE(dump.output.find("is damaged: 1 damaged part skipped"), std::string::npos)
                << dump.output;
        }
        // The leading line break ties the number to the start of a line, so that 49 is not found
        // inside "149 frames, ".
        EXPECT_NE(dump.output.find("\n" + std::to_string(n - (loss ? 1 : 0)) + " frames, "), std::string::npos)
            << dump.output;
    }
}

// The tool reads a file in the format its head shows, whatever its name; what is no record file is refused
// with the reason.
TEST(KxplayTool, ReadsFilesByTheirHead)
{
    const std::string tool = toolPath();
    if (tool.empty())
        GTEST_SKIP() << "kxplay-tool is not built";
    const std::vector<Frame> frames = videoFrames();
    TempDir dir;
    const std::string written = dir.file("rec.kx"), renamed = dir.file("private-as.mp4");
    writeRecord(written, frames);
    // The content stays in the private format while the name now says MP4, so a reader that trusts
    // the extension would fail on it.
    ASSERT_EQ(std::rename(written.c_str(), renamed.c_str()), 0);
    const ToolRun dump = runTool({tool, "dump", renamed});
    EXPECT_EQ(dump.exit, 0) << dump.output;
    EXPECT_NE(dump.output.find("\n" + std::to_string(frames.size()) + " frames, "), std::string::npos)
        << dump.output;
    const std::string copy = dir.file("copy.avi");
    const ToolRun convert = runTool({tool, "convert", renamed, copy});
    EXPECT_EQ(convert.exit, 0) << convert.output;
    auto copied = openRecord(copy);
    ASSERT_TRUE(copied) << convert.output;
    EXPECT_EQ(readAllFrames(*copied), frameBytes(frames));

    const std::string zeros = dir.file("zeros.mp4");
    writeFile(zeros, std::vector<uint8_t>(4096, 0));
    const ToolRun refused = runTool({tool, "dump", zeros});
    EXPECT_NE(refused.exit, 0);
    EXPECT_NE(refused.output.find(kxplay::RecordResultText(kxplay::kRecordUnknownFormat)), std::string::npos)
        << refused.output;

    // A named pipe with no writer is refused at once, not waited on.
    const std::string pipe = dir.file("pipe.mp4");
    // A plain open for reading blocks on a pipe until a writer comes. The tool would then be
    // killed by the alarm with no message, and the check of the text below would fail.
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    const ToolRun fromPipe = runTool({tool, "dump", pipe});
    EXPECT_NE(fromPipe.exit, 0);
    EXPECT_NE(fromPipe.output.find(kxplay::RecordResultText(kxplay::kRecordNotAFile)), std::string::npos)
        << fromPipe.output;
}

// A frame larger than what readers usually take (2 MiB) goes through dump and convert whole, in every format.
TEST(KxplayTool, FramesLargerThanTheUsualBufferAreCopiedWhole)
{
    const std::string tool = toolPath();
    if (tool.empty())
        GTEST_SKIP() << "kxplay-tool is not built";
    // One NAL unit a frame (MP4 keeps Annex B units only); frames 1 and 3 are large.
    const size_t large = 3 * 1024 * 1024 + 17;
    std::vector<Frame> frames;
    const std::string types = "IPPIP";
    for (size_t k = 0; k < types.size(); ++k) {
        // Odd frames are large: frame 1 has 3145746 bytes and frame 3 has 3145748, while the
        // others have 30, 32 and 34. The fill bytes 0x40 to 0x44 are never zero, so no second
        // start code can appear inside a frame.
        std::vector<uint8_t> payload(k % 2 ? large + k : 30 + k, uint8_t(0x40 + k));
        // A four-byte Annex B start code and the H.264 NAL header: 0x65 for an IDR slice, 0x41 for
        // another reference slice.
        const uint8_t start[] = {0, 0, 0, 1, uint8_t(types[k] == 'I' ? 0x65 : 0x41)};
        std::copy(start, start + 5, payload.begin());
        frames.push_back(makeFrame(types[k], 2, uint32_t(k), kStreamStartUs + k * kFrameIntervalUs, payload));
    }
    TempDir dir;
    const std::string first = dir.file("a.kx");
    writeRecord(first, frames);
    // Uses EXPECT because gtest's ASSERT macros need a function that returns void, and this one
    // returns the text.
    auto rows = [&](const std::string &path) {
        const ToolRun dump = runTool({tool, "dump", path});
        EXPECT_EQ(dump.exit, 0) << dump.output;
        return dump.output;
    };
    const std::string expected = rows(first);
    // large + 3 is the size of frame 3, so the dump must show the full length and not one cut to a
    // buffer.
    EXPECT_NE(expected.find(std::to_string(large + 3)), std::string::npos) << expected;
    std::string previous = first;
    // Each round reads what the round before wrote, so a frame cut short in any format is still
    // short at the end of the chain.
    for (const char *extension : {"avi", "mp4", "kx"}) {
        SCOPED_TRACE(extension);
        const std::string next = dir.file(std::string("b.") + extension);
        const ToolRun convert = runTool({tool, "convert", previous, next});
        EXPECT_EQ(convert.exit, 0) << convert.output;
        EXPECT_NE(convert.output.find(std::to_string(frames.size()) + " frames copied\n"), std::string::npos)
            << convert.output;
        previous = next;
    }
    EXPECT_EQ(rows(previous), expected) << "kx -> avi -> mp4 -> kx gives the same frames";
    EXPECT_EQ(readFile(previous), readFile(first));
}

// What convert writes is the user's only (0600) in every format, whatever the umask and the mode of an old
// file of the same name.
TEST(KxplayTool, ConvertedRecordingsAreTheUsersOnly)
{
    const std::string tool = toolPath();
    if (tool.empty())
        GTEST_SKIP() << "kxplay-tool is not built";
    TempDir dir;
    const std::string input = dir.file("in.kx");
    writeRecord(input, videoFrames());
    // umask(0) returns the old mask, which the destructor sets again even when an ASSERT leaves
    // the test early. The tool inherits the empty mask, so the mode 0600 can come only from the
    // tool itself.
    struct RestoreUmask // however the test ends
    {
        mode_t mask;
        ~RestoreUmask() { umask(mask); }
    } const restore{umask(0)};
    for (const char *extension : {"kx", "mp4", "avi"}) {
        for (bool old : {false, true}) {
            SCOPED_TRACE(std::string(extension) + (old ? ", over an old file" : ""));
            const std::string target = dir.file(std::string("out.") + extension);
            std::remove(target.c_str());
            if (old) {
                writeFile(target, {1, 2, 3});
                // The old file is opened to all on purpose: writing into an existing file keeps
                // its mode unless the tool changes it.
                ASSERT_EQ(chmod(target.c_str(), 0666), 0);
            }
            const ToolRun run = runTool({tool, "convert", input, target});
            EXPECT_EQ(run.exit, 0) << run.output;
            struct stat st;
            ASSERT_EQ(stat(target.c_str(), &st), 0);
            // The mask removes the file type and keeps the permission, set-ID and sticky bits, so
            // none of these may be set beyond 0600.
            EXPECT_EQ(st.st_mode & 07777, 0600u);
        }
    }
}

// Converting a file onto itself would empty it before a frame is read.
TEST(KxplayTool, ConvertRefusesToWriteOverItsInput)
{
    const std::string tool = toolPath();
    if (tool.empty())
        GTEST_SKIP() << "kxplay-tool is not built";
    TempDir dir;
    const std::string input = dir.file("a.kx");
    writeRecord(input, videoFrames());
    const std::vector<uint8_t> before = readFile(input);
    const std::string symlinked = dir.file("link.kx"), hardLinked = dir.file("hard.kx");
    ASSERT_EQ(symlink(input.c_str(), symlinked.c_str()), 0);
    ASSERT_EQ(link(input.c_str(), hardLinked.c_str()), 0);
    // Four names for one file. Comparing the path texts would catch only the first, and resolving
    // the paths would still miss the hard link.
    for (const std::string &target : {input, symlinked, hardLinked, dir.path() + "/./a.kx"}) {
        SCOPED_TRACE(target);
        const ToolRun run = runTool({tool, "convert", input, target});
        EXPECT_EQ(run.exit, 1);
        EXPECT_NE(run.output.find("are the same file"), std::string::npos) << run.output;
        // An exit code of 1 is not enough: the refusal has to come before the target is opened for
        // writing, since that could already empty the input.
        EXPECT_TRUE(readFile(input) == before) << "the input was changed";
    }
}

// A target that cannot be finished (a full disk, a file size limit) is a failure, said in words.
TEST(KxplayTool, ConvertAndRecordReportAFullDisk)
{
    const std::string tool = toolPath();
    if (tool.empty())
        GTEST_SKIP() << "kxplay-tool is not built";
    TempDir dir;
    // The input lies outside the folder "full", so the tmpfs mounted there neither hides it nor
    // loses space to it.
    const std::string input = dir.file("in.kx");
    const std::vector<Frame> frames = videoFrames();
    writeRecord(input, frames);
    StreamSpec spec;
    spec.gop = 10;
    const std::string stream = elementaryStream(spec);
    const std::string full = dir.file("full");
    ASSERT_EQ(mkdir(full.c_str(), 0700), 0);
    bool namespaceMade = false;
    for (Confinement confinement : {Confinement::SmallTmpfs, Confinement::FileSizeLimit}) {
        for (const char *name : {"out.mp4", "out.kx"}) {
            const std::string target = full + "/" + name;
            for (const bool record : {false, true}) {
                SCOPED_TRACE(std::string(confinement == Confinement::SmallTmpfs ? "tmpfs " : "size limit ") + name +
                             (record ? " record" : " convert"));
                const std::vector<std::string> argv =
                    record ? std::vector<std::string>{tool, "record", "--codec", "h264", stream, target}
                           : std::vector<std::string>{tool, "convert", input, target};
                const ToolRun run = runTool(argv, confinement, full);
                // A system may forbid unprivileged namespaces. Such a run says nothing about the
                // tool, so it is passed over, and the size limit still covers the failure.
                if (run.exit == kNoNamespace) {
                    std::printf("no mount namespace here: the full disk is tested by the file size limit only\n");
                    continue;
                }
                namespaceMade |= confinement == Confinement::SmallTmpfs;
                EXPECT_EQ(run.exit, 1) << run.output;
                // The wording depends on the step at which the space runs out, so any of these
                // texts will do.
                EXPECT_TRUE(run.output.find("disk full") != std::string::npos ||
                            run.output.find("is the disk full") != std::string::npos ||
                            run.output.find("writing frame") != std::string::npos)
                    << run.output;
                // Under the size limit the unfinished target lies in the real folder and would be
                // there for the next run. A tmpfs vanishes with the child's namespace, so there is
                // then nothing to remove.
                std::remove(target.c_str());
            }
        }
    }
    // Goes into the test report, so that a pass without the tmpfs runs can be told from a full
    // one.
    RecordProperty("tmpfs", namespaceMade ? "tested" : "no namespace");
}
