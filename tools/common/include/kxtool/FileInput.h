// Files the command-line tools read that a user names: only regular files, and never more than the
// format they hold can use, so that /dev/zero, a pipe or a directory gives a message, not a hang or an
// ever-growing buffer.
#pragma once
#include <cstddef>
#include <string>

namespace kxtool {

/** Reads the first bytes (at most limit) of the regular file path into out; truncated tells whether the
 *  file holds more. Returns false, with the reason in error (naming what, the kind of file, and path),
 *  when path is no regular file or cannot be read. */
bool readFileHead(const std::string &path, const char *what, size_t limit, std::string &out, bool &truncated,
                  std::string &error);

} // namespace kxtool
