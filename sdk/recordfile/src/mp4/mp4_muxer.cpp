/*
 * Records tagged audio and video frames into an MP4 file whose index is written at the end.
 * WriteFrame checks a frame, adds its track on first use and passes the payload to write_sample,
 * which appends a record and the sample to "mdat" and notes offset, size and duration in the
 * track. The first track added also writes the file head, so no sample can precede it. close()
 * turns the gathered tables into "moov", patches the "mdat" size, appends the stored frame heads
 * in a "free" box and resets the object for another file.
 */
#include "mp4_muxer.h"

#include <algorithm>
#include <cstring>

extern "C" {
// telephony.h defines what g726.h needs, so it comes first.
#include <spandsp/telephony.h>

#include <spandsp/g726.h>
}

#include "CBaseRecordFile.h"
#include "mp4_atoms.h"
#include "mp4_extradata.h"

namespace kxplay {

namespace {
// Ticks per second for video: a frame lasting 40 ms is 3600 ticks.
constexpr uint32_t kVideoTimescale = 90000;
// Used when an audio head names no sample rate: a timescale of 0 has no durations.
constexpr uint32_t kFallbackAudioRate = 8000;
// Audio codec numbers 4 to 7 stand for G.726 with 2 to 5 bits per sample. The number 7 is also an
// H.265 video codec, so a codec number means nothing without the frame type.
constexpr int kFirstG726Codec = 4;
constexpr int kLastG726Codec = 7;
} // namespace

// For video codec numbers only. Each number accepted by is_h265_codec must be listed here too, or
// its start codes would be stored without being turned into lengths.
bool is_annexb_codec(int codec)
{
    return codec == 1 || codec == 2 || codec == 7 || codec == 8 || codec == 9 || codec == 10;
}

bool is_h265_codec(int codec)
{
    return codec == 7 || codec == 8 || codec == 10;
}

mp4_muxer::mp4_muxer() = default;

// The result of open() is not kept here; after a failure, WriteFrame returns -1 because no file is
// open.
mp4_muxer::mp4_muxer(const char *path)
{
    open(path);
}

// Finishes the file, but a failure cannot be reported from here. A caller who needs the result
// must call close() first.
mp4_muxer::~mp4_muxer()
{
    close();
}

// A file that is still open is finished first, so its tables never mix with those of the new one.
int mp4_muxer::open(const char *path)
{
    close();
    return m_file.open(path, false);
}

// Returns to the state before the first frame. The raw atom pointers refer into the tree under
// m_root and must be cleared together with it.
void mp4_muxer::reset()
{
    m_root.reset();
    atom_trak_audio_ = nullptr;
    atom_trak_video_ = nullptr;
    m_mdat = nullptr;
    m_mvhd = nullptr;
    m_audioTimescale = 0;
    m_videoTimescale = 0;
    m_lastVideoTime = 0;
    m_lastAudioTime = 0;
    m_hasLastVideoTime = false;
    m_hasLastAudioTime = false;
    m_h264 = true;
    m_nextTrackId = 1;
    m_creationTime = 0;
    m_g726Bits = 0;
    if (m_g726) {
        g726_free(m_g726);
        m_g726 = nullptr;
    }
    // clear() alone would keep the capacity, so shrink_to_fit asks for the memory back between
    // recordings.
    m_pcm.clear();
    m_pcm.shrink_to_fit();
    m_scratch.clear();
    m_scratch.shrink_to_fit();
    m_units.clear();
    m_pictureOrder.reset();
    m_videoTrackAdded = false;
    m_audioTrackAdded = false;
}

// Writes "ftyp" and the head of "mdat" at once, so that samples can be appended directly behind
// them. "moov" is not in the tree yet and therefore ends up after the samples.
int mp4_muxer::build_root_atom()
{
    m_root = std::make_unique<atom_basic>(&m_file, "");
    m_root->add_child(new atom_ftyp(&m_file, m_h264));
    m_mdat = new atom_mdat(&m_file);
    m_root->add_child(m_mdat);
    return m_root->write_to_file();
}

// Finds or creates "moov" and puts "mvhd" into it before any track. mvhd is passed by reference so
// that the muxer keeps the pointer and close() can fill in the duration.
static atom_basic *moov_of(atom_basic *root, mp4file *file, atom_mvhd *&mvhd)
{
    atom_basic *moov = root->find_child_atom("moov");
    if (!moov) {
        moov = new atom_moov(file);
        root->add_child(moov);
    }
    if (!mvhd) {
        mvhd = new atom_mvhd(file);
        moov->add_child(mvhd);
    }
    return moov;
}

int mp4_muxer::add_video_track(uint32_t timescale, int width, int height, int codec)
{
    // One video track per file: a further call succeeds and changes nothing, even with another
    // size or codec.
    if (atom_trak_video_)
        return 0;
    // Must come before build_root_atom, which hands this flag to "ftyp".
    m_h264 = !is_h265_codec(codec);
    if (!m_root && build_root_atom() != 0)
        return -1;
    atom_basic *moov = moov_of(m_root.get(), &m_file, m_mvhd);
    atom_trak_video_ = new atom_trak(&m_file, KXTrakVideo, m_nextTrackId++);
    atom_trak_video_->m_codec = codec;
    atom_trak_video_->m_timescale = timescale;
    atom_trak_video_->m_width = width;
    atom_trak_video_->m_height = height;
    moov->add_child(atom_trak_video_);
    m_videoTimescale = timescale;
    m_videoTrackAdded = true;
    return 0;
}

// G.726 is not stored as such: write_sample decodes it, and the track is declared as codec 0 with
// 16-bit samples. As for video, a second call changes nothing.
int mp4_muxer::add_audio_track(uint32_t rate, int channels, int bits, int codec)
{
    if (atom_trak_audio_)
        return 0;
    int trackCodec = codec;
    if (codec >= kFirstG726Codec && codec <= kLastG726Codec) {
        // Codec 6, for example, has 4 bits per sample, which at 8000 samples a second is 32000
        // bit/s.
        m_g726Bits = codec - 2;
        // A decoder can be left from an earlier call that failed while writing the file head.
        if (m_g726)
            g726_free(m_g726);
        m_g726 = g726_init(nullptr, m_g726Bits * 8000, G726_ENCODING_LINEAR, G726_PACKING_RIGHT);
        trackCodec = 0;
        bits = 16;
    }
    if (!m_root && build_root_atom() != 0)
        return -1;
    atom_basic *moov = moov_of(m_root.get(), &m_file, m_mvhd);
    atom_trak_audio_ = new atom_trak(&m_file, KXTrakAudio, m_nextTrackId++);
    atom_trak_audio_->m_codec = trackCodec;
    atom_trak_audio_->m_timescale = rate ? rate : kFallbackAudioRate;
    atom_trak_audio_->m_audioChannels = channels;
    atom_trak_audio_->m_audioSampleSize = bits;
    moov->add_child(atom_trak_audio_);
    m_audioTimescale = atom_trak_audio_->m_timescale;
    m_audioTrackAdded = true;
    return 0;
}

// Gives the time since the previous sample of the same track in timescale ticks. Times are in
// microseconds: 20000 at a timescale of 8000 gives 160. The first sample gets 0. If time runs
// backwards, the last stored duration is used again, but the new time still becomes the base for
// the next sample.
int64_t mp4_muxer::sample_duration(atom_trak *track, uint64_t time, uint64_t &lastTime, bool &hasLast)
{
    int64_t duration = 0;
    if (hasLast) {
        // The signed conversion lets a step backwards come out negative instead of as a huge
        // unsigned number.
        const double delta = double(int64_t(time) - int64_t(lastTime));
        duration = int64_t(double(track->m_timescale) * delta / 1000000.0);
    }
    if (duration < 0)
        duration = track->m_samples.empty() ? 0 : track->m_samples.back().duration;
    lastTime = time;
    hasLast = true;
    return duration;
}

// Appends one record and one sample, then enters the sample in its track. The track for this frame
// type must already exist. Sizes are settled before anything is written, because the record in
// front of the sample contains the length.
int mp4_muxer::write_sample(const uint8_t *data, uint32_t size, const uint8_t *head, int head_length,
                            uint64_t time, uint8_t frame_type, int codec)
{
    uint8_t record[kSampleRecordLength] = {};
    uint8_t *stored = record;
    if (head)
        std::memcpy(stored, head, std::min<size_t>(size_t(head_length), kStoredHeadLength));

    const bool audio = frame_type == KX_FRAME_A;
    atom_trak *track = audio ? atom_trak_audio_ : atom_trak_video_;
    const uint8_t *bytes = data;
    size_t length = size;
    if (audio && m_g726) {
        // 80 bytes at 4 bits make 160 samples. The division rounds down, and the spare slot below
        // leaves room beyond it.
        const size_t samples = size_t(size) * 8 / size_t(m_g726Bits);
        m_pcm.resize(samples + 1);
        const int decoded = g726_decode(m_g726, m_pcm.data(), data, int(size));
        m_scratch.resize(size_t(std::max(decoded, 0)) * 2);
        for (int i = 0; i < decoded; ++i) {
            // Low byte first, whatever the byte order of the machine.
            m_scratch[2 * size_t(i)] = uint8_t(m_pcm[size_t(i)]);
            m_scratch[2 * size_t(i) + 1] = uint8_t(uint16_t(m_pcm[size_t(i)]) >> 8);
        }
        bytes = m_scratch.data();
        length = m_scratch.size();
        // Adapts the stored head to the decoded sound: the bytes after the frame head were copied
        // from the G.726 payload and no longer match what is written.
        stored[5] = 0;
        std::memset(stored + KX_FRAME_HEAD_SIZE, 0, kStoredHeadLength - KX_FRAME_HEAD_SIZE);
    }
    // Annex B units are written once, each behind its length, straight from the frame.
    const bool annexB = !audio && is_annexb_codec(codec);
    if (annexB) {
        // The spans point into data and are valid only during this call; the vector is a member so
        // that its memory can be reused.
        m_units.clear();
        length = 0;
        for_each_nal_unit(data, size, [this, &length](const uint8_t *unit, size_t n) {
            m_units.push_back({unit, n});
            // Each unit takes four bytes for its length: units of 10 and 20 bytes make a sample of
            // 38.
            length += 4 + n;
        });
        // Gathers picture order for each frame in decoding order; close() turns it into
        // composition offsets.
        m_pictureOrder.add(data, size, is_h265_codec(codec));
    }
    // The record and each unit prefix hold 32-bit lengths.
    if (length > 0xFFFFFFFFu)
        return -1;
    // What was gathered goes to the file before each key frame: a writer that dies loses at most the
    // group of pictures it was writing.
    if (!audio && frame_type == KX_FRAME_I && m_file.flush() != 0)
        return -1;
    // The record before the sample lets a reader find the samples of a file whose writer died.
    put_be32(record + kStoredHeadLength, uint32_t(length));
    put_be32(record + kStoredHeadLength + 4, audio ? 1 : 0);
    if (m_file.write(record, int64_t(sizeof record)) != int64_t(sizeof record))
        return -1;
    // Taken after the record, so the track points to the sample itself and players never see the
    // record.
    const int64_t offset = m_file.ftell();
    int64_t written = 0;
    if (annexB) {
        for (const nal_span &unit : m_units) {
            uint8_t prefix[4];
            put_be32(prefix, uint32_t(unit.length));
            if (m_file.write(prefix, 4) != 4 ||
                m_file.write(unit.data, int64_t(unit.length)) != int64_t(unit.length))
                return -1;
            written += 4 + int64_t(unit.length);
        }
    } else {
        written = m_file.write(bytes, int64_t(length));
    }
    if (offset < 0 || written < 0)
        return -1;
    if (audio) {
        const int64_t duration = sample_duration(track, time, m_lastAudioTime, m_hasLastAudioTime);
        track->add_sample(offset, uint32_t(written), duration, false, head ? stored : nullptr);
    } else {
        const int64_t duration = sample_duration(track, time, m_lastVideoTime, m_hasLastVideoTime);
        track->add_sample(offset, uint32_t(written), duration, frame_type == KX_FRAME_I,
                          head ? stored : nullptr);
        // The start of the first key frame is kept for close(), which looks for the parameter sets
        // in it. When the frame is longer than the capacity, the cut flag tells the parser to drop
        // the last unit.
        if (!track->m_keyPrefixSaved && frame_type == KX_FRAME_I && is_annexb_codec(codec)) {
            track->m_keyPrefix.assign(data, data + std::min<size_t>(size, kKeyPrefixCapacity));
            track->m_keyPrefixCut = size > kKeyPrefixCapacity;
            track->m_keyPrefixSaved = true;
        }
    }
    return m_file.write_failed() ? -1 : 0;
}

// Needs a complete frame: head, tag and at least FrameSize bytes behind the head. Extra bytes are
// ignored.
int mp4_muxer::WriteFrame(const void *frame, int size)
{
    if (!frame || size < KX_FRAME_HEAD_SIZE || !HasFrameTag(frame))
        return -1;
    const __KX_FRAME_S__ head = LoadFrameHead(frame);
    // Added in 64 bits, so a huge FrameSize cannot wrap around and pass the check.
    if (uint64_t(size) < KX_FRAME_HEAD_SIZE + uint64_t(head.FrameSize))
        return -1;
    // Nothing can be recorded without a file; saying so beats losing the frames unseen.
    if (!m_file.is_open())
        return -1;
    const uint8_t *bytes = static_cast<const uint8_t *>(frame);
    const uint8_t *payload = bytes + KX_FRAME_HEAD_SIZE;
    uint32_t length = head.FrameSize;

    uint8_t stored[kStoredHeadLength] = {};
    std::memcpy(stored, bytes, KX_FRAME_HEAD_SIZE);
    // Copied before the audio packet header is stripped, so the stored head still shows it.
    std::memcpy(stored + KX_FRAME_HEAD_SIZE, payload,
                std::min<size_t>(length, kStoredHeadLength - KX_FRAME_HEAD_SIZE));

    if (head.FrameType == KX_FRAME_A) {
        if (!atom_trak_audio_ && add_audio_track(head.Audio.SampleRate, head.Audio.Channels,
                                                 head.Audio.BitsPerSample, head.EncodeType) != 0)
            return -1;
        // One packet with its 4-byte packet header is stored without the header.
        if (length >= 4 && payload[0] == 0x00 && payload[1] == 0x01) {
            // The header gives its length in 16-bit words, low byte first. For a payload of 164
            // bytes the value must be 80, and 160 bytes remain. If it does not match the whole
            // payload, the data is stored unchanged.
            const int16_t words = int16_t(payload[2] | payload[3] << 8);
            if (words == (int32_t(length) - 4) >> 1) {
                payload += 4;
                length -= 4;
            }
        }
    } else if (!atom_trak_video_ &&
               add_video_track(kVideoTimescale, head.Video.Width, head.Video.Height, head.EncodeType) != 0) {
        return -1;
    }
    return write_sample(payload, length, stored, int(kStoredHeadLength), head.Time, head.FrameType,
                        head.EncodeType);
}

// Fills in the size that was unknown when the 16-byte head was written. Normally only the "mdat"
// size at offset 8 is patched, so 1000 bytes give 1008. From 4 GiB on, the leading "free" box is
// given up: its space turns the head into one with size 1 and a 64-bit length.
int mp4_muxer::update_file_size(uint64_t payloadBytes)
{
    const int64_t back = m_file.ftell();
    const int64_t headPos = m_mdat->file_position();
    int rc = 0;
    if (payloadBytes + 8 < (uint64_t(1) << 32)) {
        uint8_t size[4];
        put_be32(size, uint32_t(payloadBytes + 8));
        if (m_file.fseek(headPos + 8, SEEK_SET) != 0 || m_file.write(size, 4) != 4)
            rc = -1;
    } else {
        uint8_t header[16];
        put_be32(header, 1);
        std::memcpy(header + 4, "mdat", 4);
        put_be64(header + 8, payloadBytes + 16);
        if (m_file.fseek(headPos, SEEK_SET) != 0 || m_file.write(header, 16) != 16)
            rc = -1;
    }
    // Back to the end, where write_free_tag goes on writing.
    if (m_file.fseek(back, SEEK_SET) != 0)
        rc = -1;
    return rc;
}

// Appends the stored frame heads in a "free" box, which players skip. It has a 16-byte head with
// the track count, then a 24-byte entry and the heads for each track. Tracks without heads are
// left out, and with none at all no box is written.
int mp4_muxer::write_free_tag()
{
    std::vector<atom_trak *> tracks;
    for (atom_trak *track : {atom_trak_video_, atom_trak_audio_}) {
        if (track && !track->m_storedHeads.empty())
            tracks.push_back(track);
    }
    if (tracks.empty())
        return 0;
    uint64_t size = 16;
    for (atom_trak *track : tracks)
        size += 24 + track->m_storedHeads.size();
    // The box size is a 32-bit field.
    if (size > 0xFFFFFFFFull)
        return -1;
    uint8_t head[16];
    put_be32(head, uint32_t(size));
    std::memcpy(head + 4, "free", 4);
    put_be32(head + 8, uint32_t(tracks.size()));
    put_be32(head + 12, 0);
    if (m_file.write(head, sizeof head) != int64_t(sizeof head))
        return -1;
    for (atom_trak *track : tracks) {
        uint8_t entry[24];
        put_be32(entry, uint32_t(track->m_trackId));
        put_be32(entry + 4, uint32_t(track->m_storedHeads.size() / kStoredHeadLength));
        put_be32(entry + 8, uint32_t(track->m_storedHeads.size()));
        put_be32(entry + 12, 0);
        // Read before the entry is written, so this is the position of the entry itself, 24 bytes
        // before the heads.
        put_be64(entry + 16, uint64_t(m_file.ftell()));
        const int64_t length = int64_t(track->m_storedHeads.size());
        if (m_file.write(entry, sizeof entry) != int64_t(sizeof entry) ||
            m_file.write(track->m_storedHeads.data(), length) != length)
            return -1;
    }
    return 0;
}

// Finishes the file and may be called repeatedly: without an open file it only resets. A failing
// step sets rc but does not stop the later ones, so as much of the index as possible reaches the
// file.
int mp4_muxer::close()
{
    if (!m_file.is_open()) {
        reset();
        return 0;
    }
    int rc = 0;
    // Both are missing when no track was ever added, and then there is nothing to index.
    if (m_root && m_mvhd) {
        // The samples and their records fill "mdat" from its 16-byte head (with "free") to here.
        const int64_t dataEnd = m_file.ftell();
        // Must be worked out from the position before "moov" is written, or the index would be
        // counted as sample data.
        const int64_t dataStart = m_mdat->file_position() + 16;
        const uint64_t payloadBytes = dataEnd > dataStart ? uint64_t(dataEnd - dataStart) : 0;
        uint64_t durationMs = 0;
        for (atom_trak *track : {atom_trak_video_, atom_trak_audio_}) {
            if (!track)
                continue;
            track->build_chunks_write();
            // Stays empty for audio, for a video track without a saved key frame, and when no
            // valid record can be built; build_atoms is called all the same.
            std::vector<uint8_t> config;
            if (track == atom_trak_video_ && track->m_keyPrefixSaved) {
                const uint8_t *prefix = track->m_keyPrefix.data();
                const size_t length = track->m_keyPrefix.size();
                const bool cut = track->m_keyPrefixCut;
                if (m_h264)
                    kx_extra_data_h264(prefix, length, cut, config);
                else
                    kx_extra_data_h265(prefix, length, cut, config);
            }
            if (track == atom_trak_video_)
                track->m_compositionOffsets = m_pictureOrder.composition_offsets(track->sample_deltas());
            track->build_atoms(m_h264, config);
            // The movie lasts as long as its longest track.
            durationMs = std::max(durationMs, track->duration_ms());
        }
        m_mvhd->m_durationMs = durationMs;
        m_mvhd->m_creationTime = m_creationTime;
        m_mvhd->m_nextTrackId = uint32_t(m_nextTrackId);
        m_root->write();
        m_root->update_size();
        if (m_root->write_to_file() != 0)
            rc = -1;
        if (update_file_size(payloadBytes) != 0)
            rc = -1;
        if (write_free_tag() != 0)
            rc = -1;
    }
    if (m_file.flush() != 0)
        rc = -1;
    m_file.close();
    if (m_file.write_failed())
        rc = -1;
    // Last, because the steps above still use the atoms and the stored heads.
    reset();
    return rc;
}

} // namespace kxplay
