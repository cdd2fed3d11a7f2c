// The leaf boxes the MP4 record file writes or decodes.
#pragma once
#include <cstdint>
#include <vector>

#include "atom_basic.h"

namespace kxplay {

class atom_trak;

/** "ftyp": built at construction; "avc1" among the brands when the stream is H.264. */
class atom_ftyp : public atom_basic
{
public:
    atom_ftyp(mp4file *file, bool avc1Brand);
    void write() override {}
};

/** An 8-byte "free" box and the "mdat" header (size patched at close), built at construction. */
class atom_mdat : public atom_basic
{
public:
    static constexpr int64_t kHeadLength = 16;
    explicit atom_mdat(mp4file *file);
    void write() override {}
};

class atom_mvhd : public atom_basic
{
public:
    explicit atom_mvhd(mp4file *file) : atom_basic(file, "mvhd") {}
    void write() override;
    uint64_t m_durationMs = 0;
    uint64_t m_creationTime = 0;
    uint32_t m_nextTrackId = 1;
};

/** A box that takes its fields from its track. */
class atom_track_box : public atom_basic
{
public:
    atom_track_box(mp4file *file, const char *type, atom_trak *track) : atom_basic(file, type), m_track(track)
    {}

protected:
    atom_trak *m_track;
};

class atom_tkhd : public atom_track_box
{
public:
    atom_tkhd(mp4file *file, atom_trak *track) : atom_track_box(file, "tkhd", track) {}
    void write() override;
    int read(int64_t payload_size, atom_trak *track) override;
};

class atom_mdhd : public atom_track_box
{
public:
    atom_mdhd(mp4file *file, atom_trak *track) : atom_track_box(file, "mdhd", track) {}
    void write() override;
};

class atom_hdlr : public atom_track_box
{
public:
    atom_hdlr(mp4file *file, atom_trak *track) : atom_track_box(file, "hdlr", track) {}
    void write() override;
    int read(int64_t payload_size, atom_trak *track) override;
};

class atom_vmhd : public atom_basic
{
public:
    explicit atom_vmhd(mp4file *file) : atom_basic(file, "vmhd") {}
    void write() override;
};

class atom_smhd : public atom_basic
{
public:
    explicit atom_smhd(mp4file *file) : atom_basic(file, "smhd") {}
    void write() override;
};

class atom_dref : public atom_basic
{
public:
    explicit atom_dref(mp4file *file) : atom_basic(file, "dref") {}
    void write() override;
};

/** "stsd" with one sample entry child. */
class atom_stsd : public atom_basic
{
public:
    explicit atom_stsd(mp4file *file) : atom_basic(file, "stsd") {}
    void write() override;
};

/** "avc1" or "hvc1" sample entry; its child is the configuration box. */
class atom_video : public atom_track_box
{
public:
    atom_video(mp4file *file, atom_trak *track, bool h264)
        : atom_track_box(file, h264 ? "avc1" : "hvc1", track)
    {}
    void write() override;
};

/** A decoder configuration record box; without a record it has no bytes and is left out. */
class atom_config : public atom_basic
{
public:
    atom_config(mp4file *file, const char *type, std::vector<uint8_t> record)
        : atom_basic(file, type), m_record(std::move(record))
    {}
    void write() override;

private:
    std::vector<uint8_t> m_record;
};

class atom_avcC : public atom_config
{
public:
    atom_avcC(mp4file *file, std::vector<uint8_t> record) : atom_config(file, "avcC", std::move(record)) {}
};

class atom_hvcC : public atom_config
{
public:
    atom_hvcC(mp4file *file, std::vector<uint8_t> record) : atom_config(file, "hvcC", std::move(record)) {}
};

/** Audio sample entry, typed by the track's codec code. */
class atom_audio : public atom_track_box
{
public:
    atom_audio(mp4file *file, atom_trak *track);
    void write() override;
};

class atom_stts : public atom_track_box
{
public:
    atom_stts(mp4file *file, atom_trak *track) : atom_track_box(file, "stts", track) {}
    void write() override;
    int read(int64_t payload_size, atom_trak *track) override;
    /** (sample count, sample delta) */
    std::vector<std::pair<uint32_t, uint32_t>> m_entries;
};

/** Composition offsets (written only): version 1, signed, so no picture needs shifting. */
class atom_ctts : public atom_track_box
{
public:
    atom_ctts(mp4file *file, atom_trak *track) : atom_track_box(file, "ctts", track) {}
    void write() override;
};

class atom_stss : public atom_track_box
{
public:
    atom_stss(mp4file *file, atom_trak *track) : atom_track_box(file, "stss", track) {}
    void write() override;
    int read(int64_t payload_size, atom_trak *track) override;
    std::vector<uint32_t> m_entries; // 1-based sample numbers
};

class atom_stsc : public atom_track_box
{
public:
    atom_stsc(mp4file *file, atom_trak *track) : atom_track_box(file, "stsc", track) {}
    void write() override;
    int read(int64_t payload_size, atom_trak *track) override;
    /** (first chunk, samples per chunk) */
    std::vector<std::pair<uint32_t, uint32_t>> m_entries;
};

class atom_stsz : public atom_track_box
{
public:
    atom_stsz(mp4file *file, atom_trak *track) : atom_track_box(file, "stsz", track) {}
    void write() override;
    int read(int64_t payload_size, atom_trak *track) override;
    uint32_t m_sampleSize = 0;
    uint32_t m_count = 0;
    std::vector<uint32_t> m_sizes;
};

/** "stco" or "co64". */
class atom_stco : public atom_track_box
{
public:
    atom_stco(mp4file *file, atom_trak *track, const char *type) : atom_track_box(file, type, track) {}
    void write() override;
    int read(int64_t payload_size, atom_trak *track) override;
    std::vector<uint64_t> m_offsets;
};

/** One entry of the frame-head box: a track's stored heads. */
struct mp4_frame_head_entry
{
    uint32_t track_id;
    std::vector<uint8_t> data;
};

/** "free" box as read: the frame-head box entries. */
class atom_free : public atom_basic
{
public:
    explicit atom_free(mp4file *file) : atom_basic(file, "free") {}
    int read(int64_t payload_size, atom_trak *track) override;
    std::vector<mp4_frame_head_entry> m_entries;
};

} // namespace kxplay
