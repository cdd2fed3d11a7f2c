// Fuzz bytes as a key frame's payload: the SPS parser reads only inside the buffer and any size it
// reports fits the frame head.
#include "stream/ParseStreamInfo.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1)
        return 0;
    const int codec = data[0] & 1;
    int width = 0;
    int height = 0;
    const int result = kxonvif::ParseStreamInfo(data + 1, size - 1, width, height, codec);
    if (result != 0 && result != -1)
        std::abort();
    if (result == 0 && (width < 0 || width > 65535 || height < 0 || height > 65535))
        std::abort();
    if (result == -1 && (width != 0 || height != 0))
        std::abort(); // a refused SPS writes nothing
    return 0;
}
