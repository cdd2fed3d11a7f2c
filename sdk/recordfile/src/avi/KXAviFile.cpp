/*
 * Writes, reads and repairs AVI files in which a stored frame head may follow the data of each
 * chunk. Writing appends chunks behind a fixed-size header while index entries and time stamps
 * gather in memory; closing puts both behind the chunks and rewrites the header. Opening for
 * reading takes the chunk list from the index or, failing that, from a walk over the file, and
 * derives the tables that reads and seeks use. Repair does a stricter walk and ends in the
 * writer's closing step. The calls share their state through one AviHandle, and the last error is
 * kept per thread.
 */
#include "avi/KXAviFile.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <new>
#include <string>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>
#include <vector>

#include "CBaseRecordFile.h"
#include "LittleEndian.h"

namespace kxplay {

namespace {

constexpr int kModeWrite = 0;
constexpr int kModeRead = 1;
constexpr int kModeRepair = 2;
// The two flag words differ in bit 0x10 alone. The reader and the repair test that bit to tell a
// finished file from one whose writer stopped early.
constexpr uint32_t kFlagsIndexed = 0x00010030;
constexpr uint32_t kFlagsRecording = 0x00010020;
constexpr uint32_t kIndexFlagKey = 0x10;
constexpr uint32_t kHasIndexBit = 0x10;
constexpr size_t kIndexEntryBytes = 16;
// The hdrl list is small; anything larger is not one of ours and is not loaded.
constexpr uint32_t kMaxHdrlBytes = 64 * 1024;

// Each thread sees its own last failure. A later success does not clear it, so the value means
// something only after a call has reported an error.
thread_local int t_error = kAviErrNone;
thread_local int t_systemError = 0;

// Indexed by error code, so the order must follow the kAviErr numbers. The last entry, 14, also
// serves codes outside the table.
const char *const kMessages[] = {
    "avilib - No Error",
    "avilib - AVI file size limit reached",
    "avilib - Error opening AVI file",
    "avilib - Error reading from AVI file",
    "avilib - Error writing to AVI file",
    "avilib - Error writing index (file may still be useable)",
    "avilib - Error closing AVI file",
    "avilib - Operation (read/write) not permitted",
    "avilib - Out of memory (malloc failed)",
    "avilib - Not an AVI file",
    "avilib - AVI file has no header list (corrupted?)",
    "avilib - AVI file has no MOVI list (corrupted?)",
    "avilib - AVI file has no video data",
    "avilib - operation needs an index",
    "avilib - Unkown Error",
};

// Saves errno for the codes from open to close only. Call it right after the failing system call
// and before freeHandle, whose close may change errno.
void setError(int error)
{
    t_error = error;
    if (error >= kAviErrOpen && error <= kAviErrClose)
        t_systemError = errno;
}

bool sameTag(const uint8_t *p, const char *tag)
{
    return std::memcmp(p, tag, 4) == 0;
}

// True only when all the bytes arrived; the end of the file inside the range counts as failure.
// The descriptor's own file position is neither used nor moved.
bool preadAll(int fd, void *buffer, size_t length, uint64_t offset)
{
    uint8_t *out = static_cast<uint8_t *>(buffer);
    while (length > 0) {
        const ssize_t n = pread(fd, out, length, off_t(offset));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        out += n;
        length -= size_t(n);
        offset += uint64_t(n);
    }
    return true;
}

// Changes the caller's vec as it goes. With pieces of 8 and 100 bytes and 50 written, the first
// piece is dropped and the second moves on by 42, leaving 58.
bool pwritevAll(int fd, iovec *vec, int count, uint64_t offset)
{
    while (count > 0) {
        const ssize_t n = pwritev(fd, vec, count, off_t(offset));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        offset += uint64_t(n);
        size_t done = size_t(n);
        // The comparison also drops empty pieces at the end. Otherwise a finished write would go
        // round again with nothing to write, get 0 and be taken for a failure.
        while (count > 0 && done >= vec->iov_len) {
            done -= vec->iov_len;
            ++vec;
            --count;
        }
        if (count > 0) {
            vec->iov_base = static_cast<uint8_t *>(vec->iov_base) + done;
            vec->iov_len -= done;
        }
    }
    return true;
}

bool pwriteAll(int fd, const void *data, size_t length, uint64_t offset)
{
    iovec vec{const_cast<void *>(data), length};
    return length == 0 || pwritevAll(fd, &vec, 1, offset);
}

// Chunks start on even offsets: 5 becomes 6, and 6 stays. The 64-bit type keeps a length of
// 0xFFFFFFFF from wrapping to 0.
uint64_t evenUp(uint64_t n)
{
    return n + (n & 1);
}

// Looks at the last two characters only, in either case: "00db", "00dc" and "01wb" match. The
// stream digits are not checked, so chance matches in frame data get through and mediaChunkAt has
// to weed them out.
bool isMediaTag(const uint8_t *tag)
{
    const char a = char(tag[2] | 0x20), b = char(tag[3] | 0x20);
    return (a == 'd' && (b == 'b' || b == 'c')) || (a == 'w' && b == 'b');
}

bool isFourcc(const uint8_t *tag)
{
    for (int i = 0; i < 4; ++i) {
        if (tag[i] < 0x20 || tag[i] > 0x7E)
            return false;
    }
    return true;
}

} // namespace

/** One video or audio chunk of a file being read, in file order. */
struct AviChunk
{
    uint64_t pos;     // offset of the chunk's tag
    uint32_t length;  // data bytes
    uint32_t trailer; // bytes of the stored head behind the data; 0 in files of other writers
    bool video;
    size_t number;          // index among the chunks of its stream
    uint32_t skippedBefore; // damaged or unknown stretches passed over right before this chunk
    uint8_t tag[4];
};

// chunk is an index into AviHandle::chunks, while refIndex is one into AviHandle::video. A
// refIndex equal to the entry's own index means that decoding can start at the frame itself.
struct AviVideoEntry
{
    size_t chunk;
    bool seekable;
    size_t refIndex; // the 'I' frame decoding starts at
    // Set for an opening 'I' frame that only serves the 'V' frame after it; seeks pass over it.
    bool referenceOnly;
};

// bytesBefore is the sum of the data in earlier audio chunks, such as 0, 160, 320 for chunks of
// 160 bytes. It never falls, which the binary search in AVI_set_audio_position relies on.
struct AviAudioEntry
{
    size_t chunk;
    uint64_t bytesBefore;
};

// One open file in any mode. The stream values come from the setters when writing and from
// parseHdrl when reading or repairing, and buildHeader takes them from here. The handle owns fd,
// and freeHandle ends both.
struct AviHandle
{
    int fd = -1;
    int mode = kModeWrite;
    bool anyChunk = false;
    uint64_t firstSecond = 0;
    uint64_t lastSecond = 0;

    int width = 0;
    int height = 0;
    int bitCount = 12;
    double fps = 0;
    char compressor[5] = {};
    int videoStream = 0;
    long videoFrames = 0;
    char videoTag[5] = "00db";

    int audioFormat = 0;
    int audioChannels = 0;
    long audioRate = 0;
    int audioBits = 0;
    int blockDataSize = 0;
    long audioBitRate = 0;
    // 99 and "99wb" stand for no audio stream until parseHdrl finds one.
    int audioStream = 99;
    int streams = 0; // stream headers in hdrl
    uint64_t audioBytes = 0;
    long audioChunks = 0;
    char audioTag[5] = "99wb";

    // Writing.
    uint64_t dataEnd = 0;
    // Counts the early headers written for video frames; it stops at two.
    int videoHeaderWrites = 0;
    bool audioHeaderWritten = false;
    std::vector<uint8_t> index; // idx1 entries, 16 bytes each
    // 0 means that no chunk has been written yet, as chunks start behind the header.
    uint64_t lastOffset = 0;
    uint32_t lastLength = 0;
    bool mustUseIndex = false;
    // Time stamps in microseconds, one for each written frame. When reading, entry i belongs to
    // video[i].
    std::vector<uint64_t> times;

