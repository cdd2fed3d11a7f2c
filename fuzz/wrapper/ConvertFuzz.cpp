// The first byte picks what the rest is. Reports: a report type, a login answer of fuzzed length (the rest
// zero) and the report bytes, converted twice so the stored tables of the first feed the second, then the
// rights and abilities read from them. Requests: the bytes as a request text for the JSON calls that start
// nothing outside the process (no login, no log file).
#include "CJsonRequest.h"
#include "Capabilities.h"
#include "StatusTables.h"
#include "connection.h"

#include <kxwrapper.h>

#include <algorithm>
#include <cstring>
#include <string>

using namespace kxwrap;

namespace {

const char *const kTerms[] = {
    "preview", "download",         "main stream", "mobile stream", "ptz", "talk to channel full duplex",
    "fisheye", "human face alarm", "new ptz"};

void reports(const uint8_t *data, size_t size)
{
    if (size < 6)
        return;
    const uint16_t type = uint16_t(data[0] | data[1] << 8);
    const uint8_t term = data[2];
    const uint8_t channel = data[3];
    const size_t infoBytes = std::min<size_t>(size_t(data[4] | data[5] << 8), size - 6);
    data += 6;
    size -= 6;
    DevInfoBlock info{};
    std::memcpy(info.data(), data, std::min(infoBytes, info.size()));
    const uint8_t *report = data + infoBytes;
    const uint32_t length = uint32_t(size - infoBytes);

    CStatusTables tables;
    tables.reset(DevInfoView(info).channelNum());
    for (int round = 0; round < 2; ++round)
        convertReport(type, length ? report : nullptr, length, info, tables);
    std::array<uint8_t, kChannelRecordBytes> record{};
    if (tables.hasChannelArray && channel < tables.channelArray.size())
        record = tables.channelArray[channel];
    const char *t = kTerms[term % (sizeof kTerms / sizeof kTerms[0])];
    hasAuthority(info, t, uint32_t(channel) * 3);
    hasAbility(info, tables.wholeStatus, record, t);
}

void requests(const uint8_t *data, size_t size)
{
    const std::string text(reinterpret_cast<const char *>(data), size);
    static kx_device_handle device = kx_create_device();
    kx_has_authority(device, text.c_str());
    kx_has_ability(device, text.c_str());
    kx_sdk_wrapper_init(text.c_str());
    kx_check_p2p_status(
        text.c_str(), [](const char *, void *) {}, nullptr);
    LoginRequest login;
    login.read(text.c_str());
    CJsonRequest request;
    if (request.parse(text.c_str())) {
        request.text("a");
        request.integer("b");
        request.unsignedValue("c");
        request.flag("d");
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1)
        return 0;
    if (data[0] & 1)
        reports(data + 1, size - 1);
    else
        requests(data + 1, size - 1);
    return 0;
}
