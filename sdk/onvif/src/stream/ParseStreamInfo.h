// Picture size from the first sequence parameter set of Annex B video (H.264 or H.265).
#pragma once
#include <cstddef>
#include <cstdint>

namespace kxonvif {

enum SpsCodec : int
{
    kSpsH264 = 0,
    kSpsH265 = 1
};

/** Finds the first SPS in bytes and reads the picture size coded in it (1088 and 608 rows read as 1080
 *  and 600, as cameras mean them; cropping is not applied).
 *  Returns 0 with width and height written; -1 when no readable SPS is there (H.265: 0 and nothing
 *  written when width already holds a size). Another codec returns 0 and writes nothing. */
int ParseStreamInfo(const uint8_t *bytes, size_t length, int &width, int &height, int codec);

/** The NAL header byte of the first SPS behind a 00 00 01 start code, or null. nalLength receives the
 *  length up to the next start code, and is left as it is when no start code follows. */
const uint8_t *SearchSPS(const uint8_t *bytes, size_t length, size_t &nalLength, int codec);

/** Removes emulation-prevention bytes in place from buffer[begin, end). Returns the new end, or -1 for
 *  a broken sequence. */
int EBSPtoRBSP(uint8_t *buffer, int end, int begin);

/** Bytes up to and including the one that holds the rbsp_stop_one_bit; 0 when every bit is zero. */
int RBSPtoSODB(const uint8_t *bytes, int length);

/** Most-significant-bit-first readers over bytes[0, byteCount). Bits past the end read as zeros, so a
 *  short or hostile SPS can never move a read outside the buffer. */
class SpsBitReader
{
public:
    SpsBitReader(const uint8_t *bytes, size_t byteCount) : m_bytes(bytes), m_bitCount(byteCount * 8) {}
    uint32_t u(int n);
    uint32_t ue();
    int32_t se();
    uint64_t position() const { return m_pos; }
    void skip(uint64_t bits) { m_pos += bits; }
    void seek(uint64_t bit) { m_pos = bit; }

private:
    uint32_t bit();
    const uint8_t *m_bytes;
    uint64_t m_bitCount;
    uint64_t m_pos = 0;
};

} // namespace kxonvif
