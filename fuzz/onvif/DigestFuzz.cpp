// Feeds fuzz bytes as a WWW-Authenticate value; whatever parses must give a well-formed Authorization
// value that parses back with the same nonce and realm.
#include "HttpDigest.h"

#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size > 8192)
        return 0;
    const std::string challenge(reinterpret_cast<const char *>(data), size);
    kxonvif::DigestDetails details;
    std::string out;
    if (!kxonvif::challenge2auth(challenge, "admin", "secret", "cam", "/onvif/snapshot", "GET", out, details))
        return 0;
    kxonvif::DigestDetails back;
    if (out.compare(0, 7, "Digest ") != 0 || !kxonvif::parseDetails(out.substr(7), back))
        std::abort();
    for (const char *key : {"realm", "nonce", "opaque"})
        if (details.count(key) && back[key] != details[key])
            std::abort();
    return 0;
}
