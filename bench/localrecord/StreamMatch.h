// Which frames of a device's looping stream a recorded file holds: each picture is known by a hash of its
// slice data, which survives the change from the stream's start codes to MP4's length prefixes, so a file's
// bytes can be set against the bytes of the very frames it carries.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

namespace kxbench {

/** The access units of an H.264 elementary stream (Annex B) that loops on the device. */
class SourceLoop
{
public:
    /** The loop of these access units (Annex B, one picture each). */
    explicit SourceLoop(const std::vector<std::vector<uint8_t>> &frames);

    bool empty() const { return m_bytes.empty(); }
    size_t frames() const { return m_bytes.size(); }
    /** Bytes of frame i as the device sends it (start codes and parameter sets included). */
    size_t bytes(size_t i) const { return m_bytes[i]; }
    /** The frame whose pictures have this key; -1 when none has. */
    long find(uint64_t key) const;

private:
    std::vector<size_t> m_bytes;
    std::unordered_map<uint64_t, size_t> m_index;
};

/** What one recorded file holds against its channel's loop. */
struct FileMatch
{
    bool opened = false;      ///< libavformat read the file and found an H.264 stream
    uint64_t fileBytes = 0;   ///< the file's size on disk
    uint64_t streamBytes = 0; ///< the source bytes of the frames the file holds
    size_t packets = 0;       ///< video packets in the file
    size_t matched = 0;       ///< of them, frames of the loop
    size_t breaks = 0;        ///< places where the next packet is not the loop's next frame

    /** fileBytes / streamBytes; 0 when nothing matched. */
    double ratio() const { return streamBytes ? double(fileBytes) / double(streamBytes) : 0; }
};

/** Reads the file at path (MP4 or any container libavformat knows) and matches its packets to loop. */
FileMatch matchFile(const std::string &path, const SourceLoop &loop);

/** The key of one picture: a hash of its slice NAL units. annexB: start codes; else lengthSize-byte
 *  big-endian length prefixes. 0 when it holds no slice. */
uint64_t pictureKey(const uint8_t *data, size_t size, bool annexB, int lengthSize = 4);

} // namespace kxbench