    // Reading.
    uint64_t fileSize = 0;
    uint64_t moviPos = 0; // just after the "movi" fourcc
    std::vector<AviChunk> chunks;
    std::vector<AviVideoEntry> video;
    std::vector<AviAudioEntry> audio;
    // Reading has separate positions: cursor runs over chunks for AVI_read_data, videoPos over
    // video for AVI_read_frame, and the two audio positions serve AVI_read_audio. AVI_read_data
    // and the time seek also carry videoPos along, but AVI_read_frame does not move cursor.
    size_t cursor = 0;
    size_t videoPos = 0;
    size_t audioChunkPos = 0;
    uint64_t audioBytePos = 0;
    // False asks the next video frame from AVI_read_data to be marked as not for display; that
    // read sets it back to true.
    bool firstFrameMarked = true;
    // False when the file opens with an 'I' frame kept only as a reference.
    bool plainStart = true;
    // Set by a seek to a 'V' frame: once its 'I' frame has been read, cursor jumps to jumpChunk.
    bool jumpPending = false;
    size_t jumpChunk = 0;
    // Losses the walk found: before a chunk (AviChunk::skippedBefore) or behind the last one.
    uint32_t skippedAtEnd = 0;
    bool cutAtEnd = false;            // the file ends inside a chunk (a writer that died)
    size_t lossReportedAt = SIZE_MAX; // the chunk whose loss before it was last reported
    size_t readEnd = 0;               // the cursor after the last read; another one means a seek
    bool endLossReported = false;
};

namespace {

// Keeps whole seconds, so stamps of 5.9 s and 7.1 s become 5 and 7, and the header gets a duration
// of 2.
void noteSecond(AviHandle *h, uint64_t timeUs)
{
    const uint64_t second = timeUs / 1000000;
    if (!h->anyChunk)
        h->firstSecond = second;
    h->lastSecond = second;
    h->anyChunk = true;
}

// Both a channel count and some audio data are needed before a header gets an audio stream, so a
// file set up for sound that received none is written as video only.
bool hasAudio(const AviHandle *h)
{
    return h->audioBytes > 0 && h->audioChannels > 0;
}

// Lays out the whole header at fixed offsets and at the same size with or without audio. That lets
// it be rewritten in place at offset 0 without moving a chunk. moviEnd is the offset behind the
// last chunk and fileEnd the one behind the index and the time table.
std::vector<uint8_t> buildHeader(const AviHandle *h, bool indexed, uint64_t moviEnd, uint64_t fileEnd)
{
    std::vector<uint8_t> b(kAviHeaderBytes, 0);
    uint8_t *p = b.data();
    const bool audio = hasAudio(h);
    // Rounded to the nearest microsecond: 25 frames a second give 40000 and 30 give 33333. A rate
    // near zero gives 0 instead of a division by it.
    const uint32_t usPerFrame = h->fps < 0.001 ? 0 : uint32_t(1000000.0 / h->fps + 0.5);
    std::memcpy(p, "RIFF", 4);
    put32(p + 4, uint32_t(fileEnd > 8 ? fileEnd - 8 : 0));
    std::memcpy(p + 8, "AVI ", 4);
    std::memcpy(p + 12, "LIST", 4);
    // List sizes count from the list type on. Without audio that is 4 for "hdrl", 64 for avih and
    // 124 for the video strl, 192 in all; the audio strl adds 108. Any change to a field block
    // below has to be carried into these sums.
    put32(p + 16, audio ? 300 : 192);
    std::memcpy(p + 20, "hdrl", 4);
    std::memcpy(p + 24, "avih", 4);
    put32(p + 28, 56);
    uint8_t *m = p + 32;
    put32(m, usPerFrame);
    put32(m + 4, 10000000);
    put32(m + 12, indexed ? kFlagsIndexed : kFlagsRecording);
    put32(m + 16, uint32_t(h->videoFrames));
    put32(m + 24, audio ? 2 : 1);
    put32(m + 32, uint32_t(h->width));
    put32(m + 36, uint32_t(h->height));

    std::memcpy(p + 88, "LIST", 4);
    put32(p + 92, 116);
    std::memcpy(p + 96, "strl", 4);
    std::memcpy(p + 100, "strh", 4);
    put32(p + 104, 56);
    uint8_t *s = p + 108;
    std::memcpy(s, "vids", 4);
    std::memcpy(s + 4, h->compressor, 4);
    put32(s + 8, 1);
    // Scale and rate are written as a pair, and parseHdrl gets the frame rate back by dividing:
    // 1000000 / 40000 = 25.
    put32(s + 20, usPerFrame);
    put32(s + 24, 1000000);
    put32(s + 32, uint32_t(h->videoFrames));
    put32(s + 44, 0xFFFFFFFF);
    std::memcpy(p + 164, "strf", 4);
    put32(p + 168, 40);
    uint8_t *f = p + 172;
    put32(f, 40);
    put32(f + 4, uint32_t(h->width));
    put32(f + 8, uint32_t(h->height));
    put16(f + 12, 1);
    put16(f + 14, uint16_t(h->bitCount));
    std::memcpy(f + 16, h->compressor, 4);
    put32(f + 20, uint32_t(uint64_t(h->width) * uint64_t(h->height) * 4));

    // First free offset behind the stream lists: 20 + 192 = 212, or 20 + 300 = 320 with audio.
    size_t junk = 212;
    if (audio) {
        std::memcpy(p + 212, "LIST", 4);
        put32(p + 216, 100);
        std::memcpy(p + 220, "strl", 4);
        std::memcpy(p + 224, "strh", 4);
        put32(p + 228, 64);
        uint8_t *a = p + 232;
        std::memcpy(a, "auds", 4);
        put32(a + 20, uint32_t(h->blockDataSize));
        put32(a + 24, uint32_t(h->audioBitRate / 8));
        // The stream length is counted in blocks; a block size of 0 gives 0 rather than a division
        // by it.
        put32(a + 32, uint32_t(h->blockDataSize > 0 ? h->audioBytes / uint64_t(h->blockDataSize) : 0));
        put32(a + 40, 0xFFFFFFFF);
        put32(a + 44, uint32_t(h->blockDataSize));
        std::memcpy(p + 296, "strf", 4);
        put32(p + 300, 16);
        uint8_t *w = p + 304;
        put16(w, uint16_t(h->audioFormat));
        put16(w + 2, uint16_t(h->audioChannels));
        put32(w + 4, uint32_t(h->audioRate));
        put32(w + 8, uint32_t(h->audioBitRate / 8));
        put16(w + 12, uint16_t(h->blockDataSize));
        put16(w + 14, uint16_t(h->audioBits));
        junk = 320;
    }
    std::memcpy(p + junk, "JUNK", 4);
    // The filler stretches to the movi list at 2036 whichever layout came before: its 8-byte head
    // and 2028 - junk bytes of body end exactly there.
    put32(p + junk + 4, uint32_t(2028 - junk));
    // The duration in seconds rides inside the filler, 4 bytes into its body, where a parser that
    // skips JUNK passes over it.
    put32(p + junk + 12, uint32_t(h->lastSecond - h->firstSecond));
    std::memcpy(p + 2036, "LIST", 4);
    // The list size counts from the "movi" fourcc at 2044, so a file without chunks has 4.
    put32(p + 2040, uint32_t(moviEnd > 2044 ? moviEnd - 2044 : 4));
    std::memcpy(p + 2044, "movi", 4);
    return b;
}

// The header of a file still being written: its first frames' values, no index flag.
bool writeEarlyHeader(AviHandle *h)
{
    const std::vector<uint8_t> header = buildHeader(h, false, h->dataEnd, h->dataEnd);
    if (!pwriteAll(h->fd, header.data(), header.size(), 0) || ftruncate(h->fd, off_t(h->dataEnd)) != 0) {
        setError(kAviErrWrite);
        return false;
    }
    // Chunks start behind the header, so the first call moves the write position there; later
    // calls leave it alone.
    if (h->dataEnd < uint64_t(kAviHeaderBytes))
        h->dataEnd = kAviHeaderBytes;
    return true;
}

int writeChunk(AviHandle *h, const char *tag, uint32_t flags, const void *data, long length,
               const void *trailer, int trailerLength)
{
    if (!h || h->mode != kModeWrite) {
        setError(kAviErrNotPermitted);
        return -1;
    }
    if (length < 0 || trailerLength < 0 || (length > 0 && !data) || (trailerLength > 0 && !trailer)) {
        setError(kAviErrWrite);
        return -1;
    }
    // The index entries gathered so far are counted too, since they end up in the same file at
    // close. The check comes before any write, so a refused chunk leaves the file and the index as
    // they were.
    if (h->dataEnd + uint64_t(length) + uint64_t(trailerLength) + kIndexEntryBytes * (h->index.size() / 16) +
            32 >
        kAviMaxFileBytes) {
        setError(kAviErrSizeLimit);
        return -1;
    }
    uint8_t head[8];
    std::memcpy(head, tag, 4);
    put32(head + 4, uint32_t(length));
    static const uint8_t zero = 0;
    // Tag and length, data, stored head and pad byte go out together; the last three may be empty.
    // The length field covers the data alone, so a reader has to know about the stored head to
    // find the next chunk.
    iovec vec[4] = {{head, 8},
                    {const_cast<void *>(data), size_t(length)},
                    {const_cast<void *>(trailer), size_t(trailerLength)},
                    {const_cast<uint8_t *>(&zero), size_t((length + trailerLength) & 1)}};
    // A failed write leaves dataEnd where it was: the next chunk overwrites the partial one.
    if (!pwritevAll(h->fd, vec, 4, h->dataEnd)) {
        setError(kAviErrWrite);
        return -1;
    }
    uint8_t entry[kIndexEntryBytes];
    std::memcpy(entry, tag, 4);
    put32(entry + 4, flags);
    // Offsets in our index are absolute file offsets, the first of the two readings
    // chunksFromIndex tries.
    put32(entry + 8, uint32_t(h->dataEnd));
    put32(entry + 12, uint32_t(length));
    h->index.insert(h->index.end(), entry, entry + kIndexEntryBytes);
    h->lastOffset = h->dataEnd;
    h->lastLength = uint32_t(length);
    // The pad depends on data and trailer together: 101 data bytes with a trailer of, say, 36 make
    // 137, so one zero byte follows and the position moves by 8 + 137 + 1 = 146. mediaChunkAt
    // repeats this sum.
    h->dataEnd += 8 + uint64_t(length) + uint64_t(trailerLength) + uint64_t((length + trailerLength) & 1);
    // The 64-bit time stamp lies at offset 16 of the stored head, so a shorter trailer has none to
    // note.
    if (trailerLength >= KX_FRAME_HEAD_SIZE)
        noteSecond(h, get64(static_cast<const uint8_t *>(trailer) + 16));
    return 0;
}

// Writes idx1, the time-stamp table and the final header, and cuts the file after them.
int finish(AviHandle *h)
{
    const uint64_t moviEnd = h->dataEnd;
    // An 8-byte head and 16 bytes per index entry, then an 8-byte head and 8 bytes per time stamp.
    // Three entries and two stamps make 8 + 48 + 8 + 16 = 80 bytes.
    std::vector<uint8_t> tail(8 + h->index.size() + 8 + h->times.size() * 8);
    uint8_t *p = tail.data();
    std::memcpy(p, "idx1", 4);
    put32(p + 4, uint32_t(h->index.size()));
    if (!h->index.empty())
        std::memcpy(p + 8, h->index.data(), h->index.size());
    p += 8 + h->index.size();
    std::memcpy(p, "JUNK", 4);
    put32(p + 4, uint32_t(h->times.size() * 8));
    for (size_t i = 0; i < h->times.size(); ++i)
        put64(p + 8 + i * 8, h->times[i]);

    int result = 0;
    bool indexed = pwriteAll(h->fd, tail.data(), tail.size(), moviEnd);
    uint64_t end = moviEnd + tail.size();
    // The chunks are still good without an index. The file is then cut right behind them and its
    // header goes out without the index bit, which makes a reader walk the chunks instead.
    if (!indexed) {
        setError(kAviErrWriteIndex);
        result = -1;
        end = moviEnd;
    }
    // The header comes after the tail, so that it claims an index only once that index has been
    // written. The cut then removes leftovers behind the new end, such as part of a failed chunk
    // or tail.
    const std::vector<uint8_t> header = buildHeader(h, indexed, moviEnd, end);
    if (!pwriteAll(h->fd, header.data(), header.size(), 0) || ftruncate(h->fd, off_t(end)) != 0) {
        setError(kAviErrClose);
        result = -1;
    }
    return result;
}

// Also serves handles whose open failed, where fd is still -1. The pointer is dead afterwards.
void freeHandle(AviHandle *h)
{
    if (h->fd >= 0)
        close(h->fd);
    delete h;
}

// Values of the hdrl list body: the first video and audio stream headers and their formats.
bool parseHdrl(AviHandle *h, const uint8_t *p, size_t length)
{
    size_t pos = 0;
    int streams = 0;
    int lastKind = 0; // 1 video, 2 audio: what the next strf describes
    bool videoSeen = false, audioSeen = false, videoFormat = false;
    while (pos + 8 <= length) {
        const uint8_t *tag = p + pos;
        const uint32_t size = get32(p + pos + 4);
        // Steps over tag, size and list type only, so that the contents of nested lists turn up in
        // the same flat loop as the rest.
        if (sameTag(tag, "LIST")) {
            pos += 12;
            continue;
        }
        // A size that runs past the list ends the parse; what was read before it still counts. The
        // subtraction cannot wrap, because the loop condition leaves at least 8 bytes.
        if (size > length - pos - 8)
            break;
        const uint8_t *body = p + pos + 8;
        if (sameTag(tag, "strh") && size >= 48) {
            // Streams of other kinds are counted as well, since a stream's place among all the
            // headers is the number in its chunk tags.
            ++streams;
            lastKind = 0;
            if (sameTag(body, "vids") && !videoSeen) {
                videoSeen = true;
                lastKind = 1;
                std::memcpy(h->compressor, body + 4, 4);
                const uint32_t scale = get32(body + 20), rate = get32(body + 24);
                // A scale of 0 gives a frame rate of 0 instead of infinity.
                h->fps = scale ? double(rate) / double(scale) : 0;
                h->videoFrames = long(get32(body + 32));
                h->videoStream = streams - 1;
            } else if (sameTag(body, "auds") && !audioSeen) {
                audioSeen = true;
                lastKind = 2;
                h->audioStream = streams - 1;
            }
        } else if (sameTag(tag, "strf")) {
            if (lastKind == 1 && size >= 16) {
                h->width = int(get32(body + 4));
                h->height = int(get32(body + 8));
                h->bitCount = get16(body + 14);
                videoFormat = true;
            } else if (lastKind == 2 && size >= 16) {
                h->audioFormat = get16(body);
                h->audioChannels = get16(body + 2);
                h->audioRate = long(get32(body + 4));
                h->audioBitRate = long(get32(body + 8)) * 8;
                h->blockDataSize = get16(body + 12);
                h->audioBits = get16(body + 14);
            }
            // A format belongs to the header right before it, so a second strf must not overwrite
            // the first.
            lastKind = 0;
        }
        pos += 8 + evenUp(size);
    }
    h->streams = streams;
    // Video needs both its header and its format; audio may be missing.
    if (!videoSeen || !videoFormat)
        return false;
    // Builds a chunk tag from two decimal digits and a kind: stream 1 with "wb" gives "01wb". With
    // no audio stream the 99 comes out as "99wb" again.
    auto streamTag = [](char(&tag)[5], int stream, const char *kind) {
        tag[0] = char('0' + stream / 10 % 10);
        tag[1] = char('0' + stream % 10);
        tag[2] = kind[0];
        tag[3] = kind[1];
        tag[4] = 0;
    };
    streamTag(h->videoTag, h->videoStream, "db");
    streamTag(h->audioTag, h->audioStream, "wb");
    return true;
}

// Chunks without media data: padding, and the per-stream index chunks whose tags start with "ix",
// such as "ix00".
bool isFillerTag(const uint8_t *tag)
{
    return sameTag(tag, "JUNK") || (tag[0] == 'i' && tag[1] == 'x');
}

// A media chunk of the file's streams whose data (and, in our own files, the head behind it) is all there.
// Returns the offset after it, or 0 when none starts at pos.
uint64_t mediaChunkAt(AviHandle *h, uint64_t pos, uint64_t limit, int ownFile, AviChunk &chunk,
                      uint8_t *stored)
{
    // ownFile is -1 while undecided, 0 for a file without stored heads and 1 for one with them. On
    // success chunk is filled in, and stored holds the frame head if chunk.trailer is not 0;
    // number and skippedBefore are left for the callers to set.
    uint8_t head[8];
    if (pos + 8 > limit || !preadAll(h->fd, head, 8, pos))
        return 0;
    if (!isMediaTag(head))
        return 0;
    const uint32_t length = get32(head + 4);
    const uint64_t dataEnd = pos + 8 + uint64_t(length);
    // A length that reaches past the limit means a chunk cut short or a damaged length field.
    if (dataEnd > limit)
        return 0;
    const bool isVideo = (head[2] | 0x20) == 'd';
    const uint32_t trailerBytes = isVideo ? kAviVideoTrailerBytes : kAviAudioTrailerBytes;
    uint32_t trailer = 0;
    // The stored head is recognised by its tag, not just by there being room for it. It must fit
    // whole, including the extra bytes of an audio trailer.
    if (dataEnd + trailerBytes <= limit && preadAll(h->fd, stored, KX_FRAME_HEAD_SIZE, dataEnd) &&
        std::memcmp(stored, KX_FRAME_TAG, 4) == 0)
        trailer = trailerBytes;
    if (ownFile > 0 && trailer == 0)
        return 0; // the head behind the data is missing or damaged
    // Same padding rule as in writeChunk: data and trailer are summed before testing for odd.
    const uint64_t next = dataEnd + trailer + ((uint64_t(length) + trailer) & 1);
    if (trailer == 0) {
        // Without a head to vouch for it, the chunk counts only when a chunk or the end follows it.
        uint8_t after[4];
        // next can lie at the limit, or one past it when the last pad byte is missing. There is
        // nothing left to compare then, and the chunk counts.
        if (next < limit &&
            !(next + 4 <= limit && preadAll(h->fd, after, 4, next) &&
              (isMediaTag(after) || isFillerTag(after) || sameTag(after, "LIST") || sameTag(after, "idx1"))))
            return 0;
    }
    chunk = AviChunk{pos, length, trailer, isVideo, 0, 0, {}};
    std::memcpy(chunk.tag, head, 4);
    return next;
}

// The first offset after from where a media chunk of the file or the idx1 starts; limit when there is none.
uint64_t resynchronise(AviHandle *h, uint64_t from, uint64_t limit, int ownFile)
{
    constexpr size_t kWindow = 64 * 1024;
    std::vector<uint8_t> window(kWindow + 3);
    // Windows advance by 64 KiB but hold 3 bytes more, so a tag that begins on the last byte of
    // one window is still seen whole. The inner loop stops at kWindow, so no offset is tried
    // twice.
    for (uint64_t base = from; base + 8 <= limit; base += kWindow) {
        const size_t span = size_t(std::min<uint64_t>(kWindow + 3, limit - base));
        // A read error is treated like finding nothing, which ends the walk.
        if (!preadAll(h->fd, window.data(), span, base))
            return limit;
        for (size_t i = 0; i + 4 <= span && i < kWindow; ++i) {
            const uint8_t *tag = window.data() + i;
            if (sameTag(tag, "idx1"))
                return base + i;
            if (!isMediaTag(tag))
                continue;
            AviChunk chunk;
            uint8_t stored[KX_FRAME_HEAD_SIZE];
            // Two matching letters are common in compressed data, so a candidate must pass as a
            // whole chunk before the walk resumes there.
            if (mediaChunkAt(h, base + i, limit, ownFile, chunk, stored) != 0)
                return base + i;
        }
    }
    return limit;
}

// Walks media chunks from start to limit, stepping over the stored heads behind the data and the pad
// byte, into "LIST" chunks and over filler. With resync, an unknown or damaged chunk is passed over up
// to the next whole media chunk and counted; an "idx1" ends the walk. Without it (the repair) the walk ends
// there, at the first chunk cut short or at any other tag: everything before is whole.
uint64_t walkChunks(AviHandle *h, uint64_t start, uint64_t limit, bool resync)
{
    uint64_t pos = start;
    int ownFile = -1; // unknown until the first media chunk
    uint32_t skipped = 0;
    bool tail = false;        // the last stretch passed over runs to the limit
    bool tailIsChunk = false; // and began as a media chunk: one cut short
    while (pos + 8 <= limit) {
        uint8_t head[8];
        if (!preadAll(h->fd, head, 8, pos))
            break;
        const uint32_t length = get32(head + 4);
        if (sameTag(head, "idx1") && resync)
            break;
        // Only the 12-byte list head is passed, so the chunks inside are met one by one.
        if (sameTag(head, "LIST") && resync) {
            pos += 12;
            continue;
        }
        if (isFillerTag(head) && resync && pos + 8 + evenUp(length) <= limit) {
            pos += 8 + evenUp(length);
            continue;
        }
        AviChunk chunk;
        uint8_t stored[KX_FRAME_HEAD_SIZE];
        const uint64_t next = isMediaTag(head) ? mediaChunkAt(h, pos, limit, ownFile, chunk, stored) : 0;
        if (next == 0) {
            if (!resync)
                break;
            // An unknown chunk that leads to a whole one is stepped over by its length; anything else is
            // searched past.
            AviChunk follower;
            uint8_t followerHead[KX_FRAME_HEAD_SIZE];
            const uint64_t stepped = pos + 8 + evenUp(length);
            // Example: an unknown "abcd" of 10 bytes at 5000 leads to 5018. If a whole media chunk
            // starts there, the walk goes on from it; if not, the search starts at 5001. Starting
            // one byte on keeps the walk from sticking at the same offset.
            const bool whole = !isMediaTag(head) && isFourcc(head) && stepped + 8 <= limit &&
                               mediaChunkAt(h, stepped, limit, ownFile, follower, followerHead) != 0;
            const bool media = isMediaTag(head);
            pos = whole ? stepped : resynchronise(h, pos + 1, limit, ownFile);
            if (pos >= limit) {
                tail = true;
                tailIsChunk = media;
                break;
            }
            // Counts stretches, not bytes; the next whole chunk takes the number over.
            ++skipped;
            continue;
        }
        // The first whole chunk decides for the rest of the walk. Once it had a stored head, a
        // later chunk without one counts as damaged.
        if (ownFile < 0)
            ownFile = chunk.trailer != 0;
        chunk.skippedBefore = skipped;
        skipped = 0;
        h->chunks.push_back(chunk);
        // Three characters are compared, so "00db" and "00dc" both add a stamp, while other video
        // streams stay out of the table.
        if (chunk.trailer && chunk.video && std::memcmp(head, h->videoTag, 3) == 0)
            h->times.push_back(get64(stored + 16));
        if (chunk.trailer)
            noteSecond(h, get64(stored + 16));
        pos = next;
    }
    if (resync) {
        // Fewer bytes than a chunk header at the end: the start of a chunk cut short.
        if (!tail && pos < limit && pos + 8 > limit) {
            tail = true;
            tailIsChunk = true;
        }
        // Reported as cut short only when the stretch began as a media chunk and ran to the real
        // end of the file. Any other unreadable tail counts as one more loss.
        h->cutAtEnd = tail && tailIsChunk && limit == h->fileSize;
        h->skippedAtEnd = skipped + (tail && !h->cutAtEnd ? 1 : 0);
    }
    // A missing last pad byte can leave pos one past the limit.
    return pos > limit ? limit : pos;
}

// Chunks from the idx1 entries, with offsets absolute or relative to the movi fourcc. False when an
// entry of the file's streams does not find its chunk (the file was changed after its index was
// written): the chunks are then walked, so that what the index lost is found and what is damaged counted.
bool chunksFromIndex(AviHandle *h, const std::vector<uint8_t> &index)
{
    const size_t count = index.size() / kIndexEntryBytes;
    uint64_t base = 0;
    bool decided = false;
    for (size_t i = 0; i < count && !decided; ++i) {
        const uint8_t *e = index.data() + i * kIndexEntryBytes;
        if (std::memcmp(e, h->videoTag, 3) != 0)
            continue;
        // The first video entry settles the base for all entries. With the movi fourcc at 2044, an
        // entry offset of 4 means 2048 in the relative form. A candidate fits when both tag and
        // length match what the file holds there.
        for (uint64_t candidate : {uint64_t(0), h->moviPos - 4}) {
            uint8_t head[8];
            const uint64_t pos = candidate + get32(e + 8);
            if (pos + 8 <= h->fileSize && preadAll(h->fd, head, 8, pos) && std::memcmp(head, e, 4) == 0 &&
                get32(head + 4) == get32(e + 12)) {
                base = candidate;
                decided = true;
                break;
            }
        }
        if (!decided)
            return false;
    }
    if (!decided)
        return false;
    for (size_t i = 0; i < count; ++i) {
        const uint8_t *e = index.data() + i * kIndexEntryBytes;
        const bool video = std::memcmp(e, h->videoTag, 3) == 0;
        // Entries of streams that are not played are passed over without a check.
        if (!video && std::memcmp(e, h->audioTag, 4) != 0)
            continue;
        const uint64_t pos = base + get32(e + 8);
        const uint32_t length = get32(e + 12);
        uint8_t head[8];
        // One mismatch gives up the whole index. The chunks pushed so far stay in the list, so the
        // caller has to clear it before walking. Only three tag characters are compared, as the
        // entry of a repeated frame says "00db" even when its chunk is a "00dc".
        if (pos + 8 + uint64_t(length) > h->fileSize || !preadAll(h->fd, head, 8, pos) ||
            std::memcmp(head, e, 3) != 0 || get32(head + 4) != length)
            return false;
        const uint32_t trailerBytes = video ? kAviVideoTrailerBytes : kAviAudioTrailerBytes;
        const uint64_t dataEnd = pos + 8 + uint64_t(length);
        // Goes by the room behind the data alone; whether a frame head is really there is checked
        // later, when the chunk is read.
        const uint32_t trailer = dataEnd + trailerBytes <= h->fileSize ? trailerBytes : 0;
        h->chunks.push_back(AviChunk{pos, length, trailer, video, 0, 0, {}});
        // The tag comes from the file, not from the entry, as its last letter decides whether the
        // frame is a seek target.
        std::memcpy(h->chunks.back().tag, head, 4);
    }
    return true;
}

void buildStreamIndexes(AviHandle *h)
{
    h->video.clear();
    h->audio.clear();
    uint64_t bytes = 0;
    std::vector<AviChunk> kept;
    uint32_t skipped = 0; // losses before chunks of other streams move on to the next kept chunk
    // Rebuilds the chunk list with just the two played streams. The entries refer to places in
    // kept, not in the old list, so the swap at the end must not be left out.
    for (AviChunk chunk : h->chunks) {
        skipped += chunk.skippedBefore;
        const uint8_t *tag = chunk.tag;
        if (chunk.video && std::memcmp(tag, h->videoTag, 3) == 0) {
            chunk.number = h->video.size();
            // The writer uses "db" for key frames and "dc" for the rest. For 'V' frames
            // AVI_read_ref_frame_info replaces this first answer.
            const bool seekable = std::memcmp(tag, h->videoTag, 4) == 0;
            h->video.push_back(AviVideoEntry{kept.size(), seekable, h->video.size(), false});
        } else if (!chunk.video && std::memcmp(tag, h->audioTag, 4) == 0) {
            chunk.number = h->audio.size();
            h->audio.push_back(AviAudioEntry{kept.size(), bytes});
            bytes += chunk.length;
        } else {
            // Chunks of a stream we do not play are left out; a tag of no stream in the header is damage.
            const bool declared = tag[0] >= '0' && tag[0] <= '9' && tag[1] >= '0' && tag[1] <= '9' &&
                                  (tag[0] - '0') * 10 + (tag[1] - '0') < h->streams;
            skipped += declared ? 0 : 1;
            continue;
        }
        chunk.skippedBefore = skipped;
        skipped = 0;
        kept.push_back(chunk);
    }
    // Losses behind the last kept chunk have no chunk to be reported before.
    h->skippedAtEnd += skipped;
    h->chunks.swap(kept);
    // From here on the counts come from the chunks found, not from the header.
    h->audioBytes = bytes;
    h->audioChunks = long(h->audio.size());
    h->videoFrames = long(h->video.size());
}

// Fails for a chunk of another writer, whose data is followed by no stored head, and for one whose
// head lacks its tag.
bool readStoredHead(AviHandle *h, const AviChunk &chunk, uint8_t (&head)[KX_FRAME_HEAD_SIZE])
{
    return chunk.trailer >= KX_FRAME_HEAD_SIZE &&
           preadAll(h->fd, head, sizeof head, chunk.pos + 8 + chunk.length) &&
           std::memcmp(head, KX_FRAME_TAG, 4) == 0;
}

} // namespace

// ---- writing ------------------------------------------------------------------------------------------

AviHandle *AVI_open_output_file(const char *path)
{
    if (!path) {
        setError(kAviErrOpen);
        return nullptr;
    }
    AviHandle *h = new (std::nothrow) AviHandle;
    if (!h) {
        setError(kAviErrNoMemory);
        return nullptr;
    }
    h->fd = CreateRecordFileFd(path, O_RDWR);
    if (h->fd < 0) {
        setError(kAviErrOpen);
        delete h;
        return nullptr;
    }
    h->mode = kModeWrite;
    // Nothing is written to the file yet; the first frame or audio chunk brings the header.
    return h;
}

// The values go into the headers written after this call, up to the one from AVI_close, so set
// them before the first frame.
void AVI_set_video(AviHandle *h, int width, int height, double fps, const char *compressor, int bitCount)
{
    if (!h || h->mode == kModeRead)
        return;
    h->width = width;
    h->height = height;
    h->fps = fps;
    std::memset(h->compressor, 0, sizeof h->compressor);
    // At most four characters are copied into five zeroed bytes, so the text stays terminated for
    // AVI_video_compressor.
    if (compressor)
        std::strncpy(h->compressor, compressor, 4);
    h->bitCount = bitCount;
}

// bitRate is in bits a second, while the header holds bytes: 64000 is stored as 8000 and turned
// back by parseHdrl. With 0 channels the header gets no audio stream, even if audio chunks are
// written.
void AVI_set_audio(AviHandle *h, int channels, long rate, int bits, int blockDataSize, long bitRate,
                   int formatTag)
{
    if (!h || h->mode == kModeRead)
        return;
    h->audioChannels = channels;
    h->audioRate = rate;
    h->audioBits = bits;
    h->blockDataSize = blockDataSize;
    h->audioBitRate = bitRate;
    h->audioFormat = formatTag;
}

int AVI_write_frame(AviHandle *h, const void *data, long length, bool keyframe, const void *trailer,
                    int trailerLength)
{
    // An early header precedes the first and the second video frame only. Its counts go stale
    // after that and are put right by AVI_close.
    if (h && h->mode == kModeWrite && h->videoHeaderWrites < 2) {
        if (!writeEarlyHeader(h))
            return -1;
        ++h->videoHeaderWrites;
    }
    // The tag itself carries the key mark, so it survives the loss of the index: the repair and
    // the walking reader both get it back from there.
    if (writeChunk(h, keyframe ? "00db" : "00dc", keyframe ? kIndexFlagKey : 0, data, length, trailer,
                   trailerLength) != 0)
        return -1;
    // A frame without a whole head gets stamp 0 instead of no stamp, which keeps times in step
    // with the frames.
    h->times.push_back(trailerLength >= KX_FRAME_HEAD_SIZE ? get64(static_cast<const uint8_t *>(trailer) + 16)
                                                           : 0);
    ++h->videoFrames;
    return 0;
}

int AVI_write_audio(AviHandle *h, const void *data, long length, const void *trailer, int trailerLength)
{
    if (h && h->mode == kModeWrite && !h->audioHeaderWritten) {
        // The header of an unfinished file already names the audio stream.
        h->audioBytes = uint64_t(length > 0 ? length : 1);
        const bool ok = writeEarlyHeader(h);
        // Taken back whether or not the header was written, as the real bytes are added only after
        // the chunk is in the file.
        h->audioBytes = 0;
        if (!ok)
            return -1;
        h->audioHeaderWritten = true;
    }
    if (writeChunk(h, "01wb", 0, data, length, trailer, trailerLength) != 0)
        return -1;
    h->audioBytes += uint64_t(length);
    ++h->audioChunks;
    return 0;
}

// Repeats the chunk written last by a second index entry to the same offset, so the file grows by
// 16 bytes of index and no data. No time stamp is added; the reader then finds the table shorter
// than the frame list and rebuilds it.
int AVI_dup_frame(AviHandle *h)
{
    if (!h || h->mode != kModeWrite) {
        setError(kAviErrNotPermitted);
        return -1;
    }
    // Nothing has been written that could be repeated, which is no error.
    if (h->lastOffset == 0)
        return 0;
    uint8_t entry[kIndexEntryBytes];
    std::memcpy(entry, "00db", 4);
    put32(entry + 4, kIndexFlagKey);
    put32(entry + 8, uint32_t(h->lastOffset));
    put32(entry + 12, h->lastLength);
    h->index.insert(h->index.end(), entry, entry + kIndexEntryBytes);
    ++h->videoFrames;
    h->mustUseIndex = true;
    return 0;
}

// Counts the index gathered so far as used space, and gives 0 instead of a negative number once
// the bound is passed.
long AVI_bytes_remain(AviHandle *h)
{
    if (!h || h->mode != kModeWrite)
        return 0;
    const uint64_t used = h->dataEnd + h->index.size();
    return used >= 1999999992 ? 0 : long(1999999992 - used);
}

// The handle is freed whatever the outcome, so it must not be used or closed again after -1.
int AVI_close(AviHandle *h)
{
    if (!h)
        return -1;
    const int result = h->mode == kModeWrite ? finish(h) : 0;
    freeHandle(h);
    return result;
}

// ---- reading ------------------------------------------------------------------------------------------

int AVI_read_ref_frame_info(AviHandle *h)
{
    if (!h || h->mode != kModeRead)
        return -1;
    bool haveRef = false;
    size_t ref = 0;
    uint32_t refFrameNo = 0;
    // With a complete table from the file the stamps are kept; otherwise they are collected anew
    // from the stored heads in the same pass.
    const bool needTimes = h->times.size() < h->video.size();
    if (needTimes)
        h->times.clear();
    for (size_t i = 0; i < h->video.size(); ++i) {
        AviVideoEntry &entry = h->video[i];
        uint8_t stored[KX_FRAME_HEAD_SIZE];
        const bool known = readStoredHead(h, h->chunks[entry.chunk], stored);
        const __KX_FRAME_S__ head = known ? LoadFrameHead(stored) : __KX_FRAME_S__{};
        // An unreadable head still adds a 0, so that times[i] keeps belonging to video[i].
        if (needTimes)
            h->times.push_back(known ? head.Time : 0);
        if (known && head.FrameType == KX_FRAME_I) {
            haveRef = true;
            ref = i;
            refFrameNo = head.FrameNo;
        } else if (known && head.FrameType == KX_FRAME_V) {
            // A 'V' frame is a place to start only when its 'I' frame is the one before it in the file.
            entry.seekable = haveRef && head.FrameNo - head.Video.RefDistance == refFrameNo;
        }
        // Frames of other types point to the latest 'I' as well. Before the first one, a frame
        // points to itself.
        entry.refIndex = haveRef ? ref : i;
    }
    // A file that starts with I, V keeps that I only as the V frame's reference.
    if (h->video.size() >= 2) {
        uint8_t first[KX_FRAME_HEAD_SIZE], second[KX_FRAME_HEAD_SIZE];
        if (readStoredHead(h, h->chunks[h->video[0].chunk], first) &&
            readStoredHead(h, h->chunks[h->video[1].chunk], second)) {
            const __KX_FRAME_S__ a = LoadFrameHead(first), b = LoadFrameHead(second);
            // The 'V' frame's number less its distance must give the 'I' frame's number: 101 - 1 =
            // 100 fits an 'I' numbered 100.
            if (a.FrameType == KX_FRAME_I && b.FrameType == KX_FRAME_V &&
                b.FrameNo - b.Video.RefDistance == a.FrameNo) {
                h->video[0].referenceOnly = true;
                // From now on the time range starts at the second frame, and the first frame read
                // is marked as not for display.
                h->plainStart = false;
                h->firstFrameMarked = false;
            }
        }
    }
    return 0;
}

// With getIndex 0 only the header values are loaded: the chunk list stays empty, so frame reads
// report the end at once.
AviHandle *AVI_open_input_file(const char *path, int getIndex)
{
    if (!path) {
        setError(kAviErrOpen);
        return nullptr;
    }
    AviHandle *h = new (std::nothrow) AviHandle;
    if (!h) {
        setError(kAviErrNoMemory);
        return nullptr;
    }
    h->mode = kModeRead;
    h->fd = open(path, O_RDONLY | O_CLOEXEC);
    struct stat st;
    if (h->fd < 0 || fstat(h->fd, &st) != 0) {
        setError(kAviErrOpen);
        freeHandle(h);
        return nullptr;
    }
    h->fileSize = st.st_size > 0 ? uint64_t(st.st_size) : 0;
    auto fail = [h](int error) {
        setError(error);
        freeHandle(h);
        return nullptr;
    };

    uint8_t riff[12];
    if (h->fileSize < 12 || !preadAll(h->fd, riff, 12, 0) || !sameTag(riff, "RIFF") ||
        !sameTag(riff + 8, "AVI "))
        return fail(kAviErrNotAvi);

    std::vector<uint8_t> hdrl, index;
    bool haveHdrl = false, haveIndex = false, haveTable = false;
    uint64_t pos = 12;
    // Walks the top-level chunks and notes what it meets. Missing parts are judged after the loop,
    // as an unfinished file still has its header and the start of its movi list.
    while (pos + 8 <= h->fileSize) {
        uint8_t head[12];
        if (!preadAll(h->fd, head, 8, pos))
            break;
        const uint32_t length = get32(head + 4);
        const uint64_t body = pos + 8;
        const uint64_t next = body + evenUp(length);
        if (sameTag(head, "LIST") && length >= 4 && preadAll(h->fd, head + 8, 4, body)) {
            if (sameTag(head + 8, "hdrl") && !haveHdrl && length - 4 <= kMaxHdrlBytes &&
                body + length <= h->fileSize) {
                hdrl.resize(length - 4);
                haveHdrl = preadAll(h->fd, hdrl.data(), hdrl.size(), body + 4);
            } else if (sameTag(head + 8, "movi") && h->moviPos == 0) {
                h->moviPos = body + 4;
            }
        } else if (sameTag(head, "idx1") && !haveIndex && body + length <= h->fileSize) {
            // Rounded down to whole entries: 50 bytes give 48, three entries.
            index.resize(length / kIndexEntryBytes * kIndexEntryBytes);
            haveIndex = preadAll(h->fd, index.data(), index.size(), body);
            uint8_t junk[8];
            // Our files keep the time stamps in a JUNK chunk right behind idx1. A table that is
            // missing or runs past the end of the file is ignored, and the stamps then come from
            // the stored heads.
            if (haveIndex && next + 8 <= h->fileSize && preadAll(h->fd, junk, 8, next) &&
                sameTag(junk, "JUNK")) {
                const uint64_t tableBytes = evenUp(get32(junk + 4)) / 8 * 8;
                if (next + 8 + tableBytes <= h->fileSize) {
                    std::vector<uint8_t> table(tableBytes);
                    if (preadAll(h->fd, table.data(), table.size(), next + 8)) {
                        h->times.resize(tableBytes / 8);
                        for (size_t i = 0; i < h->times.size(); ++i)
                            h->times[i] = get64(table.data() + i * 8);
                        haveTable = true;
                    }
                }
            }
        } else if (!isFourcc(head)) {
            break; // the movi list of an unfinished file ends early; what follows is frame data
        }
        // A length that leads past the end stops the walk. For a movi list its start has already
        // been noted, which is all that reading needs.
        if (next > h->fileSize || next <= pos)
            break;
        pos = next;
    }
    if (!haveHdrl)
        return fail(kAviErrNoHeader);
    if (h->moviPos == 0)
        return fail(kAviErrNoMovi);
    // The flags lie 12 bytes into the avih body, behind its 8-byte chunk head, hence 20.
    const uint32_t mainFlags =
        hdrl.size() >= 20 && sameTag(hdrl.data(), "avih") ? get32(hdrl.data() + 20) : 0;
    if (!parseHdrl(h, hdrl.data(), hdrl.size()))
        return fail(kAviErrNoVideo);
    // The header's values stand until the index replaces them.
    const long headerFrames = h->videoFrames;

    if (getIndex) {
        const bool finished = (mainFlags & kHasIndexBit) != 0;
        // The index is used only if the header also says that the file was finished and each
        // played entry finds its chunk.
        if (!(haveIndex && finished && chunksFromIndex(h, index))) {
            // No usable index (a writer that died, or chunks changed after the index was written): walk
            // the chunks up to idx1 or the end of the file; the movi length in an unfinished header is
            // that of its first frames, and in a changed file it may be wrong.
            h->chunks.clear();
            h->times.clear();
            haveTable = false;
            walkChunks(h, h->moviPos, h->fileSize, true);
        }
        buildStreamIndexes(h);
        if (h->video.empty())
            return fail(kAviErrNoVideo);
        // A table shorter than the frame list cannot be matched frame by frame, so it is dropped
        // and filled again by the next call.
        if (!haveTable || h->times.size() < h->video.size())
            h->times.clear();
        // Has to follow buildStreamIndexes, as it goes through the video entries made there.
        AVI_read_ref_frame_info(h);
    } else if (headerFrames <= 0) {
        // Without the index, the frame count in the header is the only sign of video.
        return fail(kAviErrNoVideo);
    }
    h->cursor = 0;
    h->videoPos = 0;
    h->jumpPending = false;
    return h;
}

// The buffer size AVI_read_data needs for the chunk at the cursor: data plus frame head, and 4
// bytes more for audio. 0 means the end.
long AVI_next_data_size(AviHandle *h)
{
    if (!h || h->mode != kModeRead || h->cursor >= h->chunks.size())
        return 0;
    const AviChunk &chunk = h->chunks[h->cursor];
    return long(chunk.length) + (chunk.video ? KX_FRAME_HEAD_SIZE : KX_FRAME_HEAD_SIZE + 4);
}

int AVI_skip_data(AviHandle *h)
{
    if (!h || h->mode != kModeRead || h->cursor >= h->chunks.size())
        return -1;
    ++h->cursor;
    // Counts the skip as reading on, so a loss before the next chunk is still reported.
    h->readEnd = h->cursor;
    return 0;
}

namespace {

int readNextChunk(AviHandle *h, void *buffer, long capacity)
{
    uint8_t *out = static_cast<uint8_t *>(buffer);
    while (h->cursor < h->chunks.size()) {
        // A loss is reported once and the cursor stays put, so the following call delivers the
        // chunk itself.
        const AviChunk &chunk = h->chunks[h->cursor];
        // A loss lies between two frames read one after the other, not before where a seek lands.
        if (chunk.skippedBefore > 0 && h->cursor == h->readEnd && h->lossReportedAt != h->cursor) {
            h->lossReportedAt = h->cursor;
            return kAviReadSkipped;
        }
        const uint64_t dataPos = chunk.pos + 8;
        if (chunk.video) {
            // A chunk that does not fit is passed over, so a retry with a larger buffer gets the
            // next one. AVI_next_data_size tells the size beforehand.
            if (uint64_t(chunk.length) + KX_FRAME_HEAD_SIZE > uint64_t(capacity)) {
                ++h->cursor;
                return kAviReadVideoTooLarge;
            }
            uint8_t stored[KX_FRAME_HEAD_SIZE];
            // The file holds the head behind the data, while the caller gets it in front, so the
            // data is read straight to its place behind the head.
            if (!readStoredHead(h, chunk, stored) ||
                !preadAll(h->fd, out + KX_FRAME_HEAD_SIZE, chunk.length, dataPos)) {
                ++h->cursor; // a chunk without its head cannot be handed on
                return kAviReadSkipped;
            }
            std::memcpy(out, stored, KX_FRAME_HEAD_SIZE);
            // The length in the handed-out head is set from the chunk, so it agrees with the bytes
            // that follow.
            put32(out + 12, chunk.length);
            const size_t number = chunk.number;
            ++h->cursor;
            h->videoPos = number + 1;
            if (!h->firstFrameMarked) {
                out[7] |= 0x01; // NoDisplay
                h->firstFrameMarked = true;
            }
            // Second half of a seek to a 'V' frame. With its 'I' frame at chunk 10 and the target
            // at 50, this read delivers 10 and the next one 50. A loss before 50 is marked as
            // reported, because the chunks in between were left out on purpose.
            if (h->jumpPending) {
                h->cursor = h->jumpChunk;
                h->lossReportedAt = h->jumpChunk;
                h->videoPos = h->chunks[h->jumpChunk].number;
                h->jumpPending = false;
            }
            return kAviReadVideo;
        }
        if (uint64_t(chunk.length) + KX_FRAME_HEAD_SIZE + 4 > uint64_t(capacity)) {
            ++h->cursor;
            return kAviReadAudioTooLarge;
        }
        uint8_t stored[kAviAudioTrailerBytes];
        // Audio needs its whole trailer: the frame head and the 4 bytes behind it are both handed
        // on in front of the data.
        if (chunk.trailer != kAviAudioTrailerBytes ||
            !preadAll(h->fd, stored, sizeof stored, dataPos + chunk.length) ||
            std::memcmp(stored, KX_FRAME_TAG, 4) != 0 ||
            !preadAll(h->fd, out + KX_FRAME_HEAD_SIZE + 4, chunk.length, dataPos)) {
            ++h->cursor;
            return kAviReadSkipped;
        }
        std::memcpy(out, stored, KX_FRAME_HEAD_SIZE + 4);
        // The 4 extra bytes count as payload: 160 bytes of sound are announced as 164.
        put32(out + 12, chunk.length + 4);
        ++h->cursor;
        return kAviReadAudio;
    }
    // Trouble at the end is told once, and the call after that gives the plain end. A counted loss
    // goes before a cut last chunk.
    if ((h->cutAtEnd || h->skippedAtEnd > 0) && !h->endLossReported) {
        h->endLossReported = true;
        return h->skippedAtEnd > 0 ? kAviReadSkipped : kAviReadCutShort;
    }
    return kAviReadEnd;
}

} // namespace

int AVI_read_data(AviHandle *h, void *buffer, long capacity)
{
    if (!h || h->mode != kModeRead || !buffer)
        return kAviReadEnd;
    const int result = readNextChunk(h, buffer, capacity);
    // A seek leaves the cursor somewhere else than this, which is how readNextChunk tells a seek
    // from reading on.
    h->readEnd = h->cursor;
    return result;
}

void AVI_seek_by_time(AviHandle *h, uint64_t t)
{
    if (!h || h->mode != kModeRead || h->times.empty() || h->video.empty())
        return;
    // A frame stamped exactly t is where t is shown: it is the target, as in the private format, so a
    // seek to a key frame's own time never lands one key frame early.
    for (size_t i = std::min(h->video.size(), h->times.size()) - 1; i >= 1; --i) {
        const AviVideoEntry &entry = h->video[i];
        // Searching from the back finds the latest place to start at or before t: with key frames
        // at 0, 2 and 4 s, a seek to 3 s lands on 2 s. Entry 0 is left to the fallback below the
        // loop.
        if (h->times[i] > t || !entry.seekable || entry.referenceOnly)
            continue;
        if (entry.refIndex == i) {
            h->cursor = entry.chunk;
            h->jumpPending = false;
        } else {
            // A 'V' frame cannot be decoded alone, so its 'I' frame is read first, marked as not
            // for display, and the cursor then jumps to the target.
            h->jumpPending = true;
            h->jumpChunk = entry.chunk;
            h->cursor = h->video[entry.refIndex].chunk;
            h->firstFrameMarked = false;
        }
        h->videoPos = h->chunks[h->cursor].number;
        return;
    }
    // No later frame qualifies, so reading starts at the beginning of the file.
    h->cursor = 0;
    h->videoPos = 0;
    h->jumpPending = false;
    if (!h->plainStart)
        h->firstFrameMarked = false;
}

// Leaves out an opening frame that is only a reference, so the range begins with the first frame
// shown. Both ends are 0 without time stamps, and either pointer may be null.
void AVI_get_time_range(AviHandle *h, uint64_t *begin, uint64_t *end)
{
    uint64_t b = 0, e = 0;
    if (h && !h->times.empty()) {
        b = h->times.size() >= 2 && !h->plainStart ? h->times[1] : h->times[0];
        e = h->times.back();
    }
    if (begin)
        *begin = b;
    if (end)
        *end = e;
}

// Gives the stamp of the first stored frame even when it is only a reference, so it can be earlier
// than the begin of AVI_get_time_range.
uint64_t AVI_get_first_frame_time(AviHandle *h)
{
    return h && !h->times.empty() ? h->times.front() : 0;
}

// After an indexed open this is the number of video entries found; after a header-only open it is
// the count the header gives.
long AVI_video_frames(AviHandle *h)
{
    return h ? h->videoFrames : 0;
}
int AVI_video_width(AviHandle *h)
{
    return h ? h->width : 0;
}
int AVI_video_height(AviHandle *h)
{
    return h ? h->height : 0;
}
double AVI_video_frame_rate(AviHandle *h)
{
    return h ? h->fps : 0;
}
const char *AVI_video_compressor(AviHandle *h)
{
    return h ? h->compressor : "";
}
int AVI_audio_channels(AviHandle *h)
{
    return h ? h->audioChannels : 0;
}
int AVI_audio_bits(AviHandle *h)
{
    return h ? h->audioBits : 0;
}
int AVI_audio_format(AviHandle *h)
{
    return h ? h->audioFormat : 0;
}
long AVI_audio_rate(AviHandle *h)
{
    return h ? h->audioRate : 0;
}
// Known for a read file only after an indexed open, as parseHdrl does not set it.
long AVI_audio_bytes(AviHandle *h)
{
    return h ? long(h->audioBytes) : 0;
}

// Data bytes without the frame head, unlike AVI_next_data_size. A frame number out of range gives
// 0, a wrong mode -1.
long AVI_frame_size(AviHandle *h, long n)
{
    if (!h || h->mode != kModeRead) {
        setError(kAviErrNotPermitted);
        return -1;
    }
    if (n < 0 || size_t(n) >= h->video.size())
        return 0;
    return long(h->chunks[h->video[size_t(n)].chunk].length);
}

int AVI_seek_start(AviHandle *h)
{
    if (!h || h->mode != kModeRead) {
        setError(kAviErrNotPermitted);
        return -1;
    }
    h->cursor = 0;
    h->videoPos = 0;
    h->audioChunkPos = 0;
    h->audioBytePos = 0;
    // A jump left over from an earlier seek would otherwise carry the next video read away from
    // the start.
    h->jumpPending = false;
    return 0;
}

// Moves the position of AVI_read_frame only; AVI_read_data goes on from its own cursor. A negative
// n means the first frame, and one past the end leaves the position unchanged.
long AVI_set_video_position(AviHandle *h, long n, long *length)
{
    if (!h || h->mode != kModeRead) {
        setError(kAviErrNotPermitted);
        return -1;
    }
    const size_t position = n < 0 ? 0 : size_t(n);
    if (position >= h->video.size()) {
        setError(kAviErrNoIndex);
        return -1;
    }
    h->videoPos = position;
    const long bytes = long(h->chunks[h->video[position].chunk].length);
    if (length)
        *length = bytes;
    return bytes;
}

// Delivers the bare data without the frame head. On an error the position stays, so the call can
// be repeated with a larger buffer. 0 means the end, but an empty frame gives 0 too.
long AVI_read_frame(AviHandle *h, void *buffer, long capacity)
{
    if (!h || h->mode != kModeRead || !buffer) {
        setError(kAviErrNotPermitted);
        return -1;
    }
    if (h->videoPos >= h->video.size())
        return 0;
    const AviChunk &chunk = h->chunks[h->video[h->videoPos].chunk];
    if (long(chunk.length) > capacity || !preadAll(h->fd, buffer, chunk.length, chunk.pos + 8)) {
        setError(kAviErrRead);
        return -1;
    }
    ++h->videoPos;
    return long(chunk.length);
}

int AVI_set_audio_position(AviHandle *h, long byte)
{
    if (!h || h->mode != kModeRead) {
        setError(kAviErrNotPermitted);
        return -1;
    }
    const uint64_t target = byte < 0 ? 0 : uint64_t(byte);
    // The last chunk that starts at or before the byte.
    auto it = std::upper_bound(h->audio.begin(), h->audio.end(), target,
                               [](uint64_t value, const AviAudioEntry &e) { return value < e.bytesBefore; });
    // With chunks of 160 bytes, byte 200 lies in the second one: upper_bound stops at the chunk
    // starting at 320, one back starts at 160, and the offset inside is 40.
    h->audioChunkPos = it == h->audio.begin() ? 0 : size_t(it - h->audio.begin()) - 1;
    // A byte past the end gives an offset beyond the last chunk; AVI_read_audio then steps out of
    // it and returns 0.
    h->audioBytePos =
        h->audio.empty() ? 0 : target - std::min(target, h->audio[h->audioChunkPos].bytesBefore);
    return 0;
}

long AVI_set_audio_frame(AviHandle *h, long n, long *length)
{
    if (!h || h->mode != kModeRead) {
        setError(kAviErrNotPermitted);
        return -1;
    }
    // n comes from the caller; a chunk that does not exist is refused rather than indexed.
    if (h->audioChunkPos + 1 >= h->audio.size() || n < 0 || size_t(n) >= h->audio.size())
        return -1;
    h->audioChunkPos = size_t(n);
    // Reading starts at the first byte of the chosen chunk, whatever was left of the previous one.
    h->audioBytePos = 0;
    const long chunkLength = long(h->chunks[h->audio[size_t(n)].chunk].length);
    if (length)
        *length = chunkLength;
    return chunkLength;
}

// Joins audio data across chunk borders. At offset 40 of a 160-byte chunk, a request for 200 takes
// 120 bytes there and 80 from the next. Fewer bytes than asked mean the end of the audio.
long AVI_read_audio(AviHandle *h, void *buffer, long bytes)
{
    if (!h || h->mode != kModeRead || !buffer) {
        setError(kAviErrNotPermitted);
        return -1;
    }
    long done = 0;
    uint8_t *out = static_cast<uint8_t *>(buffer);
    while (done < bytes && h->audioChunkPos < h->audio.size()) {
        const AviChunk &chunk = h->chunks[h->audio[h->audioChunkPos].chunk];
        // Steps on lazily, at the next read, and passes over empty chunks the same way.
        if (h->audioBytePos >= chunk.length) {
            ++h->audioChunkPos;
            h->audioBytePos = 0;
            continue;
        }
        const uint64_t take = std::min<uint64_t>(chunk.length - h->audioBytePos, uint64_t(bytes - done));
        // Returns -1 even when earlier pieces of this call are already in the buffer, and the
        // position has moved past those.
        if (!preadAll(h->fd, out + done, take, chunk.pos + 8 + h->audioBytePos)) {
            setError(kAviErrRead);
            return -1;
        }
        done += long(take);
        h->audioBytePos += take;
    }
    return done;
}

// ---- errors ---------------------------------------------------------------------------------------------

int AVI_errno()
{
    return t_error;
}

const char *AVI_strerror()
{
    // The text belongs to the calling thread and holds until that thread calls this again.
    thread_local std::string text;
    const int n = t_error < 0 || t_error > 14 ? 14 : t_error;
    text = kMessages[n];
    // These are the codes for which setError saved errno, so the system's reason is added only to
    // them.
    if (n >= kAviErrOpen && n <= kAviErrClose)
        text += std::string(" - ") + std::strerror(t_systemError);
    return text.c_str();
}

void AVI_print_error(const char *text)
{
    const int n = t_error < 0 || t_error > 14 ? 14 : t_error;
    std::fprintf(stderr, "%s: %s\n", text ? text : "", kMessages[n]);
    if (n >= kAviErrOpen && n <= kAviErrClose)
        std::fprintf(stderr, "REASON: %s\n", std::strerror(t_systemError));
}

// ---- repair ---------------------------------------------------------------------------------------------

int AVI_repair(const char *path)
{
    if (!path) {
        setError(kAviErrOpen);
        return -1;
    }
    AviHandle *h = new (std::nothrow) AviHandle;
    if (!h) {
        setError(kAviErrNoMemory);
        return -1;
    }
    h->mode = kModeRepair;
    h->fd = open(path, O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    struct stat st;
    if (h->fd < 0 || fstat(h->fd, &st) != 0) {
        setError(kAviErrOpen);
        freeHandle(h);
        return -1;
    }
    h->fileSize = st.st_size > 0 ? uint64_t(st.st_size) : 0;
    uint8_t header[kAviHeaderBytes];
    // Chunks start behind the header, so a file shorter than that holds none to recover.
    if (h->fileSize < uint64_t(kAviHeaderBytes) || !preadAll(h->fd, header, sizeof header, 0)) {
        setError(kAviErrRead);
        freeHandle(h);
        return -1;
    }
    // Byte 44 is the low byte of the flag word that buildHeader puts at 32 + 12. A finished file
    // is left untouched and counts as success.
    if (header[44] & kHasIndexBit) {
        freeHandle(h);
        return 0;
    }
    // The list length includes its 4-byte type, so the body starts at 24. The upper bound keeps
    // the parse inside the header bytes that were read.
    const uint32_t hdrlLength = get32(header + 16);
    if (!sameTag(header, "RIFF") || !sameTag(header + 20, "hdrl") || hdrlLength < 4 ||
        hdrlLength > uint32_t(kAviHeaderBytes - 24) || !parseHdrl(h, header + 24, hdrlLength - 4)) {
        setError(kAviErrNotAvi);
        freeHandle(h);
        return -1;
    }
    const int audioChannels = h->audioChannels;
    // Yields the end of the last whole chunk, which becomes the write position: the new index goes
    // there, and what lies behind it is overwritten or cut off. The walk also collects the time
    // stamps and the first and last second.
    h->dataEnd = walkChunks(h, kAviHeaderBytes, h->fileSize, false);
    h->audioChannels = audioChannels;
    // Counted again from the chunks, as the early header holds only the values of its first
    // frames.
    h->videoFrames = 0;
    h->audioBytes = 0;
    for (const AviChunk &chunk : h->chunks) {
        uint8_t tag[4];
        if (!preadAll(h->fd, tag, 4, chunk.pos))
            break;
        const bool key = std::memcmp(tag, "00db", 4) == 0;
        uint8_t entry[kIndexEntryBytes];
        std::memcpy(entry, tag, 4);
        put32(entry + 4, key ? kIndexFlagKey : 0);
        // The entries take the same form as those of writeChunk: absolute offsets, and the length
        // of the data alone.
        put32(entry + 8, uint32_t(chunk.pos));
        put32(entry + 12, chunk.length);
        h->index.insert(h->index.end(), entry, entry + kIndexEntryBytes);
        if (chunk.video)
            ++h->videoFrames;
        else
            h->audioBytes += chunk.length;
    }
    h->mode = kModeWrite;
    // Closes the file just as the writer would have: index, time stamps, then a header with the
    // index bit, so a second repair finds nothing to do.
    const int result = finish(h);
    freeHandle(h);
    return result == 0 ? 0 : -1;
}

} // namespace kxplay
