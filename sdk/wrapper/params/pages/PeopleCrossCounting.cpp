// Message 707: people (or objects) counted as they cross up to 32 rule lines of each channel, with the alarm
// linkage. A line whose x1 is negative is not in use and is answered as all zeros.
#include "ObjectRules.h"

namespace kxwrap {
namespace {

using namespace ptable;

constexpr uint32_t kSize = 440;

constexpr Field kLines = objectrules::rules("RuleLine", 32);
constexpr Field kRecordEx = recordChannelEx(288);

// RuleType: what is counted (0 objects, 1 pedestrians); RuleTypeAdd: the direction (0 A to B, 1 B to A).
constexpr Field kOwn[] = {
    u8("RuleScene", 25),      u8("Sensitive", 26),    u8("RuleType", 27),    u8("RuleTypeAdd", 28),
    u8("DrawLineEnable", 29), sendToFtp(30),          ftpLink(31),           kLines.queryOnly(),
    kRecordEx.queryOnly(),    alarmOutManagerEx(320), u8("IVALines", 416),   pushSwitch(417),
    ftpVideoLink(418),        cloudPicUpload(420),    cloudVideoUpload(421),
};

constexpr auto kElement = encoderows::joined(objectrules::kHead, kOwn);

void clearUnusedLines(TablePage &, size_t, Json::Value &object)
{
    for (Json::ArrayIndex k = 0; k < objectrules::kRules; ++k) {
        Json::Value *line = objectrules::corners(object, "RuleLine", k);
        if (!line)
            return;
        if ((*line)["x1"].asInt() < 0) {
            for (const char *member : {"x1", "y1", "x2", "y2"})
                (*line)[member] = 0;
        }
    }
}

bool saveLines(TablePage &page, size_t, const Json::Value &entry, uint8_t *element)
{
    return objectrules::saveShortArrays(page, entry, element, kSize,
                                        {objectrules::kOutputs, kLines, kRecordEx});
}

constexpr Page kPeopleCrossCounting =
    objectrules::page(707, kSize, encoderows::fieldsOf(kElement), clearUnusedLines, saveLines);

} // namespace

KX_PARAM_TABLE_PAGE(PeopleCrossCounting, kPeopleCrossCounting)

} // namespace kxwrap
