/*
 * Opens an MP4 record file, indexes its samples and hands them back one at a time, each rebuilt
 * from its stored head and its payload. Opening fills the tracks from the parsed box tree or, when
 * the index is cut, by walking the sample records; both ways end in index_tracks, which needs
 * sample locations and stored heads in place. Reading is driven by the file position: read_at
 * matches it to a sample and a deliver function copies that sample, so seeking only has to move
 * the position. Unreadable samples are passed by moving on to the next listed start.
 */
#include "mp4_demuxer.h"

#include <algorithm>
#include <cstring>
#include <tuple>

#include "CBaseRecordFile.h"
#include "mp4_atoms.h"
#include "mp4_extradata.h"
#include "mp4_muxer.h"

namespace kxplay {

namespace {
// Bytes examined at each end of the file. A file shorter than this fails the probe read and counts
// as type -6.
constexpr size_t kTypeProbeLength = 64;

// The tag is compared as four raw bytes, so it needs no terminator. Writing the bound as i + 4 <=
// length also keeps a length under 4 from wrapping around.
bool contains(const uint8_t *data, size_t length, const char tag[4])
{
    for (size_t i = 0; i + 4 <= length; ++i) {
        if (std::memcmp(data + i, tag, 4) == 0)
            return true;
    }
    return false;
}

// Numbers inside a frame head are little-endian, while box sizes and the size and kind in a sample
// record are read with get_be32. The casts come before the shifts so that a high top byte does not
// shift into the sign of an int.
uint32_t get_le32(const uint8_t *p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

void put_le32(uint8_t *p, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        p[i] = uint8_t(v >> (8 * i));
}
} // namespace

mp4_demuxer::mp4_demuxer() = default;

mp4_demuxer::mp4_demuxer(const char *path)
{
    // The result is dropped here; since a failed open closes the file again, is_open() tells the
    // caller how it went.
    open(path);
}

mp4_demuxer::~mp4_demuxer()
{
    close();
}

int mp4_demuxer::close()
{
    // m_audio and m_video point into this tree, so they are cleared together with it.
    m_root.reset();
    m_audio = nullptr;
    m_video = nullptr;
    m_seekMark = true;
    m_pendingJump = 0;
    m_length = 0;
    m_starts.clear();
    m_damaged = false;
    m_damageReported = false;
    m_cutShort = false;
    m_cutReported = false;
    m_file.close();
    return 0;
}

int mp4_demuxer::open(const char *path)
{
    close();
    int rc = m_file.open(path, true);
    if (rc == 0)
        rc = get_mp4_file_type();
    // Type -6 goes on as well, because a file that lost its end has also lost the tag looked for
    // in its last bytes. Type -5 and failures to open the file are final.
    if (rc == 0 || rc == -6) {
        const int64_t size = m_file.size();
        m_length = size;
        if (rc == 0) {
            m_root = std::make_unique<atom_basic>(&m_file, "");
            rc = size >= 0 && parse_atoms(&m_file, size, m_root.get(), nullptr) == 0 ? do_after_read_all()
                                                                                     : -1;
        }
        // A file whose writer died, or one cut short, lacks the movie box or the frame-head box, or has
        // them only in part; its sample records still tell where each sample lies and what its head was.
        int64_t dataEnd = 0;
        const int64_t records = rc != 0 && size > 0 ? cut_records_start(dataEnd) : -1;
        if (records > 0) {
            // A parse that failed halfway may have left tracks behind; recovery has to start with
            // an empty tree and null track pointers, since it creates a track only where the
            // pointer is null.
            m_root.reset();
            m_video = m_audio = nullptr;
            // Without a whole sample there is nothing to read: the first answer stands.
            if (recover_from_records(records, dataEnd) == 0)
                rc = 0;
        }
    }
    if (rc != 0)
        close();
    return rc;
}

int64_t mp4_demuxer::cut_records_start(int64_t &dataEnd)
{
    uint8_t head[8];
    if (m_file.fseek(0, SEEK_SET) != 0 || m_file.read(head, 8) != 1 || std::memcmp(head + 4, "ftyp", 4) != 0)
        return -1;
    const int64_t ftyp = int64_t(get_be32(head));
    uint8_t boxes[16 + 4];
    if (ftyp < 8 || ftyp > 256 || m_file.fseek(ftyp, SEEK_SET) != 0 || m_file.read(boxes, sizeof boxes) != 1)
        return -1;
    // The writer keeps 16 bytes for the "mdat" head: an 8-byte "free" and a 32-bit head, or, for more than
    // 4 GiB, one 64-bit head. Its first sample record follows.
    int64_t mdatEnd = -1;
    // Both layouts put the first record at ftyp + 16, but the box sizes count from different
    // places. With a 32-byte "ftyp" and a 32-bit "mdat" size of 1008, "mdat" starts at 40 and ends
    // at 32 + 8 + 1008 = 1048; a 64-bit head starts at 32 itself. Size 0 becomes INT64_MAX, which
    // the minimum below turns into the file length.
    if (get_be32(boxes) == 8 && std::memcmp(boxes + 4, "free", 4) == 0 &&
        std::memcmp(boxes + 12, "mdat", 4) == 0)
        mdatEnd = get_be32(boxes + 8) == 0 ? INT64_MAX : ftyp + 8 + int64_t(get_be32(boxes + 8));
    else if (get_be32(boxes) == 1 && std::memcmp(boxes + 4, "mdat", 4) == 0 &&
             get_be64(boxes + 8) <= uint64_t(INT64_MAX - ftyp))
        mdatEnd = ftyp + int64_t(get_be64(boxes + 8));
    const int64_t records = ftyp + 16;
    // An unrecognised layout leaves mdatEnd at -1 and fails here too.
    if (mdatEnd < records || std::memcmp(boxes + 16, KX_FRAME_TAG, 4) != 0)
        return -1;
    // An "mdat" of size 0 is a file whose writer died; one that ends inside "mdat" or its index was cut.
    if (mdatEnd < m_length && !index_cut_short(mdatEnd))
        return -1;
    dataEnd = std::min(mdatEnd, m_length);
    return records;
}

// Hops from box head to box head without reading the contents. The caller asks only when bytes
// follow "mdat"; it treats an "mdat" that reaches the end of the file as cut by itself.
bool mp4_demuxer::index_cut_short(int64_t position)
{
    // The writer puts the movie box and then the frame-head box after "mdat": a file that ends right after
    // "mdat" or the movie box, or inside any box, was cut there.
    bool lastIsMovie = false;
    while (position < m_length) {
        uint8_t head[16];
        if (m_length - position < 8 || m_file.fseek(position, SEEK_SET) != 0 || m_file.read(head, 8) != 1)
            return true;
        uint64_t size = get_be32(head);
        // Size 1 announces a 64-bit size in the next 8 bytes, which must themselves lie within the
        // file.
        if (size == 1) {
            if (m_length - position < 16 || m_file.read(head + 8, 8) != 1)
                return true;
            size = get_be64(head + 8);
        }
        if (size < 8)
            return false; // damaged, not cut
        // Compared unsigned before the cast below, so a huge 64-bit size cannot turn negative and
        // move position backwards. A box claiming 500 bytes with 300 left means the file was cut
        // inside it.
        if (size > uint64_t(m_length - position))
            return true;
        lastIsMovie = std::memcmp(head + 4, "moov", 4) == 0;
        position += int64_t(size);
    }
    return lastIsMovie;
}

// Each record gives the size of its sample, and the next record starts where that sample ends, so
// the walk needs no index. It stops at the first record without the tag, with an unknown kind or
// with a sample reaching past dataEnd.
int mp4_demuxer::recover_from_records(int64_t position, int64_t dataEnd)
{
    m_root = std::make_unique<atom_basic>(&m_file, "");
    const int64_t start = position;
    if (m_file.fseek(position, SEEK_SET) != 0)
        return -1;
    while (dataEnd - position >= int64_t(kSampleRecordLength)) {
        uint8_t record[kSampleRecordLength];
        if (m_file.read(record, int64_t(sizeof record)) != 1 || std::memcmp(record, KX_FRAME_TAG, 4) != 0)
            break;
        const uint32_t size = get_be32(record + kStoredHeadLength);
        const uint32_t kind = get_be32(record + kStoredHeadLength + 4);
        const int64_t offset = position + int64_t(kSampleRecordLength);
        // The loop condition has already made room for the record, so dataEnd - offset is not
        // negative and the unsigned comparison holds.
        if (kind > 1 || size > uint64_t(dataEnd - offset))
            break; // the record or its sample did not reach the file whole
        // A reference to the member pointer, so the first sample of a kind creates its track. Kind
        // 0 becomes video with track id 1, kind 1 audio with id 2.
        atom_trak *&track = kind == 0 ? m_video : m_audio;
        if (!track) {
            track = new atom_trak(&m_file, kind == 0 ? KXTrakVideo : KXTrakAudio, int32_t(kind) + 1);
            m_root->add_child(track);
        }
        // Location, stored head and sample count grow together: the same index must mean the same
        // sample in all of them, as head_type and the deliver functions assume.
        track->m_locations.push_back({size, offset, 0});
        track->m_storedHeads.insert(track->m_storedHeads.end(), record, record + kStoredHeadLength);
        ++track->m_numberOfSamples;
        position = offset + int64_t(size);
        if (m_file.fseek(position, SEEK_SET) != 0)
            break;
    }
    if (!m_video && !m_audio)
        return -1;
    // What follows the last whole sample is the beginning of one that did not reach the file whole.
    m_cutShort = position < dataEnd;
    // Back to the first record, so that the first ReadFrame steps over it and delivers the first
    // sample.
    m_file.fseek(start, SEEK_SET);
    index_tracks();
    return 0;
}

// Looks for the other maker's tag at the start first, then for our own tag near the end. A failed
// seek or read leaves the answer at -6.
int mp4_demuxer::get_mp4_file_type()
{
    uint8_t probe[kTypeProbeLength];
    int rc = -6;
    if (m_file.fseek(0, SEEK_SET) == 0 && m_file.read(probe, sizeof probe) == 1) {
        if (contains(probe, sizeof probe, "IMKH")) {
            rc = -5;
        } else if (m_file.fseek(-int64_t(sizeof probe), SEEK_END) == 0 &&
                   m_file.read(probe, sizeof probe) == 1 && contains(probe, sizeof probe, KX_FRAME_TAG)) {
            rc = 0;
        }
    }
    m_file.fseek(0, SEEK_SET);
    return rc;
}

// No range check: sample must be below the number of stored heads. do_after_read_all and
// recover_from_records see to that for each index into m_locations.
uint8_t mp4_demuxer::head_type(const atom_trak *track, size_t sample)
{
    return track->m_storedHeads[sample * kStoredHeadLength + 4];
}

uint64_t mp4_demuxer::head_time(const atom_trak *track, size_t sample)
{
    return LoadFrameHead(track->m_storedHeads.data() + sample * kStoredHeadLength).Time;
}

// Joins what the parser found: picks the tracks by kind, a later one replacing an earlier one of
// the same kind, and gives each track the stored heads filed under its id. Tracks of other kinds
// are ignored.
int mp4_demuxer::do_after_read_all()
{
    auto *heads = static_cast<atom_free *>(m_root->find_child_atom("free"));
    if (!heads)
        return -1;
    std::vector<atom_basic *> tracks;
    m_root->find_all_child_atom("trak", tracks);
    for (atom_basic *atom : tracks) {
        auto *track = static_cast<atom_trak *>(atom);
        if (track->m_kind == KXTrakVideo)
            m_video = track;
        else if (track->m_kind == KXTrakAudio)
            m_audio = track;
        for (const mp4_frame_head_entry &entry : heads->m_entries) {
            if (entry.track_id == uint32_t(track->m_trackId))
                track->m_storedHeads = entry.data;
        }
    }
    // Every sample is given back with its own stored head; a track without one per sample is not ours.
    for (atom_trak *track : {m_video, m_audio}) {
        // The heads must match the sample count exactly, but locations may be fewer: with 3
        // samples, 2 locations pass and are later noted as damage, while 4 are refused because the
        // last would have no head.
        if (track && (track->m_storedHeads.size() != uint64_t(track->m_numberOfSamples) * kStoredHeadLength ||
                      track->m_locations.size() > uint64_t(track->m_numberOfSamples)))
            return -1;
    }
    if (atom_basic *mdat = m_root->find_child_atom("mdat"))
        m_file.fseek(mdat->file_position(), SEEK_SET);
    else
        m_file.fseek(0, SEEK_SET);
    index_tracks();
    return 0;
}

void mp4_demuxer::index_tracks()
{
    index_samples();
    if (!m_video)
        return;
    atom_trak *video = m_video;
    const size_t samples = video->m_locations.size();
    size_t keys = 0;
    for (size_t i = 0; i < samples; ++i) {
        const uint8_t type = head_type(video, i);
        keys += type == KX_FRAME_I || type == KX_FRAME_V;
    }
    video->m_keyFrames.clear();
    auto *stss = static_cast<atom_stss *>(video->find_child_atom("stss"));
    // The sync table is trusted only when it lists as many samples as the heads show 'I' and 'V'
    // frames and each number is from 1 to samples; the numbers are used as indexes right below.
    const bool stssUsable = stss && stss->m_entries.size() == keys &&
                            std::all_of(stss->m_entries.begin(), stss->m_entries.end(),
                                        [samples](uint32_t n) { return n >= 1 && n <= samples; });
    if (stssUsable) {
        for (uint32_t n : stss->m_entries) {
            const int64_t offset = video->m_locations[n - 1].offset;
            video->m_keyFrames.push_back({head_time(video, n - 1), offset, offset, 0});
        }
    } else {
        // Without a usable table the heads decide. A 'V' frame keeps the offset of the latest 'I'
        // frame as its decoding start: with an 'I' at 1000 and a 'V' at 9000, the 'V' entry has
        // offset 9000 and decode_offset 1000, which makes SeekByTime go there in two steps.
        int64_t lastI = 0;
        for (size_t i = 0; i < samples; ++i) {
            const uint8_t type = head_type(video, i);
            const int64_t offset = video->m_locations[i].offset;
            if (type == KX_FRAME_I) {
                video->m_keyFrames.push_back({head_time(video, i), offset, offset, 0});
                lastI = offset;
            } else if (type == KX_FRAME_V) {
                video->m_keyFrames.push_back({head_time(video, i), offset, lastI, 0});
            }
        }
    }
    video->has_keyframes = int32_t(video->m_keyFrames.size());
}

void mp4_demuxer::index_samples()
{
    m_starts.clear();
    m_damaged = false;
    for (atom_trak *track : {m_video, m_audio}) {
        if (!track)
            continue;
        const std::vector<mp4_sample_location> &locations = track->m_locations;
        m_damaged = m_damaged || locations.size() < uint64_t(track->m_numberOfSamples);
        for (size_t i = 0; i < locations.size(); ++i) {
            // An empty sample is left out of the list without counting as damage; one with a size
            // that does not fit in the file counts.
            if (inside_file(locations[i]))
                m_starts.push_back({locations[i].offset, track == m_video ? 0 : 1, int32_t(i)});
            else
                m_damaged = m_damaged || locations[i].size > 0;
        }
    }
    // find_sample and next_sample_offset search this list by halving, so it must stay sorted by
    // offset. Ties put video before audio, then the lower sample number first.
    std::sort(m_starts.begin(), m_starts.end(), [](const sample_start &a, const sample_start &b) {
        return std::tie(a.offset, a.track, a.sample) < std::tie(b.offset, b.track, b.sample);
    });
}

int32_t mp4_demuxer::find_sample(const atom_trak *track, int64_t position) const
{
    if (!track)
        return -1;
    const int32_t which = track == m_video ? 0 : 1;
    // Samples of both tracks may share an offset, so the search finds the first entry there and
    // then walks the equal ones until the wanted track turns up.
    auto it = std::lower_bound(m_starts.begin(), m_starts.end(), position,
                               [](const sample_start &s, int64_t p) { return s.offset < p; });
    for (; it != m_starts.end() && it->offset == position; ++it) {
        if (it->track == which)
            return it->sample;
    }
    return -1;
}

bool mp4_demuxer::inside_file(const mp4_sample_location &location) const
{
    return sample_inside(location, m_length);
}

int64_t mp4_demuxer::next_sample_offset(int64_t after) const
{
    // Strictly after the given offset, so that skipping makes progress instead of landing on the
    // same sample again.
    auto it = std::upper_bound(m_starts.begin(), m_starts.end(), after,
                               [](int64_t a, const sample_start &s) { return a < s.offset; });
    return it == m_starts.end() ? -1 : it->offset;
}

int mp4_demuxer::skip_to_next_sample(int64_t position)
{
    const int64_t next = next_sample_offset(position);
    return next >= 0 && m_file.fseek(next, SEEK_SET) == 0 ? kRecordSkipped : -1;
}

int mp4_demuxer::skip_sample(atom_trak *track, int32_t sample)
{
    const std::vector<mp4_sample_location> &locations = track->m_locations;
    size_t next = size_t(sample) + 1;
    // Unreadable samples in a row are passed in one go, so they produce a single -7 rather than
    // one each.
    while (next < locations.size() && !inside_file(locations[next]))
        ++next;
    track->m_nextSample = int32_t(next);
    const mp4_sample_location &location = locations[size_t(sample)];
    // An empty sample shares its offset with the sample after it, unless it ends its chunk.
    const bool sampleFollows = location.size == 0 && (find_sample(m_video, location.offset) >= 0 ||
                                                      find_sample(m_audio, location.offset) >= 0);
    // With nothing after it, reading ends: where it stood, the sample would be found again.
    if (!sampleFollows && skip_to_next_sample(location.offset) != kRecordSkipped)
        m_file.fseek(0, SEEK_END);
    return kRecordSkipped;
}

int mp4_demuxer::needed_size(uint64_t headLength, uint64_t payload)
{
    // Added in 64 bits and capped, because size is an int: 40 + 4294967295 is reported as
    // 2147483647.
    const uint64_t needed = headLength + payload;
    return needed > uint64_t(INT32_MAX) ? INT32_MAX : int(needed);
}

// Expects the file to stand at the first payload byte. The head is copied only after the payload
// was read, and the track moves on only after success.
int mp4_demuxer::deliver_video(uint8_t *buffer, int &size, int capacity, int32_t sample)
{
    const mp4_sample_location &location = m_video->m_locations[size_t(sample)];
    const uint8_t *stored = m_video->m_storedHeads.data() + size_t(sample) * kStoredHeadLength;
    if (!inside_file(location))
        return skip_sample(m_video, sample);
    if (capacity < KX_FRAME_HEAD_SIZE || location.size > uint64_t(capacity - KX_FRAME_HEAD_SIZE)) {
        // Nothing of the payload has been read and m_nextSample is unchanged, so a call with a
        // larger buffer finds the same sample. Here size is overwritten, not added to.
        size = needed_size(KX_FRAME_HEAD_SIZE, location.size);
        return kRecordFrameTooLarge;
    }
    if (m_file.read(buffer + KX_FRAME_HEAD_SIZE, location.size) != 1)
        return skip_sample(m_video, sample);
    std::memcpy(buffer, stored, KX_FRAME_HEAD_SIZE);
    // Converted in place; the code after it goes on using location.size, so the conversion has to
    // keep the payload length.
    if (is_annexb_codec(stored[5]))
        ff_avc_unparse_nal_units(buffer + KX_FRAME_HEAD_SIZE, location.size);
    // The head must describe the payload it travels with.
    if (get_le32(buffer + 12) != location.size)
        put_le32(buffer + 12, location.size);
    // Marks the first video frame delivered after a two-step seek, or after GetTimeRange set the
    // start to a 'V' frame, and then no other until the flag is cleared again.
    if (!m_seekMark) {
        buffer[7] |= 0x01;
        m_seekMark = true;
    }
    size += int(KX_FRAME_HEAD_SIZE + location.size);
    m_video->m_nextSample = sample + 1;
    // Second step of such a seek: the 'I' frame has just been delivered, so reading moves on to
    // the 'V' frame itself, past what lies between. Zero means no jump is waiting.
    if (m_pendingJump) {
        m_file.fseek(m_pendingJump, SEEK_SET);
        m_pendingJump = 0;
    }
    return 0;
}

int mp4_demuxer::deliver_audio(uint8_t *buffer, int &size, int capacity, int32_t sample)
{
    const mp4_sample_location &location = m_audio->m_locations[size_t(sample)];
    const uint8_t *stored = m_audio->m_storedHeads.data() + size_t(sample) * kStoredHeadLength;
    const uint32_t n = location.size;
    const int16_t words = int16_t(stored[42] | stored[43] << 8);
    // Four more stored bytes belong in front of the payload when they read 00 01 followed by the
    // payload length in 16-bit words. For n = 160, bytes 42 and 43 must be 50 00 (80 words), and
    // 44 + 160 = 204 bytes are delivered; otherwise the head is 40 bytes long.
    const size_t headLength = stored[40] == 0x00 && stored[41] == 0x01 && int64_t(n / 2) == words ? 44 : 40;
    if (!inside_file(location))
        return skip_sample(m_audio, sample);
    if (capacity < int(headLength) || n > uint64_t(capacity) - headLength) {
        size = needed_size(headLength, n);
        return kRecordFrameTooLarge;
    }
    if (m_file.read(buffer + headLength, n) != 1)
        return skip_sample(m_audio, sample);
    std::memcpy(buffer, stored, headLength);
    const uint32_t payload = uint32_t(headLength - KX_FRAME_HEAD_SIZE) + n;
    // G.726 comes back as the PCM that was stored; its head then has to say so.
    if (get_le32(buffer + 12) != payload) {
        put_le32(buffer + 12, payload);
        // Bytes 38 and 39 repeat the length in 16 bits, low byte first: 324 is stored as 44 01. A
        // longer payload leaves them as stored.
        if (payload <= 0xFFFF) {
            buffer[38] = uint8_t(payload);
            buffer[39] = uint8_t(payload >> 8);
        }
    }
    size += int(headLength + n);
    m_audio->m_nextSample = sample + 1;
    return 0;
}

int mp4_demuxer::SkipFrame()
{
    if (!m_file.is_open())
        return -1;
    const int64_t position = m_file.ftell();
    for (atom_trak *track : {m_video, m_audio}) {
        const int32_t sample = find_sample(track, position);
        if (sample >= 0)
            return skip_sample(track, sample) == kRecordSkipped ? 0 : -1;
    }
    return skip_to_next_sample(position) == kRecordSkipped ? 0 : -1;
}

int mp4_demuxer::ReadFrame(void *buffer, int &size, int capacity)
{
    if (!m_file.is_open() || !buffer)
        return -1;
    int rc = read_at(static_cast<uint8_t *>(buffer), size, capacity, m_file.ftell());
    // Both notices replace the end result just once. At the end of a cut file the caller gets
    // kRecordCutShort, then -1 from there on; seeking back does not bring the notice again, as
    // only close clears these flags.
    if (rc == -1 && m_damaged && !m_damageReported)
        rc = kRecordSkipped;
    m_damageReported = m_damageReported || rc == kRecordSkipped;
    if (rc == -1 && m_cutShort && !m_cutReported) {
        m_cutReported = true;
        rc = kRecordCutShort;
    }
    return rc;
}

int mp4_demuxer::read_at(uint8_t *out, int &size, int capacity, int64_t position)
{
    // Nothing can be read from the end on; a sample said to start there would only be found again.
    if (position < 0 || position >= m_length)
        return -1;
    // Our files carry a sample record before each sample; reading steps over it.
    for (const int64_t at : {position, position + int64_t(kSampleRecordLength)}) {
        // The next-sample guess is tried before the search. It saves the lookup in sequential
        // reading, and it can name an empty sample, which m_starts does not list, so that the
        // deliver function reports it as skipped. After a seek the guess fails to match and the
        // search takes over.
        int32_t video = -1, audio = -1;
        if (m_video && size_t(m_video->m_nextSample) < m_video->m_locations.size() &&
            m_video->m_locations[size_t(m_video->m_nextSample)].offset == at)
            video = m_video->m_nextSample;
        else if (m_audio && size_t(m_audio->m_nextSample) < m_audio->m_locations.size() &&
                 m_audio->m_locations[size_t(m_audio->m_nextSample)].offset == at)
            audio = m_audio->m_nextSample;
        else if ((video = find_sample(m_video, at)) < 0)
            audio = find_sample(m_audio, at);
        if (video < 0 && audio < 0)
            continue;
        uint8_t record[kSampleRecordLength];
        // The content is not used: reading the record just brings the file to the sample, where
        // the deliver functions expect it.
        if (at != position && m_file.read(record, int64_t(sizeof record)) != 1)
            return -1;
        return video >= 0 ? deliver_video(out, size, capacity, video)
                          : deliver_audio(out, size, capacity, audio);
    }
    // Bytes no table accounts for: reading goes on at the next sample, or this is the end.
    return skip_to_next_sample(position);
}

int mp4_demuxer::SeekByTime(uint64_t time)
{
    if (!m_video)
        return -1;
    // Takes the first match in list order: with key frames at 1000, 3000 and 5000, time 1001 leads
    // to 3000 and 5001 gives -1.
    for (const mp4_key_frame &entry : m_video->m_keyFrames) {
        if (entry.time < time || entry.skip)
            continue;
        if (entry.offset == entry.decode_offset) {
            if (m_file.fseek(entry.offset, SEEK_SET) != 0)
                return -1;
            // Drops a jump still waiting from an earlier seek, which would otherwise pull reading
            // away after the next video frame.
            m_pendingJump = 0;
        } else {
            if (m_file.fseek(entry.decode_offset, SEEK_SET) != 0)
                return -1;
            m_pendingJump = entry.offset;
            m_seekMark = false;
        }
        return 0;
    }
    return -1;
}

// Counts 'I' and 'V' heads from 0: in the order I, P, P, V, index 1 is the fourth sample. The move
// itself goes by that frame's time, so an entry marked to be skipped gives way to the next one.
int mp4_demuxer::SeekByKeyFrameIndex(int index)
{
    if (!m_video || index < 0)
        return -1;
    const size_t samples = m_video->m_storedHeads.size() / kStoredHeadLength;
    int count = 0;
    for (size_t i = 0; i < samples; ++i) {
        const uint8_t type = head_type(m_video, i);
        if (type != KX_FRAME_I && type != KX_FRAME_V)
            continue;
        if (count++ == index)
            return SeekByTime(head_time(m_video, i));
    }
    return -1;
}

int mp4_demuxer::get_total_key_frame_count()
{
    if (!m_video)
        return 0;
    const size_t samples = m_video->m_storedHeads.size() / kStoredHeadLength;
    int count = 0;
    for (size_t i = 0; i < samples; ++i) {
        const uint8_t type = head_type(m_video, i);
        count += type == KX_FRAME_I || type == KX_FRAME_V;
    }
    return count;
}

// More than a query: when the second frame is a 'V' frame, the first key frame is left out of
// later seeks and the next video frame delivered gets the seek mark. With an 'I' at 1000, a 'V' at
// 5000 and the last frame at 9000, the range is 5000 to 9000.
int mp4_demuxer::GetTimeRange(uint64_t &start, uint64_t &end)
{
    if (!m_video)
        return -1;
    const size_t samples = m_video->m_storedHeads.size() / kStoredHeadLength;
    if (samples == 0)
        return -1;
    start = head_time(m_video, 0);
    end = head_time(m_video, samples - 1);
    if (samples >= 2 && head_type(m_video, 1) == KX_FRAME_V) {
        start = head_time(m_video, 1);
        m_seekMark = false;
        if (!m_video->m_keyFrames.empty())
            m_video->m_keyFrames.front().skip = 1;
    }
    return 0;
}

} // namespace kxplay
