// A device's report as the web pages get it.
// Input: a device shape (4 bytes: option bits (0 the alarm-channel form), device type, channel count as
// 2 bytes), the report type (2 bytes), then the payload. The payload gets a buffer of exactly its length, so
// ASan sees a read past it. A channel report must hold at most one record per channel and per whole record
// of the payload, and must be refused when its record length is not positive.
#include "web/KXWebReports.h"

#include <QJsonArray>
#include <QJsonObject>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace {

void require(bool ok, const char *what)
{
    if (ok)
        return;
    std::fprintf(stderr, "web reports: %s\n", what);
    std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (size < 6)
        return 0;
    KXWebReports::Device device;
    device.alarmChannels = (data[0] & 1) != 0;
    device.devType = data[1];
    device.channelCount = data[2] | data[3] << 8;
    const unsigned type = unsigned(data[4] | data[5] << 8);
    const std::size_t length = size - 6;
    std::unique_ptr<std::uint8_t[]> payload(new std::uint8_t[length ? length : 1]);
    if (length)
        std::memcpy(payload.get(), data + 6, length);
    const std::optional<QJsonValue> out =
        KXWebReports::toPageData(type, length ? payload.get() : nullptr, length, device);
    if (type == KXWebReports::ReportChannels) {
        std::int32_t recordLength = 0;
        if (length >= 4)
            std::memcpy(&recordLength, payload.get(), 4);
        if (length < 4 || recordLength <= 0) {
            require(!out.has_value(), "a channel report without a positive record length was sent");
            return 0;
        }
        require(out.has_value() && out->isArray(), "a channel report was dropped");
        const qsizetype records = out->toArray().size();
        require(records <= device.channelCount, "more records than channels");
        require(std::size_t(records) * std::size_t(recordLength) <= length, "a record past the payload");
    } else if (type == KXWebReports::ReportAllStatus) {
        require(out.has_value(), "a status report was dropped");
        for (const char *key : {"PageIntelligentChn", "PageIntelligentChnExt", "InputNum", "OutputNum"})
            require(out->toObject().value(QLatin1String(key)).toArray().size() == 256,
                    "a channel array not of 256");
    } else if (type == KXWebReports::ReportAlarm) {
        require(out.has_value(), "an alarm report was dropped");
    } else {
        require(!out.has_value(), "a report the pages do not use was sent");
    }
    return 0;
}
