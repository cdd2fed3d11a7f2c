// Face and object reports as the device sends them, through the parser that turns them into JSON.
#include "FaceReport.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    size_t texts = 0;
    kxwrap::parseFaceReport(data, size, [&](const std::string &json, const std::string &header) {
        texts += json.size() + header.size();
    });
    (void)texts;
    return 0;
}
