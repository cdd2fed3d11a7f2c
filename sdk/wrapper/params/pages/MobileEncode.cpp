// Message 572: the mobile-stream encoding of every channel. Devices that announce area streams (bit 4 of
// the login's page-control word) keep it as area encoding elements instead: the stream's keys 20 bytes
// further on, plus the picture area the stream shows. The login is read at every query, and the save
// sends what that query held.
#include "EncodeRows.h"

namespace kxwrap {
namespace {

using namespace ptable;

constexpr uint32_t kAreaStreams = 1u << 4;
constexpr uint32_t kAreaElementSize = 160;
constexpr uint32_t kAreaBase = 20; // the stream element's offset 0 inside the area element

constexpr Field kMobileOwn[] = {u8("VideoSwitch", 116), u8("AudioEncType", 117)};

constexpr Field kRect[] = {i16("x", 0), i16("y", 2), i16("w", 4), i16("h", 6)};

constexpr Field kAreaOwn[] = {
    u8("VideoSwitch", kAreaBase + 116), u8("AudioEncType", kAreaBase + 117), i16("res_w", 8).queryOnly(),
    i16("res_h", 10).queryOnly(),       object("rect", 12, kRect),           u8("areaSwitch", 152),
};

constexpr auto kStreamElement =
    encoderows::joined(encoderows::kStreamRows<0>, encoderows::kCapabilityRows<20>, kMobileOwn);
constexpr auto kAreaElement = encoderows::joined(encoderows::kStreamRows<kAreaBase>,
                                                 encoderows::kCapabilityRows<kAreaBase + 20>, kAreaOwn);

const Page *chooseLayout(TablePage &page);

// The video standard is the device's, not the stream's: every object carries it, no save reads it.
void addTvSystem(TablePage &page, size_t, Json::Value &object)
{
    object["TvSystem"] = Json::Int(page.login("VideoFormat"));
}

constexpr Hooks kHooks = [] {
    Hooks h;
    h.choose = chooseLayout;
    h.afterObject = addTvSystem;
    return h;
}();

// Area streams have no factory-default query: asked for defaults, the page answers the current values.
constexpr Page kMobileArea = [] {
    Page p;
    p.message = 572;
    p.number = 704;
    p.elementSize = kAreaElementSize;
    p.element = encoderows::fieldsOf(kAreaElement);
    p.defaults = false;
    p.hooks = kHooks;
    return p;
}();

constexpr const Page *kOtherLayouts[] = {&kMobileArea};

constexpr Page kMobileEncode = [] {
    Page p;
    p.message = 572;
    p.number = 572;
    p.elementSize = encoderows::kStreamElementSize;
    p.element = encoderows::fieldsOf(kStreamElement);
    p.hooks = kHooks;
    p.alternatives(kOtherLayouts);
    return p;
}();

const Page *chooseLayout(TablePage &page)
{
    return (page.login("PageControl") & kAreaStreams) ? &kMobileArea : &kMobileEncode;
}

} // namespace

KX_PARAM_TABLE_PAGE(MobileEncode, kMobileEncode)

} // namespace kxwrap
