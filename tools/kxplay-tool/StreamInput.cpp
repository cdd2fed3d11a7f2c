/*
 * Reads elementary streams into frames that start with a __KX_FRAME_S__ head, and reports on
 * standard error why a stream gives none. The helpers build on each other, from opening to the
 * first frame to all frames.
 */
#include "StreamInput.h"

#include <cstdio>
#include <cstring>

namespace kxplaytool {

bool openStream(kxplay::CElementaryStreamReader &reader, const std::string &path)
{
    if (reader.Open(path))
        return true;
    std::fprintf(stderr, "kxplay-tool: cannot read %s\n", path.c_str());
    return false;
}

bool readToEnd(const kxplay::CElementaryStreamReader &reader, const std::string &path)
{
    if (!reader.Failed())
        return true;
    std::fprintf(stderr, "kxplay-tool: %s refused: %s\n", path.c_str(), reader.Error().c_str());
    return false;
}

bool openFirstFrame(kxplay::CElementaryStreamReader &reader, const std::string &path, std::vector<uint8_t> &first)
{
    if (!openStream(reader, path))
        return false;
    if (reader.NextFrame(first))
        return true;
    // A refused stream has been reported by readToEnd; only one that ended cleanly without a frame
    // gets this message.
    if (readToEnd(reader, path))
        std::fprintf(stderr, "kxplay-tool: no frame in %s\n", path.c_str());
    return false;
}

bool readAllFrames(kxplay::CElementaryStreamReader &reader, const std::string &path, Frames &frames)
{
    std::vector<uint8_t> frame;
    if (!openFirstFrame(reader, path, frame))
        return false;
    do
        frames.push_back(std::move(frame));
    while (reader.NextFrame(frame));
    // On a refusal midway the result is false, but the frames read before it stay in frames.
    return readToEnd(reader, path);
}

uint64_t frameTime(const std::vector<uint8_t> &frame)
{
    __KX_FRAME_S__ head;
    // Copied out because the bytes need not be aligned for the struct; the frame must hold at
    // least a whole head.
    std::memcpy(&head, frame.data(), sizeof head);
    return head.Time;
}

void markFisheye(std::vector<uint8_t> &frame)
{
    __KX_FRAME_S__ head;
    std::memcpy(&head, frame.data(), sizeof head);
    head.Video.FishEye = 1;
    std::memcpy(frame.data(), &head, sizeof head);
}

} // namespace kxplaytool
