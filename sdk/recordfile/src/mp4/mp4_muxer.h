// Writes frames (40-byte head and payload) into an MP4 file while they arrive: "ftyp" and the "mdat"
// head first, the samples interleaved in arrival order, each behind its sample record, and at close the
// movie box and the frame-head box that keeps each sample's head for our own reader.
#pragma once
#include <cstdint>
#include <memory>
#include <vector>

#include "atom_basic.h"
#include "atom_trak.h"
#include "mp4_picture_order.h"
#include "mp4file.h"

struct g726_state_s;

namespace kxplay {

class atom_mvhd;

/** In "mdat", before each sample: its stored head (kStoredHeadLength bytes), its length in the file and its
 *  track (0 video, 1 audio), both big-endian 32-bit. Other readers pass over these bytes (the sample
 *  tables point past them); ours finds the samples of a file whose writer died by them. */
constexpr size_t kSampleRecordLength = kStoredHeadLength + 8;

class mp4_muxer
{
public:
    mp4_muxer();
    explicit mp4_muxer(const char *path);
    ~mp4_muxer();
    mp4_muxer(const mp4_muxer &) = delete;
    mp4_muxer &operator=(const mp4_muxer &) = delete;

    /** Finishes any open record, then creates path. Returns 0, -1, -2 (no such directory) or -3. */
    int open(const char *path);
    /** Finishes the file (movie box, frame-head box), resets and closes.
     *  Returns 0, or -1 when the file could not be written completely. */
    int close();
    /** Writes one frame. size must cover the head and FrameSize payload bytes.
     *  Returns 0, or -1 when the frame is malformed or the file could not be written. */
    int WriteFrame(const void *frame, int size);

    bool is_open() const { return m_file.is_open(); }

private:
    int add_video_track(uint32_t timescale, int width, int height, int codec);
    int add_audio_track(uint32_t rate, int channels, int bits, int codec);
    int write_sample(const uint8_t *data, uint32_t size, const uint8_t *head, int head_length, uint64_t time,
                     uint8_t frame_type, int codec);
    int build_root_atom();
    int update_file_size(uint64_t payloadBytes);
    int write_free_tag();
    void reset();
    int64_t sample_duration(atom_trak *track, uint64_t time, uint64_t &lastTime, bool &hasLast);

    mp4file m_file;
    std::unique_ptr<atom_basic> m_root;
    atom_trak *atom_trak_audio_ = nullptr;
    atom_trak *atom_trak_video_ = nullptr;
    atom_basic *m_mdat = nullptr;
    atom_mvhd *m_mvhd = nullptr;
    uint32_t m_audioTimescale = 0;
    uint32_t m_videoTimescale = 0;
    uint64_t m_lastVideoTime = 0;
    uint64_t m_lastAudioTime = 0;
    bool m_hasLastVideoTime = false;
    bool m_hasLastAudioTime = false;
    bool m_h264 = true;
    int32_t m_nextTrackId = 1;
    uint64_t m_creationTime = 0;
    int m_g726Bits = 0;
    g726_state_s *m_g726 = nullptr;
    std::vector<int16_t> m_pcm;
    std::vector<uint8_t> m_scratch;
    struct nal_span
    {
        const uint8_t *data;
        size_t length;
    };
    std::vector<nal_span> m_units;    // of the frame being written
    mp4_picture_order m_pictureOrder; // of the video track
    bool m_videoTrackAdded = false;
    bool m_audioTrackAdded = false;
};

/** True for the video codec codes whose payload is an Annex B stream (H.264 and H.265). */
bool is_annexb_codec(int codec);
/** True for the video codec codes stored as H.265 ("hvc1"). */
bool is_h265_codec(int codec);

} // namespace kxplay
