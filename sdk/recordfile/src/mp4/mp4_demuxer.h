// Reads an MP4 record file written by mp4_muxer back as the frames that were written: each sample
// with its stored frame head, video again as Annex B. MP4 files of other origin are refused.
#pragma once
#include <cstdint>
#include <memory>
#include <vector>

#include "atom_basic.h"
#include "atom_trak.h"
#include "mp4file.h"

namespace kxplay {

class mp4_demuxer
{
public:
    mp4_demuxer();
    explicit mp4_demuxer(const char *path);
    ~mp4_demuxer();
    mp4_demuxer(const mp4_demuxer &) = delete;
    mp4_demuxer &operator=(const mp4_demuxer &) = delete;

    /** Closes first, then opens and indexes path (a file whose writer died, or one cut short before the end
     *  of its index: by its sample records, up to the last whole sample).
     *  Returns 0; -1 (failed, unparsable, no frame-head box or inconsistent tables), -2 (no such file),
     *  -3 (access denied), -5 (a record file of another maker) or -6 (not one of our MP4 files). */
    int open(const char *path);
    /** 0 for our own MP4 file, -5 for a record file of another maker, -6 otherwise; position back at 0. */
    int get_mp4_file_type();
    int close();
    /** Delivers the frame that starts at the current position into buffer (capacity bytes) and adds
     *  its length to size. Returns 0; -1 at the end; kRecordFrameTooLarge with size set to the bytes
     *  needed when the frame does not fit (it stays next); -7 after moving on past a sample that is empty
     *  or cannot be read, or past bytes where no sample starts. Samples the tables promise beyond what the
     *  file holds are reported once: by such a -7, or else by a -7 in place of the first -1. A file whose
     *  writer died gives its whole samples, then kRecordCutShort once in place of the first -1 when it
     *  ends inside one. */
    int ReadFrame(void *buffer, int &size, int capacity);
    /** Steps over the frame at the current position. Returns 0, or -1 when there is nothing to step over. */
    int SkipFrame();
    /** Moves to the first key frame at or after time. Returns 0, or -1 (position unchanged). */
    int SeekByTime(uint64_t time);
    int SeekByKeyFrameIndex(int index);
    int GetKeyFrameCount() { return get_total_key_frame_count(); }
    int get_total_key_frame_count();
    /** Times of the first and last video frame (the second frame when it is a 'V' frame).
     *  Returns 0, or -1 without a video track. */
    int GetTimeRange(uint64_t &start, uint64_t &end);

    bool is_open() const { return m_file.is_open(); }

private:
    int do_after_read_all();
    /** Where the sample records begin in a file laid out as our writer does ("ftyp", then "free" and an
     *  "mdat" head, or a 64-bit "mdat" head; the first record there) whose index cannot be whole: its
     *  writer died (an "mdat" of size 0), or the file ends inside "mdat", inside a box after it, or before
     *  the movie box and the frame-head box. dataEnd is where the records end at the latest.
     *  -1 for any other file. */
    int64_t cut_records_start(int64_t &dataEnd);
    /** True when the top-level boxes from position (the end of "mdat") on run past the end of the file, or
     *  the file ends right there or right after the movie box. */
    bool index_cut_short(int64_t position);
    /** Builds the tracks from the sample records from position up to dataEnd, as far as samples are
     *  whole. Returns 0, or -1 when there is none. */
    int recover_from_records(int64_t position, int64_t dataEnd);
    /** The readable samples and the video track's key frames, once the tracks hold their samples. */
    void index_tracks();
    /** Lists where the samples that can be read start, and notes samples the file does not hold. */
    void index_samples();
    int read_at(uint8_t *buffer, int &size, int capacity, int64_t position);
    static int needed_size(uint64_t headLength, uint64_t payload);
    int deliver_video(uint8_t *buffer, int &size, int capacity, int32_t sample);
    int deliver_audio(uint8_t *buffer, int &size, int capacity, int32_t sample);
    /** The track's sample that can be read and starts at position, or -1. */
    int32_t find_sample(const atom_trak *track, int64_t position) const;
    /** Passes over a sample that cannot be read, and those right after it in the track that cannot
     *  either, never to give them again. Returns -7. */
    int skip_sample(atom_trak *track, int32_t sample);
    /** Moves to the nearest sample after position: -7, or -1 (position unchanged) when there is none. */
    int skip_to_next_sample(int64_t position);
    int64_t next_sample_offset(int64_t after) const;
    /** False for an empty sample or one that runs past the end of the file. */
    bool inside_file(const mp4_sample_location &location) const;
    static uint8_t head_type(const atom_trak *track, size_t sample);
    static uint64_t head_time(const atom_trak *track, size_t sample);

    struct sample_start
    {
        int64_t offset;
        int32_t track; // 0 video, 1 audio
        int32_t sample;
    };

    mp4file m_file;
    int64_t m_length = 0;
    /** Samples that can be read, by offset: lookups by position stay fast in any table order. */
    std::vector<sample_start> m_starts;
    bool m_damaged = false; // the tables promise samples the file does not hold
    bool m_damageReported = false;
    bool m_cutShort = false; // the file ends inside a sample its writer did not finish
    bool m_cutReported = false;
    std::unique_ptr<atom_basic> m_root;
    atom_trak *m_audio = nullptr;
    atom_trak *m_video = nullptr;
    bool m_seekMark = true;
    int64_t m_pendingJump = 0;
};

} // namespace kxplay
