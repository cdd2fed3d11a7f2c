/*
 * Turns a Header into its 16 bytes on the wire and back. Both functions spell out the same
 * offsets, so a field moved in one must move in the other as well.
 */
#include "core/Wire.h"

#include "core/Bytes.h"

namespace devsim {

void encodeHeader(const Header &h, uint8_t out[kHeaderBytes])
{
    out[0] = h.flags;
    out[1] = h.flagByte;
    put16(out + 2, h.result);
    put16(out + 4, h.mainType);
    put16(out + 6, h.subType);
    put32(out + 8, h.size);
    put32(out + 12, h.seq);
}

Header decodeHeader(const uint8_t in[kHeaderBytes])
{
    Header h;
    h.flags = in[0];
    h.flagByte = in[1];
    h.result = get16(in + 2);
    h.mainType = get16(in + 4);
    h.subType = get16(in + 6);
    h.size = get32(in + 8);
    h.seq = get32(in + 12);
    return h;
}

} // namespace devsim
