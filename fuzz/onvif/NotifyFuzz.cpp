// What a camera (or anyone reaching the listener) pushes: the request reading of the notification
// listener over the raw bytes, then the XML-to-JSON conversion of the same bytes as a message body.
#include "event/KXAlarmSession.h"
#include "event/xml2json.h"

#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const char *text = reinterpret_cast<const char *>(data);
    const std::string path = "/onvif_notify_server/0123456789abcdef0123456789abcdef";
    const long whole = kxonvif::KXAlarmSession::requestLength(text, size, path, 4096);
    if (whole > long(size))
        __builtin_trap();
    std::string json;
    kxonvif::xml2json(std::string(text, size), json);
    return 0;
}
