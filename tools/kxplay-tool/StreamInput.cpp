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

bool readAllFrames(kxplay::CElementaryStreamReader &reader, const std::string &path, Frames &frames)
{
    if (!openStream(reader, path))
        return false;
    std::vector<uint8_t> frame;
    while (reader.NextFrame(frame))
        frames.push_back(std::move(frame));
    if (frames.empty()) {
        std::fprintf(stderr, "kxplay-tool: no frame in %s\n", path.c_str());
        return false;
    }
    return true;
}

uint64_t frameTime(const std::vector<uint8_t> &frame)
{
    __KX_FRAME_S__ head;
    std::memcpy(&head, frame.data(), sizeof head);
    return head.Time;
}

} // namespace kxplaytool
