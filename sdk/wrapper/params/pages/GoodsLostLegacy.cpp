// Message 568: objects left behind or taken away inside up to 32 rule rectangles of each channel, with the
// alarm linkage. Corners are in the device's picture coordinates; a negative one is answered as 0 on its own.
#include "ObjectRules.h"

namespace kxwrap {
namespace {

using namespace ptable;

constexpr uint32_t kSize = 432;

constexpr Field kRuleEnable = array("RuleRectEnable", 32, 1, 8);
constexpr Field kRules = objectrules::rules("RuleRect", 40);
constexpr Field kRecordEx = recordChannelEx(296);

// NewRuleType: two bits per rule (0 left, 1 taken, 2 both); AIChannel: the channel the analysis engine
// uses, -1 for none.
constexpr Field kOwn[] = {
    u8("RuleType", 25),      u8("RuleScene", 26), u8("Sensitive", 27),
    u8("NewRuleType", 28),   i8("AIChannel", 29), u8("DrawLineEnable", 31),
    kRuleEnable.queryOnly(), kRules.queryOnly(),  kRecordEx.queryOnly(),
    alarmOutManagerEx(328),  ftpLink(424),        sendToFtp(425),
    u8("IVALines", 426),     pushSwitch(427),     u8("DetonateTime", 428),
    ftpVideoLink(429),       cloudPicUpload(430), cloudVideoUpload(431),
};

constexpr auto kElement = encoderows::joined(objectrules::kHead, kOwn);

// The rectangle's members are judged one by one: a negative x1 leaves y1, x2 and y2 as they are.
void clampCorners(TablePage &, size_t, Json::Value &object)
{
    for (Json::ArrayIndex k = 0; k < objectrules::kRules; ++k) {
        Json::Value *rule = objectrules::corners(object, "RuleRect", k);
        if (!rule)
            return;
        for (const char *member : {"x1", "y1", "x2", "y2"}) {
            if ((*rule)[member].asInt() < 0)
                (*rule)[member] = 0;
        }
    }
}

bool saveRules(TablePage &page, size_t, const Json::Value &entry, uint8_t *element)
{
    return objectrules::saveShortArrays(page, entry, element, kSize,
                                        {objectrules::kOutputs, kRuleEnable, kRules, kRecordEx});
}

constexpr Page kGoodsLostLegacy =
    objectrules::page(568, kSize, encoderows::fieldsOf(kElement), clampCorners, saveRules);

} // namespace

KX_PARAM_TABLE_PAGE(GoodsLostLegacy, kGoodsLostLegacy)

} // namespace kxwrap
