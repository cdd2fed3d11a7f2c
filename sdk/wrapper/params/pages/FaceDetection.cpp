// Message 706: face detection of every channel (see RuleRows.h) with the face filters. The device pages
// load the factory rules of one face kind (873 frontal, 874 several angles) by a text query naming it.
#include "RuleRows.h"

namespace kxwrap {
namespace {

using namespace ptable;

constexpr Field kOwn[] = {
    u8("FaceType", 423),    u8("RollRange", 424), u8("PitchRange", 425),
    u8("YawRange", 426),    u8("BlurStage", 427), u8("FaceEnhance", 434).guarded(),
};

constexpr auto kElement = encoderows::joined(rulerows::kCommon, kOwn);

// {"defaultKind": id}: the factory elements of parameter id, in this page's layout. Only a failure of the
// query answers "err"; a refusal answers what arrived, as every defaults query does. The factory elements are
// only shown: a later save edits what the device holds, so the bytes no page key covers (and the channels the
// operator left alone) are not replaced by factory bytes.
std::string queryKind(TablePage &page, const std::string &request)
{
    Json::Value in;
    int64_t kind = 0;
    if (!parsePageText(request, in) || !pageMember(in, "defaultKind", kind) || kind < 0 || kind > 0xFFFFFFFF)
        return CParamBase::kErr;
    ElementList list(rulerows::kSize);
    if (page.queryList(uint32_t(kind), rulerows::kSize, list, true) == KXNET_FAILED)
        return CParamBase::kErr;
    Json::Value all(Json::arrayValue);
    for (size_t i = 0; i < list.count(); ++i) {
        Json::Value object = page.objectOf(page.layout().element, list.at(i), rulerows::kSize);
        object["ch"] = Json::Int(i);
        rulerows::unusedRulesAsZeros(page, i, object);
        all.append(object);
    }
    return writePageText(all);
}

constexpr Page kFaceDetection = [] {
    Page p = rulerows::page(706, encoderows::fieldsOf(kElement));
    p.queryText = true;
    p.hooks.queryText = queryKind;
    return p;
}();

} // namespace

KX_PARAM_TABLE_PAGE(FaceDetection, kFaceDetection)

} // namespace kxwrap
