/*
 * Gathers one record per sample while a file is written and turns them at close into chunks,
 * durations and the box tree of the track; on reading it goes the other way and resolves the
 * parsed tables into a position, size and duration per sample. For writing, the samples come
 * first, then the chunk grouping and the building of the boxes, and after that the boxes' write(),
 * which pulls its values from this track. The sample vector is shared by these steps, so a sample
 * added after the grouping would belong to no chunk.
 */
#include "atom_trak.h"

extern "C" {
#include <libavutil/mathematics.h>
}

#include "mp4_atoms.h"

namespace kxplay {

int ff_mov_iso639_to_lang(const char lang[4])
{
    int code = 0;
    for (int i = 0; i < 3; ++i) {
        const int letter = static_cast<unsigned char>(lang[i]) - 0x60;
        if (letter < 0 || letter > 0x1F)
            return -1;
        // Five bits per letter, first letter highest: "und" gives 21, 14 and 4, so 21 * 1024 + 14
        // * 32 + 4 = 21956 (0x55C4).
        code = code << 5 | letter;
    }
    return code;
}

atom_trak::atom_trak(mp4file *file, KXTrakType kind, int32_t track_id)
    : atom_container(file, "trak"), m_kind(kind), m_trackId(track_id),
      m_language(ff_mov_iso639_to_lang("und"))
{}

atom_trak::atom_trak(mp4file *file) : atom_trak(file, KXTrakUnknown, 0) {}

// The passed track is ignored, as this track is itself the context for its children. The locations
// wait until the whole payload is parsed because they combine several tables that may come in any
// order.
int atom_trak::read(int64_t payload_size, atom_trak *)
{
    if (parse_atoms(m_file, payload_size, this, this) != 0)
        return -1;
    return build_chunks_read();
}

// A non-null head must point to at least kStoredHeadLength bytes. A null head adds no placeholder,
// so heads and samples share an index while each call passes one.
void atom_trak::add_sample(int64_t offset, uint32_t size, int64_t duration, bool key, const uint8_t *head)
{
    // Doubling plus 2048 grows the capacity from 0 to 2048, then 6144, then 14336, so copying
    // stays rare in long recordings.
    if (m_samples.size() == m_samples.capacity())
        m_samples.reserve(m_samples.size() * 2 + 2048);
    // The chunk fields are placeholders until build_chunks_write sets them; atom_stss::write later
    // picks the records with flags 1.
    m_samples.push_back({offset, duration, size, 1, 0, 1, key ? 1u : 2u});
    if (key)
        ++has_keyframes;
    ++m_numberOfSamples;
    ++m_sampleCount;
    m_totalBytes += size;
    m_totalDuration += duration;
    if (head) {
        if (m_storedHeads.size() + kStoredHeadLength > m_storedHeads.capacity())
            m_storedHeads.reserve((m_storedHeads.size() / kStoredHeadLength * 2 + 2048) * kStoredHeadLength);
        m_storedHeads.insert(m_storedHeads.end(), head, head + kStoredHeadLength);
    }
}

// A sample joins the open chunk if it starts exactly where that chunk ends and the sum stays
// within 1048575 bytes. Adjacent samples of 600000, 400000 and 100000 bytes give chunk 1 with two
// samples and chunk 2 with one. A sample above the limit still gets a chunk of its own.
void atom_trak::build_chunks_write()
{
    int64_t chunks = 0;
    size_t first = 0;
    uint64_t chunkBytes = 0;
    for (size_t i = 0; i < m_samples.size(); ++i) {
        mp4_sample_record &sample = m_samples[i];
        const bool joins = i > 0 && sample.offset == m_samples[first].offset + int64_t(chunkBytes) &&
                           chunkBytes + sample.size <= 0xFFFFF;
        // Resetting the count first makes a second run give the same grouping instead of adding to
        // the old counts.
        sample.samples_in_chunk = 1;
        if (joins) {
            ++m_samples[first].samples_in_chunk;
            sample.chunk_number = 0;
            chunkBytes += sample.size;
        } else {
            ++chunks;
            sample.chunk_number = uint32_t(chunks);
            first = i;
            chunkBytes = sample.size;
        }
    }
    m_numberOfChunks = chunks;
}

// Record durations 0, 40, 50 become deltas 40, 50, 50. A single sample has no neighbour to take a
// length from and gets 0.
std::vector<int64_t> atom_trak::sample_deltas() const
{
    // Each sample lasts until the next one; the record's own duration is the time since the previous.
    std::vector<int64_t> deltas(m_samples.size(), 0);
    for (size_t i = 0; i + 1 < m_samples.size(); ++i)
        deltas[i] = m_samples[i + 1].duration;
    if (deltas.size() >= 2)
        deltas.back() = deltas[deltas.size() - 2];
    return deltas;
}

uint64_t atom_trak::duration_ms() const
{
    // Without a timescale the division below would have a zero divisor.
    if (m_timescale == 0 || m_totalDuration <= 0)
        return 0;
    // Rounding up keeps a started millisecond: 3001 ticks at 90000 per second are 33.3 ms and give
    // 34.
    return uint64_t(av_rescale_rnd(m_totalDuration, 1000, m_timescale, AV_ROUND_UP));
}

// Fixes which boxes exist; most of their contents are taken from the track later, in write(). The
// samples, m_codec and m_chunkBaseOffset must be final here, since the choice of tables and the
// audio entry's type depend on them. add_child takes ownership of each new box.
void atom_trak::build_atoms(bool h264, const std::vector<uint8_t> &config)
{
    // Replaces the sum kept by add_sample, which lacks the last sample's length, so that the
    // headers agree with the "stts" deltas: 90 becomes 140 for deltas 40, 50, 50.
    m_totalDuration = 0;
    for (int64_t delta : sample_deltas())
        m_totalDuration += delta;

    const bool video = m_kind == KXTrakVideo;
    add_child(new atom_tkhd(m_file, this));
    atom_basic *mdia = new atom_mdia(m_file);
    add_child(mdia);
    mdia->add_child(new atom_mdhd(m_file, this));
    mdia->add_child(new atom_hdlr(m_file, this));
    atom_basic *minf = new atom_minf(m_file);
    mdia->add_child(minf);
    if (video)
        minf->add_child(new atom_vmhd(m_file));
    else
        minf->add_child(new atom_smhd(m_file));
    atom_basic *dinf = new atom_dinf(m_file);
    minf->add_child(dinf);
    dinf->add_child(new atom_dref(m_file));

    atom_basic *stbl = new atom_stbl(m_file);
    minf->add_child(stbl);
    atom_basic *stsd = new atom_stsd(m_file);
    stbl->add_child(stsd);
    if (video) {
        atom_basic *entry = new atom_video(m_file, this, h264);
        stsd->add_child(entry);
        if (h264)
            entry->add_child(new atom_avcC(m_file, config));
        else
            entry->add_child(new atom_hvcC(m_file, config));
    } else {
        stsd->add_child(new atom_audio(m_file, this));
    }
    stbl->add_child(new atom_stts(m_file, this));
    if (video && m_compositionOffsets.size() == m_samples.size())
        stbl->add_child(new atom_ctts(m_file, this));
    // A missing "stss" tells a player that every sample is a key frame, so a track of key frames
    // alone needs no table.
    if (video && has_keyframes > 0 && size_t(has_keyframes) < m_samples.size())
        stbl->add_child(new atom_stss(m_file, this));
    stbl->add_child(new atom_stsc(m_file, this));
    stbl->add_child(new atom_stsz(m_file, this));
    // The last sample stands for the highest offset, which holds while samples are added in rising
    // file order. From 4294967296 on, an offset no longer fits the 32-bit table.
    const bool large =
        !m_samples.empty() && m_samples.back().offset + m_chunkBaseOffset >= (int64_t(1) << 32);
    stbl->add_child(new atom_stco(m_file, this, large ? "co64" : "stco"));
}

// Walks the chunks in order and lays their samples end to end. With "stsc" entries (1, 3) and (3,
// 1), chunks 1 and 2 hold three samples each and chunk 3 one. A missing table leaves the locations
// empty and still returns 0, while an implausible sample count fails.
int atom_trak::build_chunks_read()
{
    m_locations.clear();
    auto *stsz = static_cast<atom_stsz *>(find_child_atom("stsz"));
    auto *stsc = static_cast<atom_stsc *>(find_child_atom("stsc"));
    auto *stts = static_cast<atom_stts *>(find_child_atom("stts"));
    atom_stco *stco = static_cast<atom_stco *>(find_child_atom("stco"));
    if (!stco)
        stco = static_cast<atom_stco *>(find_child_atom("co64"));
    if (!stsz)
        return 0;
    const uint64_t count = stsz->m_count;
    const int64_t fileLength = m_file->length();
    // Each sample of our files has a stored head of its own; more samples than that cannot be ours.
    if (fileLength < 0 || count > uint64_t(fileLength) / kStoredHeadLength)
        return -1;
    if (!stco || stco->m_offsets.empty() || !stsc || stsc->m_entries.empty())
        return 0;

    // The count was checked against the file length above, which also bounds this allocation.
    m_locations.reserve(count);
    size_t entry = 0;
    size_t timeEntry = 0;
    uint64_t timeUsed = 0;
    for (size_t chunk = 1; chunk <= stco->m_offsets.size() && m_locations.size() < count; ++chunk) {
        // An entry applies from the chunk it names until the next entry's chunk is reached.
        while (entry + 1 < stsc->m_entries.size() && stsc->m_entries[entry + 1].first == chunk)
            ++entry;
        const uint32_t perChunk = stsc->m_entries[entry].second;
        uint64_t offset = stco->m_offsets[chunk - 1] + uint64_t(m_chunkBaseOffset);
        // Stopping at count keeps the index into m_sizes in range when "stsc" promises more
        // samples than "stsz" lists.
        for (uint32_t k = 0; k < perChunk && m_locations.size() < count; ++k) {
            const size_t n = m_locations.size();
            const uint32_t size = stsz->m_sampleSize ? stsz->m_sampleSize : stsz->m_sizes[n];
            int64_t duration = 0;
            if (stts) {
                // timeUsed counts the samples taken from the current entry. Entries with a count
                // of 0 are passed over, and the last entry serves all samples beyond the table's
                // end.
                while (timeEntry + 1 < stts->m_entries.size() &&
                       timeUsed >= stts->m_entries[timeEntry].first) {
                    ++timeEntry;
                    timeUsed = 0;
                }
                if (timeEntry < stts->m_entries.size()) {
                    duration = stts->m_entries[timeEntry].second;
                    ++timeUsed;
                }
            }
            // A sample outside the file keeps its number (its stored head is found by it); reading skips it.
            m_locations.push_back({size, int64_t(offset), duration});
            offset += size;
        }
    }
    // The table is cut after the last sample the file holds: what it promises beyond is not there.
    while (!m_locations.empty() && m_locations.back().size > 0 &&
           !sample_inside(m_locations.back(), fileLength))
        m_locations.pop_back();
    return 0;
}

} // namespace kxplay
