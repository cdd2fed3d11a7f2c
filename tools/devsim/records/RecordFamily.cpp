// Record searches on the control connection (main 111, and 112 with the newer 48-byte day records) answered
// from the record catalogue: day detail (sub 101, 106 extended), month outline (102), stored pictures (104)
// and their deletion (105). The device's log (main 328) is read on a connection of its own.
#include "core/Bytes.h"
#include "core/Connection.h"
#include "core/Families.h"
#include "log/EventLog.h"
#include "records/RecordCatalogue.h"

#include <chrono>
#include <cstring>
#include <thread>

namespace devsim {
namespace {

constexpr uint16_t kMainRecord = 111;
constexpr uint16_t kMainNewRecord = 112;
constexpr uint16_t kMainLog = 328;
constexpr uint16_t kResultFailed = 1;
constexpr size_t kRequestSize = 136;
constexpr size_t kLogRequestSize = 32;
constexpr uint32_t kDetailSize = 28;
constexpr uint32_t kNewDetailSize = 48;
constexpr uint32_t kOutlineSize = 12;
constexpr int64_t kBytesPerSecond = 32000; // the size reported for a file: its seconds at 256 kbit/s

enum Sub : uint16_t
{
    kDay = 101,
    kMonth = 102,
    kPictures = 104,
    kDeletePictures = 105,
    kDayExtended = 106
};

// Fills the fields at fixed offsets in a buffer of at least 28 bytes, then cuts it to length, so a
// short record needs no special case: at length 20 the begin and end remain while type and size
// are lost. Bytes past 28 stay zero. length must be at least 4 for the final write.
std::vector<uint8_t> detail(int64_t beginSec, int64_t endSec, uint32_t type, uint32_t size, uint32_t length)
{
    std::vector<uint8_t> r(std::max(length, kDetailSize), 0);
    dateTimeOf(beginSec, r.data() + 4);
    dateTimeOf(endSec, r.data() + 12);
    put32(r.data() + 20, type);
    put32(r.data() + 24, size);
    r.resize(length);
    put32(r.data(), length);
    return r;
}

// Takes the lowest set bit, so mask 0x0C gives channel 2. An empty first word gives 0, even when
// later words name channels.
int firstChannel(const uint8_t *req)
{
    const uint32_t low = get32(req);
    for (int bit = 0; bit < 32; ++bit)
        if (low & (1u << bit))
            return bit;
    return 0;
}

bool handleSearch(Connection &conn, const Message &msg)
{
    if (recordConfig().silent)
        return true;
    if (recordConfig().delayMs)
        std::this_thread::sleep_for(std::chrono::milliseconds(recordConfig().delayMs));
    // Too short a request has no channel to look up, so only the general result applies, or 1 when
    // that is 0.
    if (msg.payload.size() < kRequestSize)
        return conn.answer(msg.head, recordConfig().result ? uint16_t(recordConfig().result) : kResultFailed,
                           {});
    const uint8_t *req = msg.payload.data();
    const int channel = int(get32(req));
    // A month search names its channels in a mask; its first word is channel 0 to 31.
    const int refused = recordConfig().resultFor(msg.head.subType == kMonth ? firstChannel(req) : channel);
    // Returning before the switch means that a refused deletion leaves the pictures in place.
    if (refused)
        return conn.answer(msg.head, uint16_t(refused), {});
    const int64_t from = secondsOfDateTime(req + 4);
    const int64_t to = secondsOfDateTime(req + 12);
    RecordCatalogue &catalogue = RecordCatalogue::instance();
    std::vector<uint8_t> answer;
    switch (msg.head.subType) {
    case kDay:
    case kDayExtended: {
        // The main type picks the record form, and sub types 101 and 106 are handled alike. The
        // configured record size affects only the older form.
        const bool newForm = msg.head.mainType == kMainNewRecord;
        for (const RecordFile &f : catalogue.files(channel, from, to, get32(req + 20))) {
            // Fits in 32 bits because a file lasts at most 1440 minutes: 86400 s * 32000 =
            // 2764800000. A ten-minute file reports 19200000.
            const uint32_t size = uint32_t((f.endSec - f.beginSec) * kBytesPerSecond);
            std::vector<uint8_t> r = detail(f.beginSec, f.endSec, f.type, size,
                                            newForm ? kNewDetailSize : recordConfig().recordSize);
            if (newForm)
                put32(r.data() + kDetailSize, uint32_t(channel));
            answer.insert(answer.end(), r.begin(), r.end());
        }
        break;
    }
    case kMonth: {
        // The channel mask is split: channels 0 to 31 at offset 0, the other seven words from
        // offset 24, after the two times and the word at 20. Channel 40 is bit 8 of the word at
        // 24.
        std::vector<uint32_t> mask{get32(req)};
        for (int word = 0; word < 7; ++word)
            mask.push_back(get32(req + 24 + 4 * word));
        for (int64_t day : catalogue.days(mask, from, to)) {
            uint8_t r[kOutlineSize] = {};
            uint8_t when[8];
            dateTimeOf(day, when);
            put32(r, kOutlineSize);
            // Only year, month and day are copied; the last four bytes stay zero.
            std::memcpy(r + 4, when, 4);
            answer.insert(answer.end(), r, r + kOutlineSize);
        }
        break;
    }
    case kPictures:
        for (const StoredPicture &p : catalogue.pictures(channel, from, to)) {
            // A picture is a moment, so begin and end are equal. It always takes the full 28
            // bytes, whatever record size is configured.
            const std::vector<uint8_t> r = detail(p.timeSec, p.timeSec, 0, 0, kDetailSize);
            answer.insert(answer.end(), r.begin(), r.end());
        }
        break;
    case kDeletePictures:
        // The count is dropped: deleting nothing is answered as success too.
        catalogue.deletePictures(channel, from, to);
        break;
    default:
        return conn.answer(msg.head, kResultFailed, {});
    }
    // A search that finds nothing still gets result 0, with an empty body.
    return conn.answer(msg.head, 0, answer);
}

// {session id, 0, begin, end (log date-times), u32 main type, u16 sub type, 0}
bool handleLog(Connection &conn, const Message &msg)
{
    // Checked first because the fields below are read at fixed offsets, the last at 28.
    if (msg.payload.size() < kLogRequestSize)
        return conn.answer(msg.head, kResultFailed, {});
    const uint8_t *req = msg.payload.data();
    return conn.answer(msg.head, 0,
                       EventLog::instance().query(EventLog::secondsOf(req + 8), EventLog::secondsOf(req + 16),
                                                  get32(req + 24), get16(req + 28)));
}

} // namespace

// Both record main types share one handler, which tells them apart by the message head.
std::vector<Route> recordRoutes()
{
    return {{kMainRecord, handleSearch}, {kMainNewRecord, handleSearch}, {kMainLog, handleLog}};
}

} // namespace devsim
