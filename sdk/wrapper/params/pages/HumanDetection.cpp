// Message 705: pedestrian and vehicle detection of every channel (see RuleRows.h), with the targets to
// detect; the face filters of the same element are the face page's and stay as the device holds them.
#include "RuleRows.h"

namespace kxwrap {
namespace {

using namespace ptable;

constexpr Field kOwn[] = {u8("DetectType", 432)};

constexpr auto kElement = encoderows::joined(rulerows::kCommon, kOwn);

constexpr Page kHumanDetection = rulerows::page(705, encoderows::fieldsOf(kElement));

} // namespace

KX_PARAM_TABLE_PAGE(HumanDetection, kHumanDetection)

} // namespace kxwrap
