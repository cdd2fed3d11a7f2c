// What the commands that read an elementary stream share: opening it, cutting it into frames with heads.
#pragma once
#include "decoder/CElementaryStreamReader.h"

#include <cstdint>
#include <string>
#include <vector>

namespace kxplaytool {

using Frames = std::vector<std::vector<uint8_t>>;

/** Opens path with reader; says on standard error when it cannot. */
bool openStream(kxplay::CElementaryStreamReader &reader, const std::string &path);

/** Opens path and takes its first frame, for commands that then read the stream frame by frame (memory
 *  independent of its length); false, said on standard error, when it cannot be read or holds no frame. */
bool openFirstFrame(kxplay::CElementaryStreamReader &reader, const std::string &path, std::vector<uint8_t> &first);

/** True when the reader took the stream to its end; otherwise says on standard error why it was refused. */
bool readToEnd(const kxplay::CElementaryStreamReader &reader, const std::string &path);

/** Opens path and cuts the whole stream into frames (head and payload each); false, said on standard
 *  error, when it cannot be read or holds no frame. */
bool readAllFrames(kxplay::CElementaryStreamReader &reader, const std::string &path, Frames &frames);

/** The time in the head of a frame that readAllFrames gave. */
uint64_t frameTime(const std::vector<uint8_t> &frame);

/** Marks a frame that readAllFrames or a reader gave as a picture of a fisheye lens (the player dewarps only
 *  such pictures). */
void markFisheye(std::vector<uint8_t> &frame);

} // namespace kxplaytool
