// A small MP4 box walker of the tests' own, independent of the library's parser.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace kxtest {

struct BoxRef
{
    size_t offset = 0; // of the box header
    size_t header = 8; // 8, or 16 with a 64-bit size
    uint64_t size = 0; // whole box
    std::string type;
    size_t payload() const { return offset + header; }
    size_t end() const { return size_t(offset + size); }
};

/** Boxes of the given path, e.g. {"moov", "trak", "mdia"}; containers are entered by name. */
std::vector<BoxRef> findBoxes(const std::vector<uint8_t> &file, const std::vector<std::string> &path);
/** Top-level boxes in file order. */
std::vector<BoxRef> topBoxes(const std::vector<uint8_t> &file);

uint32_t be32(const std::vector<uint8_t> &b, size_t at);
uint64_t be64(const std::vector<uint8_t> &b, size_t at);
void setBe32(std::vector<uint8_t> &b, size_t at, uint32_t v);

/** Per-sample deltas of an "stts" box, expanded. */
std::vector<uint32_t> sttsDeltas(const std::vector<uint8_t> &file, const BoxRef &stts);

} // namespace kxtest
