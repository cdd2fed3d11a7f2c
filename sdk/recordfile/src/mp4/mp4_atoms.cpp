/*
 * Turns the state of a track or movie into the bytes of each box and decodes the boxes needed for
 * reading. A write() collects its fields in a local buffer and hands it to set_own, with the size
 * field still 0 until update_size fills it in. The track's samples, chunk numbers and durations
 * must therefore be final before the writers run. The read() methods take the payload from the
 * current file position, pass IDs, kind and counts to the track if there is one, and keep the
 * tables in the box, where atom_trak::build_chunks_read combines them.
 */
#include "mp4_atoms.h"

#include <algorithm>
#include <cassert>
#include <climits>
#include <cstring>

#include "atom_trak.h"

namespace kxplay {

namespace {
const uint32_t kMatrix[9] = {0x00010000, 0, 0, 0, 0x00010000, 0, 0, 0, 0x40000000};

void put_matrix(box_bytes &out)
{
    for (uint32_t v : kMatrix)
        out.u32(v);
}

// Reads the payload of a box into memory; the parser has checked it against the file.
bool read_payload(mp4file *file, int64_t payload_size, std::vector<uint8_t> &out)
{
    // A negative size would turn into a huge size_t in the resize below.
    if (payload_size < 0)
        return false;
    out.resize(size_t(payload_size));
    return file->read(out.data(), payload_size) == 1;
}
} // namespace

// The brand list varies, so the size is taken from the finished buffer: 32 bytes with "avc1", 28
// without. The box is complete at construction and does not depend on update_size.
atom_ftyp::atom_ftyp(mp4file *file, bool avc1Brand) : atom_basic(file, "ftyp")
{
    std::vector<uint8_t> bytes;
    box_bytes out(bytes);
    out.header("ftyp");
    out.fourcc("isom");
    out.u32(0x00000200);
    out.fourcc("isom");
    out.fourcc("iso2");
    if (avc1Brand)
        out.fourcc("avc1");
    out.fourcc("mp41");
    put_be32(bytes.data(), uint32_t(bytes.size()));
    set_own(std::move(bytes));
}

// The own bytes are two headers: an empty 8-byte "free" box, then "mdat" with size 0, which the
// format reads as reaching to the end of the file. Together they take 16 bytes, as much as one
// "mdat" header with a 64-bit size.
atom_mdat::atom_mdat(mp4file *file) : atom_basic(file, "mdat")
{
    std::vector<uint8_t> bytes;
    box_bytes out(bytes);
    out.u32(8);
    out.fourcc("free");
    out.u32(0);
    out.fourcc("mdat");
    set_own(std::move(bytes));
}

void atom_mvhd::write()
{
    // All ones in the 32-bit field means an unknown duration, so that value already needs version
    // 1 with its 64-bit times.
    const bool large = m_durationMs >= 0xFFFFFFFFull;
    std::vector<uint8_t> bytes;
    box_bytes out(bytes);
    out.full_header("mvhd", large ? 1 : 0, 0);
    if (large) {
        out.u64(m_creationTime);
        out.u64(m_creationTime);
        // The movie timescale is 1000, which makes the durations here and in "tkhd" milliseconds.
        out.u32(1000);
        out.u64(m_durationMs);
    } else {
        out.u32(uint32_t(m_creationTime));
        out.u32(uint32_t(m_creationTime));
        out.u32(1000);
        out.u32(uint32_t(m_durationMs));
    }
    // Rate 1.0 in 16.16 and volume 1.0 in 8.8 fixed point, then reserved bytes.
    out.u32(0x00010000);
    out.u16(0x0100);
    out.zeros(10);
    put_matrix(out);
    out.zeros(24);
    out.u32(m_nextTrackId);
    set_own(std::move(bytes));
}

// The duration is in the movie's milliseconds, not in track ticks as in "mdhd". Version 1 starts
// at 0x7FFFFFFF, so a 32-bit duration also stays positive for a reader that treats it as signed.
void atom_tkhd::write()
{
    const uint64_t durationMs = m_track->m_numberOfSamples > 0 ? m_track->duration_ms() : 0;
    const bool large = durationMs >= 0x7FFFFFFFull;
    std::vector<uint8_t> bytes;
    box_bytes out(bytes);
    // Flag 1 marks the track as enabled.
    out.full_header("tkhd", large ? 1 : 0, 0x000001);
    if (large) {
        out.u64(0);
        out.u64(0);
        out.u32(uint32_t(m_track->m_trackId));
        out.u32(0);
        out.u64(durationMs);
    } else {
        out.u32(0);
        out.u32(0);
        out.u32(uint32_t(m_track->m_trackId));
        out.u32(0);
        out.u32(uint32_t(durationMs));
    }
    out.zeros(12);
    // Full volume (1.0 in 8.8) for sound, 0 for pictures.
    out.u16(m_track->m_kind == KXTrakAudio ? 0x0100 : 0);
    out.u16(0);
    put_matrix(out);
    if (m_track->m_kind == KXTrakVideo) {
        // The display size is 16.16 fixed point: 1920 is stored as 0x07800000.
        out.u32(uint32_t(m_track->m_width) << 16);
        out.u32(uint32_t(m_track->m_height) << 16);
    } else {
        out.u32(0);
        out.u32(0);
    }
    set_own(std::move(bytes));
}

// Takes nothing but the track ID, whose place depends on the version: after the version byte come
// 3 flag bytes and two times of 4 or 8 bytes each, so the ID starts at payload byte 12 or, for
// version 1, at byte 20.
int atom_tkhd::read(int64_t payload_size, atom_trak *track)
{
    uint8_t version = 0;
    if (payload_size < 1 || m_file->read(&version, 1) != 1)
        return -1;
    const int64_t skip = 3 + (version == 1 ? 16 : 8);
    uint8_t id[4];
    if (payload_size < 1 + skip + 4 || m_file->fseek(skip, SEEK_CUR) != 0 || m_file->read(id, 4) != 1)
        return -1;
    if (track)
        track->m_trackId = int32_t(get_be32(id));
    return 0;
}

// The duration is in the track's own timescale, written next to it. The switch to 64-bit fields
// follows the same signed limit as "tkhd".
void atom_mdhd::write()
{
    const int64_t duration = m_track->m_numberOfSamples > 0 ? m_track->m_totalDuration : 0;
    const bool large = duration >= 0x7FFFFFFF;
    std::vector<uint8_t> bytes;
    box_bytes out(bytes);
    out.full_header("mdhd", large ? 1 : 0, 0);
    if (large) {
        out.u64(0);
        out.u64(0);
        out.u32(m_track->m_timescale);
        out.u64(uint64_t(duration));
    } else {
        out.u32(0);
        out.u32(0);
        out.u32(m_track->m_timescale);
        out.u32(uint32_t(duration));
    }
    // The three packed letters use the low 15 bits, and the top bit stays 0 for a valid code.
    out.u16(uint32_t(m_track->m_language));
    out.u16(0);
    set_own(std::move(bytes));
}

void atom_hdlr::write()
{
    // The handler type has no value for an unknown kind, so the kind must be set before writing.
    assert(m_track->m_kind == KXTrakVideo || m_track->m_kind == KXTrakAudio);
    const bool video = m_track->m_kind == KXTrakVideo;
    std::vector<uint8_t> bytes;
    box_bytes out(bytes);
    out.full_header("hdlr", 0, 0);
    out.u32(0);
    out.fourcc(video ? "vide" : "soun");
    out.zeros(12);
    const char *name = video ? "VideoHandler" : "SoundHandler";
    // The name is a C string in the file, so its terminating zero is written too.
    out.bytes(name, std::strlen(name) + 1);
    set_own(std::move(bytes));
}

// The handler type is at payload byte 8, after version, flags and a 4-byte field. Another type is
// no error: the track keeps its present kind. The name that follows is not read.
int atom_hdlr::read(int64_t payload_size, atom_trak *track)
{
    uint8_t fields[12];
    if (payload_size < int64_t(sizeof fields) || m_file->read(fields, sizeof fields) != 1)
        return -1;
    if (track) {
        if (std::memcmp(fields + 8, "vide", 4) == 0)
            track->m_kind = KXTrakVideo;
        else if (std::memcmp(fields + 8, "soun", 4) == 0)
            track->m_kind = KXTrakAudio;
    }
    return 0;
}

void atom_vmhd::write()
{
    std::vector<uint8_t> bytes;
    box_bytes out(bytes);
    // The format requires flag 1 here. The zeros below are the plain copy mode and its unused
    // colour.
    out.full_header("vmhd", 0, 0x000001);
    out.zeros(8);
    set_own(std::move(bytes));
}

void atom_smhd::write()
{
    std::vector<uint8_t> bytes;
    box_bytes out(bytes);
    out.full_header("smhd", 0, 0);
    // Balance 0 is the centre; the other two bytes are reserved.
    out.zeros(4);
    set_own(std::move(bytes));
}

// The single entry is a 12-byte "url " box laid out by hand. Its flag 1 says that the media is in
// this same file, which is why no address follows.
void atom_dref::write()
{
    std::vector<uint8_t> bytes;
    box_bytes out(bytes);
    out.full_header("dref", 0, 0);
    out.u32(1);
    out.u32(12);
    out.fourcc("url ");
    out.u8(0);
    out.u24(0x000001);
    set_own(std::move(bytes));
}

void atom_stsd::write()
{
    std::vector<uint8_t> bytes;
    box_bytes out(bytes);
    out.full_header("stsd", 0, 0);
    // The entry count is fixed, so exactly one sample entry must be added as a child.
    out.u32(1);
    set_own(std::move(bytes));
    // The children have to be written here because this override replaces the base method that
    // would do it.
    for (atom_basic *child : m_children)
        child->write();
}

void atom_video::write()
{
    std::vector<uint8_t> bytes;
    box_bytes out(bytes);
    out.header(m_type);
    out.zeros(6);
    // Index of the data reference, 1-based: the single entry of "dref".
    out.u16(1);
    out.zeros(16);
    // Whole pixels in 16 bits, unlike the fixed-point size in "tkhd".
    out.u16(uint32_t(m_track->m_width));
    out.u16(uint32_t(m_track->m_height));
    // 72 dpi in 16.16 fixed point, horizontally and vertically.
    out.u32(0x00480000);
    out.u32(0x00480000);
    out.u32(0);
    // One frame per sample, followed by an empty 32-byte compressor name.
    out.u16(1);
    out.zeros(32);
    // A depth of 24 bits; 0xFFFF is -1, meaning no colour table.
    out.u16(0x0018);
    out.u16(0xFFFF);
    set_own(std::move(bytes));
    for (atom_basic *child : m_children)
        child->write();
}

void atom_config::write()
{
    // With no record the box has no own bytes, not even a header, so it adds nothing to the file.
    // The length is reset by hand because set_own is not used on this path.
    if (m_record.empty()) {
        m_own.clear();
        m_ownLength = 0;
        return;
    }
    std::vector<uint8_t> bytes;
    box_bytes out(bytes);
    out.header(m_type);
    out.bytes(m_record.data(), m_record.size());
    set_own(std::move(bytes));
}

// The type is fixed here from m_codec, so a later change of the codec would not reach it. Two of
// the types contain a zero byte, where a C string would end after "ms"; set_type_bytes takes all
// four bytes. An unknown codec gets four zero bytes.
atom_audio::atom_audio(mp4file *file, atom_trak *track) : atom_track_box(file, "", track)
{
    switch (track->m_codec) {
    case 0:
        set_type_bytes("ms\x00\x01");
        break;
    case 1:
        set_type_bytes("alaw");
        break;
    case 2:
        set_type_bytes("ulaw");
        break;
    case 3:
        set_type_bytes("ms\x00\x61");
        break;
    default:
        set_type_bytes("\0\0\0\0");
        break;
    }
}

void atom_audio::write()
{
    const uint32_t rate = m_track->m_timescale;
    std::vector<uint8_t> bytes;
    box_bytes out(bytes);
    out.u32(0);
    out.bytes(m_type, 4);
    out.zeros(6);
    out.u16(1);
    out.u16(m_track->m_codec == 3 ? 1 : 0);
    out.u16(0);
    out.u32(0);
    out.u16(uint32_t(m_track->m_audioChannels));
    out.u16(uint32_t(m_track->m_audioSampleSize));
    out.u16(0);
    out.u16(0);
    // The rate is 16.16 fixed point, so 8000 becomes 0x1F400000. From 65536 on, the whole part no
    // longer fits and 0 is written; "mdhd" still holds the full value as its timescale.
    out.u32(rate >= 65536 ? 0 : rate << 16);
    set_own(std::move(bytes));
}

// Run-length coding of the deltas: 40, 50, 50 become (1, 40) and (2, 50). Clearing the entries
// first lets the box be written again without doubling them.
void atom_stts::write()
{
    m_entries.clear();
    for (int64_t delta : m_track->sample_deltas()) {
        // Negative deltas become 0 and overlong ones the 32-bit maximum, as a plain cast would
        // wrap them.
        const uint32_t value = delta < 0 ? 0 : delta > 0xFFFFFFFF ? 0xFFFFFFFFu : uint32_t(delta);
        if (!m_entries.empty() && m_entries.back().second == value)
            ++m_entries.back().first;
        else
            m_entries.emplace_back(1, value);
    }
    std::vector<uint8_t> bytes;
    box_bytes out(bytes);
    out.full_header("stts", 0, 0);
    out.u32(uint32_t(m_entries.size()));
    for (const auto &entry : m_entries) {
        out.u32(entry.first);
        out.u32(entry.second);
    }
    set_own(std::move(bytes));
}

int atom_stts::read(int64_t payload_size, atom_trak *track)
{
    std::vector<uint8_t> payload;
    if (payload_size < 8 || !read_payload(m_file, payload_size, payload))
        return -1;
    const uint32_t count = get_be32(payload.data() + 4);
    // Entries take 8 bytes after the 8 bytes of version, flags and count, so a 24-byte payload can
    // hold at most 2. Checking by division bounds the resize and the loop that follow.
    if (count > uint64_t(payload_size - 8) / 8)
        return -1;
    m_entries.resize(count);
    uint64_t samples = 0;
    for (uint32_t i = 0; i < count; ++i) {
        const uint8_t *p = payload.data() + 8 + 8 * size_t(i);
        m_entries[i] = {get_be32(p), get_be32(p + 4)};
        samples += m_entries[i].first;
    }
    if (!track)
        return 0;
    // A last delta far above the average of many samples before it (a recording stopped long after
    // its last frame) would swell the duration; the average stands in for it.
    uint64_t duration = 0, before = 0;
    for (uint32_t i = 0; i < count; ++i) {
        uint64_t delta = m_entries[i].second;
        // Applies when the last entry covers a single sample and more than 100 came before. After
        // 200 samples of 40 ticks, a last delta of 9000 counts as 40, since 40 is below 900, and
        // the total is 8040. The entry itself is unchanged, so the sample's own location keeps
        // 9000.
        if (i + 1 == count && i > 0 && m_entries[i].first == 1 && before > 100) {
            const uint64_t average = duration / before;
            if (average < delta / 10)
                delta = average;
        }
        duration += uint64_t(m_entries[i].first) * delta;
        before += m_entries[i].first;
    }
    track->m_sampleCount = int32_t(samples);
    track->m_totalDuration = int64_t(duration);
    return 0;
}

// Run-length codes the offsets as "stts" does the deltas, with one source value per sample.
void atom_ctts::write()
{
    std::vector<std::pair<uint32_t, int32_t>> entries; // (sample count, offset)
    for (int64_t offset : m_track->m_compositionOffsets) {
        // Saturates at the 32-bit limits instead of wrapping to the opposite sign.
        const int32_t value = int32_t(std::clamp<int64_t>(offset, INT32_MIN, INT32_MAX));
        if (!entries.empty() && entries.back().second == value)
            ++entries.back().first;
        else
            entries.emplace_back(1, value);
    }
    std::vector<uint8_t> bytes;
    box_bytes out(bytes);
    // Version 1 makes the offsets signed, so a negative one can be stored as its two's complement
    // bits.
    out.full_header("ctts", 1, 0);
    out.u32(uint32_t(entries.size()));
    for (const auto &entry : entries) {
        out.u32(entry.first);
        out.u32(uint32_t(entry.second));
    }
    set_own(std::move(bytes));
}

void atom_stss::write()
{
    m_entries.clear();
    for (size_t i = 0; i < m_track->m_samples.size(); ++i) {
        if (m_track->m_samples[i].flags == 1)
            m_entries.push_back(uint32_t(i + 1));
    }
    // The flags and the counter are both set in add_sample and must agree.
    assert(m_entries.size() == size_t(m_track->has_keyframes));
    std::vector<uint8_t> bytes;
    box_bytes out(bytes);
    out.full_header("stss", 0, 0);
    out.u32(uint32_t(m_entries.size()));
    for (uint32_t n : m_entries)
        out.u32(n);
    set_own(std::move(bytes));
}

int atom_stss::read(int64_t payload_size, atom_trak *track)
{
    std::vector<uint8_t> payload;
    if (payload_size < 8 || !read_payload(m_file, payload_size, payload))
        return -1;
    const uint32_t count = get_be32(payload.data() + 4);
    if (count > uint64_t(payload_size - 8) / 4)
        return -1;
    m_entries.resize(count);
    for (uint32_t i = 0; i < count; ++i)
        m_entries[i] = get_be32(payload.data() + 8 + 4 * size_t(i));
    // An empty table leaves the track's counter as it was.
    if (track && count > 0)
        track->has_keyframes = int32_t(count);
    return 0;
}

// Lists a chunk when its sample count differs from that of the chunk before: counts 3, 3, 2 give
// (1, 3) and (3, 2). Needs the chunk numbers from build_chunks_write, without which each record is
// skipped.
void atom_stsc::write()
{
    m_entries.clear();
    for (const mp4_sample_record &sample : m_track->m_samples) {
        if (sample.chunk_number == 0)
            continue;
        if (m_entries.empty() || m_entries.back().second != sample.samples_in_chunk)
            m_entries.emplace_back(sample.chunk_number, sample.samples_in_chunk);
    }
    std::vector<uint8_t> bytes;
    box_bytes out(bytes);
    out.full_header("stsc", 0, 0);
    out.u32(uint32_t(m_entries.size()));
    for (const auto &entry : m_entries) {
        out.u32(entry.first);
        out.u32(entry.second);
        // Index of the sample description, which is the one entry of "stsd".
        out.u32(1);
    }
    set_own(std::move(bytes));
}

int atom_stsc::read(int64_t payload_size, atom_trak *)
{
    std::vector<uint8_t> payload;
    if (payload_size < 8 || !read_payload(m_file, payload_size, payload))
        return -1;
    const uint32_t count = get_be32(payload.data() + 4);
    if (count > uint64_t(payload_size - 8) / 12)
        return -1;
    m_entries.resize(count);
    for (uint32_t i = 0; i < count; ++i) {
        const uint8_t *p = payload.data() + 8 + 12 * size_t(i);
        // The third field of the 12-byte entry, the sample description index, is not kept.
        m_entries[i] = {get_be32(p), get_be32(p + 4)};
    }
    return 0;
}

// Equal sizes are stored once without a table: three samples of 160 bytes give size 160 and count
// 3. Sizes 160 and 170 give size 0, count 2 and both values.
void atom_stsz::write()
{
    const std::vector<mp4_sample_record> &samples = m_track->m_samples;
    // A common size of 0 must go through the table, because 0 in the size field announces one.
    bool same = !samples.empty() && samples.front().size > 0;
    for (const mp4_sample_record &sample : samples)
        same = same && sample.size == samples.front().size;
    m_count = uint32_t(samples.size());
    m_sampleSize = same ? samples.front().size : 0;
    m_sizes.clear();
    std::vector<uint8_t> bytes;
    box_bytes out(bytes);
    out.full_header("stsz", 0, 0);
    out.u32(m_sampleSize);
    out.u32(m_count);
    if (!same) {
        for (const mp4_sample_record &sample : samples)
            out.u32(sample.size);
    }
    set_own(std::move(bytes));
}

int atom_stsz::read(int64_t payload_size, atom_trak *track)
{
    uint8_t fields[12];
    if (payload_size < int64_t(sizeof fields) || m_file->read(fields, sizeof fields) != 1)
        return -1;
    m_sampleSize = get_be32(fields + 4);
    m_count = get_be32(fields + 8);
    // A table is checked against the payload. With a common size there is none to check the count
    // against, and build_chunks_read limits it by the file length.
    if (m_sampleSize == 0) {
        if (m_count > uint64_t(payload_size - 12) / 4)
            return -1;
        std::vector<uint8_t> table;
        if (!read_payload(m_file, int64_t(m_count) * 4, table))
            return -1;
        m_sizes.resize(m_count);
        for (uint32_t i = 0; i < m_count; ++i)
            m_sizes[i] = get_be32(table.data() + 4 * size_t(i));
    }
    if (track)
        track->m_numberOfSamples = m_count;
    return 0;
}

// One offset per chunk, that of its first sample. The type chosen in build_atoms decides the
// width, and "stco" needs offsets below 4294967296.
void atom_stco::write()
{
    const bool large = is_type("co64");
    m_offsets.clear();
    for (const mp4_sample_record &sample : m_track->m_samples) {
        if (sample.chunk_number != 0)
            m_offsets.push_back(uint64_t(sample.offset + m_track->m_chunkBaseOffset));
    }
    std::vector<uint8_t> bytes;
    box_bytes out(bytes);
    out.full_header(m_type, 0, 0);
    out.u32(uint32_t(m_offsets.size()));
    for (uint64_t offset : m_offsets) {
        if (large)
            out.u64(offset);
        else
            out.u32(uint32_t(offset));
    }
    set_own(std::move(bytes));
}

int atom_stco::read(int64_t payload_size, atom_trak *)
{
    std::vector<uint8_t> payload;
    if (payload_size < 8 || !read_payload(m_file, payload_size, payload))
        return -1;
    // Both widths end up in the same 64-bit vector, so later code need not tell the two types
    // apart.
    const size_t width = is_type("co64") ? 8 : 4;
    const uint32_t count = get_be32(payload.data() + 4);
    if (count > uint64_t(payload_size - 8) / width)
        return -1;
    m_offsets.resize(count);
    for (uint32_t i = 0; i < count; ++i) {
        const uint8_t *p = payload.data() + 8 + width * i;
        m_offsets[i] = width == 8 ? get_be64(p) : get_be32(p);
    }
    return 0;
}

// Reads a list of per-track blocks: the count, 4 skipped bytes, then for each block a 24-byte head
// and its data. The head has the track ID at byte 0 and the data length at byte 8. Blocks of 96
// and 48 bytes start at payload bytes 8 and 128 and end at 200. Blocks read before a failure stay
// in m_entries.
int atom_free::read(int64_t payload_size, atom_trak *)
{
    std::vector<uint8_t> payload;
    if (payload_size < 8 || !read_payload(m_file, payload_size, payload))
        return -1;
    const uint32_t count = get_be32(payload.data());
    const size_t entryHead = 24;
    // Even blocks without data need their heads, so this bounds the reserve below.
    if (count > (payload.size() - 8) / entryHead)
        return -1;
    size_t pos = 8;
    m_entries.reserve(count);
    for (uint32_t i = 0; i < count; ++i) {
        // pos never passes the end of the payload, so the subtraction cannot wrap. Comparing with
        // the bytes left also avoids a sum of pos and length that might overflow.
        if (payload.size() - pos < entryHead)
            return -1;
        const uint32_t trackId = get_be32(payload.data() + pos);
        const uint32_t length = get_be32(payload.data() + pos + 8);
        pos += entryHead;
        if (length > payload.size() - pos)
            return -1;
        m_entries.push_back({trackId, std::vector<uint8_t>(payload.begin() + long(pos),
                                                           payload.begin() + long(pos + length))});
        pos += length;
    }
    return 0;
}

} // namespace kxplay
