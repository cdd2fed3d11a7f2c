// A file of this computer that a page sends to the device as it is (a certificate, a key).
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace kxwrap {

enum class LocalFile
{
    Read,
    Unreadable, // missing, not a regular file, or a read failed
    TooLong
};

/** The regular file at path, whole, into bytes when it holds at most limit bytes; bytes is empty otherwise. */
LocalFile readLocalFile(const std::string &path, size_t limit, std::vector<uint8_t> &bytes);

} // namespace kxwrap
