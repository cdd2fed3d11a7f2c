// One track of an MP4 record file and all its per-track state: the sample records while writing,
// the sample locations, stored frame heads and key-frame index while reading.
#pragma once
#include <cstdint>
#include <vector>

#include "atom_basic.h"

namespace kxplay {

enum KXTrakType : int32_t
{
    KXTrakUnknown = -1,
    KXTrakVideo = 0,
    KXTrakAudio = 1
};

/** Bytes kept per sample in the frame-head box: the 40-byte head and the first 8 payload bytes. */
constexpr size_t kStoredHeadLength = 48;
/** Bytes of the first key frame kept to build "avcC" or "hvcC". */
constexpr size_t kKeyPrefixCapacity = 1024;

/** A sample as written (one per sample, in write order). */
struct mp4_sample_record
{
    int64_t offset;            // file offset of the first byte
    int64_t duration;          // track timescale, time since the track's previous sample
    uint32_t size;             // bytes
    uint32_t samples_in_chunk; // on the first record of a chunk; 1 on the others
    uint32_t chunk_number;     // 1-based on the first record of a chunk, 0 on the others
    uint32_t sample_count;     // 1
    uint32_t flags;            // 1 key frame, 2 other
};

/** Where a sample lies, as read back from the sample tables. */
struct mp4_sample_location
{
    uint32_t size;
    int64_t offset;
    int64_t duration;
};

/** True for a sample of at least one byte that lies wholly within a file of length bytes. */
inline bool sample_inside(const mp4_sample_location &l, int64_t length)
{
    return l.size > 0 && l.offset >= 0 && l.offset <= length && l.size <= uint64_t(length - l.offset);
}

/** A key frame ('I' or 'V') of the video track, in file order. */
struct mp4_key_frame
{
    uint64_t time;         // frame head Time
    int64_t offset;        // the key frame's sample
    int64_t decode_offset; // where decoding starts: the frame itself, or the 'I' frame before a 'V'
    uint8_t skip;          // set by GetTimeRange for a leading reference-only 'I' frame
};

class atom_trak : public atom_container
{
public:
    /** A track to write: kind, the muxer's next track ID. */
    atom_trak(mp4file *file, KXTrakType kind, int32_t track_id);
    /** A track being read: kind unknown until its "hdlr". */
    explicit atom_trak(mp4file *file);

    /** Parses the children with this track as context, then builds the sample locations. */
    int read(int64_t payload_size, atom_trak *track) override;

    /** Appends a sample record and its stored head (writing). */
    void add_sample(int64_t offset, uint32_t size, int64_t duration, bool key, const uint8_t *head);
    /** Groups the samples into chunks (writing, once at close). */
    void build_chunks_write();
    /** Creates "tkhd" and "mdia" with everything below it (writing, once at close). */
    void build_atoms(bool h264, const std::vector<uint8_t> &config);
    /** Per-sample "stts" deltas: each sample lasts until the next one; the last repeats the one before. */
    std::vector<int64_t> sample_deltas() const;
    /** Total duration in milliseconds, rounded up. */
    uint64_t duration_ms() const;
    /** Builds the sample locations from "stco"/"co64", "stsc", "stsz" and "stts" (reading). */
    int build_chunks_read();

    KXTrakType m_kind;
    int32_t m_trackId;
    int32_t m_codec = 0;
    int32_t m_language;
    uint32_t m_timescale = 0;
    int64_t m_totalDuration = 0;
    int32_t m_audioChannels = 1;
    int32_t m_audioSampleSize = 16;
    int64_t m_chunkBaseOffset = 0;
    int64_t m_totalBytes = 0;
    int32_t m_height = 0;
    int32_t m_width = 0;
    int32_t m_sampleCount = 0;
    int64_t m_numberOfSamples = 0;
    int64_t m_numberOfChunks = 0;
    int32_t has_keyframes = 0;
    std::vector<mp4_sample_record> m_samples;
    std::vector<uint8_t> m_keyPrefix;
    bool m_keyPrefixSaved = false;
    bool m_keyPrefixCut = false; // the key frame was longer than the prefix
    std::vector<uint8_t> m_storedHeads;
    std::vector<mp4_sample_location> m_locations;
    std::vector<mp4_key_frame> m_keyFrames;
    /** Per sample, presentation minus decode time (writing); empty when pictures are not reordered. */
    std::vector<int64_t> m_compositionOffsets;
    int32_t m_nextSample = 0;
};

/** ISO 639-2/T code packed into 15 bits (letter - 0x60 per 5 bits); -1 for a letter below 0x60. */
int ff_mov_iso639_to_lang(const char lang[4]);

} // namespace kxplay
