// The recorder's search of its network for IP cameras (temporary query 310/0): the store's raw records
// (paramstore.py records), each led by its own length word. --param-fault 310=zero-length gives the first
// record a length of 0, 310=long-length makes the last record reach past the end of the answer.
#include "core/Bytes.h"
#include "core/Connection.h"
#include "core/Families.h"
#include "params/ParamStore.h"

namespace devsim {
namespace {

constexpr uint16_t kMainCameraSearch = 310;
constexpr uint32_t kHostileLength = 0x7FFFFFF0;

void spoil(std::vector<uint8_t> &records, ParamFault fault)
{
    if (records.size() < 4)
        return;
    if (fault == ParamFault::ZeroLength) {
        put32(records.data(), 0);
    } else if (fault == ParamFault::LongLength) {
        size_t last = 0;
        for (size_t at = 0; at + 4 <= records.size();) {
            const uint32_t length = get32(records.data() + at);
            if (length < 4 || at + length >= records.size())
                break;
            at += length;
            last = at;
        }
        put32(records.data() + last, kHostileLength);
    }
}

bool answerCameraSearch(Connection &conn, const Message &msg)
{
    if (msg.head.subType != 0 || !ParamStore::instance().isOpen())
        return paramFallback()(conn, msg);
    const ParamConfig &config = paramConfig();
    auto refusal = config.results.find(kMainCameraSearch);
    if (refusal != config.results.end())
        return conn.answer(msg.head, refusal->second, {});
    std::vector<uint8_t> records;
    ParamStore::instance().raw(kMainCameraSearch, 0, records);
    auto fault = config.faults.find(kMainCameraSearch);
    if (fault != config.faults.end())
        spoil(records, fault->second);
    return conn.answer(msg.head, 0, records);
}

} // namespace

std::vector<Route> cameraSearchRoutes()
{
    return {{kMainCameraSearch, answerCameraSearch}};
}

} // namespace devsim
