// A small RIFF/AVI layer with a C-style interface. Files keep the standard skeleton (2048-byte header with
// hdrl and movi, an idx1 index) so other players show the video; every chunk also carries the frame's
// 40-byte head behind its data (48 bytes with the block header for audio), and a table of the video
// frames' time stamps follows idx1. The own reader uses those for times, seeking and 'V' frames.
// Errors are also left in a per-thread error number (AVI_strerror).
#pragma once
#include <cstdint>

namespace kxplay {

struct AviHandle;

/** Error numbers of the layer. */
enum AviError : int
{
    kAviErrNone = 0,
    kAviErrSizeLimit = 1,
    kAviErrOpen = 2,
    kAviErrRead = 3,
    kAviErrWrite = 4,
    kAviErrWriteIndex = 5,
    kAviErrClose = 6,
    kAviErrNotPermitted = 7,
    kAviErrNoMemory = 8,
    kAviErrNotAvi = 9,
    kAviErrNoHeader = 10,
    kAviErrNoMovi = 11,
    kAviErrNoVideo = 12,
    kAviErrNoIndex = 13
};

/** Results of AVI_read_data. */
enum AviReadResult : int
{
    kAviReadEnd = 0,
    kAviReadVideo = 1,
    kAviReadAudio = 2,
    kAviReadVideoTooLarge = -1,
    kAviReadAudioTooLarge = -2,
    kAviReadSkipped = -3, // damaged or unknown data was passed over here; reading goes on after it
    kAviReadCutShort = -4 // the file ends inside a chunk (a writer that died); the next read is the end
};

constexpr int kAviHeaderBytes = 2048;
constexpr int kAviVideoTrailerBytes = 40;
constexpr int kAviAudioTrailerBytes = 48;
/** A file never grows past this many bytes. */
constexpr uint64_t kAviMaxFileBytes = 2000000000;

/** Opens path for writing (read-write, made 0600 whatever the umask; an old file is emptied with the
 *  first header).
 *  Returns null on failure (error 2 or 8). Release with AVI_close. */
AviHandle *AVI_open_output_file(const char *path);
void AVI_set_video(AviHandle *h, int width, int height, double fps, const char *compressor, int bitCount);
void AVI_set_audio(AviHandle *h, int channels, long rate, int bits, int blockDataSize, long bitRate,
                   int formatTag);
/** Appends a video chunk: data, then the trailer (the frame head, whose Time goes to the table).
 *  Returns 0 or -1 (errors 1, 4, 7). */
int AVI_write_frame(AviHandle *h, const void *data, long length, bool keyframe, const void *trailer,
                    int trailerLength);
/** Appends an audio chunk ("01wb"). Returns 0 or -1. */
int AVI_write_audio(AviHandle *h, const void *data, long length, const void *trailer, int trailerLength);
/** Indexes the last written frame once more as a key frame. Returns 0, or -1 when reading. */
int AVI_dup_frame(AviHandle *h);
/** Bytes a writer may still add before the size limit; 0 when reading. */
long AVI_bytes_remain(AviHandle *h);
/** A writer writes idx1, the time-stamp table and the final header; then the file is closed and h freed.
 *  Returns 0, or -1 when finishing failed (the file then lacks its index). */
int AVI_close(AviHandle *h);

/** Opens path for reading; getIndex 0 skips the index (only sequential reading then).
 *  Every length, offset and count read is checked against the file. Without an index that matches the
 *  chunks, the chunks are walked: an unknown or damaged one is passed over to the next whole media chunk
 *  and reported by AVI_read_data where it was. Returns null with the error set. */
AviHandle *AVI_open_input_file(const char *path, int getIndex);
/** Reads the next chunk: video as the stored head then the data; audio as the head (payload length =
 *  block length), the 4-byte block header, then the data. Returns an AviReadResult; a chunk larger than
 *  capacity is stepped over; a loss (kAviReadSkipped, kAviReadCutShort) is reported once where it lies. */
int AVI_read_data(AviHandle *h, void *buffer, long capacity);
/** Bytes AVI_read_data needs for the next chunk; 0 at the end. */
long AVI_next_data_size(AviHandle *h);
/** Steps over the next chunk. Returns 0, or -1 at the end. */
int AVI_skip_data(AviHandle *h);
/** Moves to the last seekable frame at or before t (a 'V' frame by way of its 'I' frame); the first frame
 *  when there is none. Needs the time-stamp table. */
void AVI_seek_by_time(AviHandle *h, uint64_t t);
void AVI_get_time_range(AviHandle *h, uint64_t *begin, uint64_t *end);
uint64_t AVI_get_first_frame_time(AviHandle *h);
/** Rebuilds reference information from the stored heads. Returns 0 or -1. */
int AVI_read_ref_frame_info(AviHandle *h);

long AVI_video_frames(AviHandle *h);
int AVI_video_width(AviHandle *h);
int AVI_video_height(AviHandle *h);
double AVI_video_frame_rate(AviHandle *h);
const char *AVI_video_compressor(AviHandle *h);
int AVI_audio_channels(AviHandle *h);
int AVI_audio_bits(AviHandle *h);
int AVI_audio_format(AviHandle *h);
long AVI_audio_rate(AviHandle *h);
long AVI_audio_bytes(AviHandle *h);
/** Data length of video frame n; 0 out of range; -1 when not reading. */
long AVI_frame_size(AviHandle *h, long n);
/** Back to the first chunk. Returns 0, or -1 when not reading. */
int AVI_seek_start(AviHandle *h);
/** Video read position n (negative: 0); returns that frame's data length, -1 when not reading or out of
 *  range. */
long AVI_set_video_position(AviHandle *h, long n, long *length);
/** Reads the data of the frame at the video read position and advances. Returns its length, 0 past the
 *  end, -1 on errors. */
long AVI_read_frame(AviHandle *h, void *buffer, long capacity);
/** Audio read position by bytes from the start (negative: 0). Returns 0 or -1. */
int AVI_set_audio_position(AviHandle *h, long byte);
/** Audio read position at the start of audio chunk n. Returns that chunk's length (also in *length), or
 *  -1 when the position is already at or past the last chunk or n is not a chunk. */
long AVI_set_audio_frame(AviHandle *h, long n, long *length);
/** Reads up to bytes of audio data from the audio read position. Returns the bytes read, or -1. */
long AVI_read_audio(AviHandle *h, void *buffer, long bytes);

/** The message of the current error number (with the system's text for errors 2 to 6). */
const char *AVI_strerror();
/** Prints "text: message" to stderr. */
void AVI_print_error(const char *text);
/** Current error number. */
int AVI_errno();

/** Gives a file whose writer died an idx1 and a time-stamp table and its final header. A finished file
 *  is left unchanged. Returns 0, or -1 (errors 2, 6, 8). */
int AVI_repair(const char *path);

} // namespace kxplay
