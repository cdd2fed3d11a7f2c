/*
 * Finds boxes in an MP4 file held in memory and decodes big-endian numbers in it. findBoxes()
 * descends one path name per level through walk(), which lists each level with childBoxes(). A
 * BoxRef holds offsets rather than data, so it must be used with the same bytes it came from.
 */
#include "Mp4Boxes.h"

namespace kxtest {

uint32_t be32(const std::vector<uint8_t> &b, size_t at)
{
    // Reads four bytes without a range check; the caller makes sure that at + 4 lies within b.
    return uint32_t(b[at]) << 24 | uint32_t(b[at + 1]) << 16 | uint32_t(b[at + 2]) << 8 | uint32_t(b[at + 3]);
}

uint64_t be64(const std::vector<uint8_t> &b, size_t at)
{
    return uint64_t(be32(b, at)) << 32 | be32(b, at + 4);
}

void setBe32(std::vector<uint8_t> &b, size_t at, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        b[at + size_t(i)] = uint8_t(v >> (24 - 8 * i));
}

namespace {
std::vector<BoxRef> childBoxes(const std::vector<uint8_t> &file, size_t begin, size_t end)
{
    std::vector<BoxRef> boxes;
    size_t pos = begin;
    while (pos + 8 <= end) {
        BoxRef box;
        box.offset = pos;
        box.size = be32(file, pos);
        box.type.assign(file.begin() + long(pos) + 4, file.begin() + long(pos) + 8);
        // A 32-bit size of 1 means that the real size follows the type as 64 bits, which moves the
        // payload to byte 16.
        if (box.size == 1 && pos + 16 <= end) {
            box.size = be64(file, pos + 8);
            box.header = 16;
        }
        // Ends the list at a size smaller than its own header, 0 included, which would otherwise
        // stall the loop, or at a box reaching past end. Boxes found so far are kept.
        if (box.size < box.header || pos + box.size > end)
            break;
        boxes.push_back(box);
        pos += size_t(box.size);
    }
    return boxes;
}

void walk(const std::vector<uint8_t> &file, size_t begin, size_t end, const std::vector<std::string> &path,
          size_t depth, std::vector<BoxRef> &out)
{
    for (const BoxRef &box : childBoxes(file, begin, end)) {
        if (box.type != path[depth])
            continue;
        if (depth + 1 == path.size())
            out.push_back(box);
        else
            walk(file, box.payload() + (box.type == "stsd" ? 8 : 0), box.end(), path, depth + 1, out);
    }
}
} // namespace

std::vector<BoxRef> findBoxes(const std::vector<uint8_t> &file, const std::vector<std::string> &path)
{
    std::vector<BoxRef> out;
    // path needs at least one name. Every matching branch is followed, so a path through "trak"
    // yields results from all tracks in file order.
    walk(file, 0, file.size(), path, 0, out);
    return out;
}

std::vector<BoxRef> topBoxes(const std::vector<uint8_t> &file)
{
    return childBoxes(file, 0, file.size());
}

std::vector<uint32_t> sttsDeltas(const std::vector<uint8_t> &file, const BoxRef &stts)
{
    std::vector<uint32_t> deltas;
    const uint32_t entries = be32(file, stts.payload() + 4);
    for (uint32_t i = 0; i < entries; ++i) {
        // Entries of 8 bytes, count then delta, follow the version and entry count. Entries (3,
        // 40) and (1, 20) expand to 40, 40, 40, 20.
        const size_t at = stts.payload() + 8 + 8 * size_t(i);
        deltas.insert(deltas.end(), be32(file, at), be32(file, at + 4));
    }
    return deltas;
}

} // namespace kxtest
