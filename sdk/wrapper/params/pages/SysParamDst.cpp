// Message 524: the device's general system settings: date and time with daylight saving ("DSTSet"), NTP
// ("NtpSet"), language, video format, logout and display choices. The two blocks carry size fields of
// their own, which a save sets; the structure's own size field goes back as the query left it, since a
// device with a shorter structure keeps its length there.
#include "engine/ParamTable.h"

#include <cstring>

namespace kxwrap {
namespace {

using namespace ptable;

constexpr uint32_t kStructSize = 160;
constexpr uint32_t kDateBlock = 4;
constexpr uint32_t kDateBlockSize = 44;
constexpr uint32_t kNtpBlock = 48;
constexpr uint32_t kNtpBlockSize = 20;
constexpr uint32_t kChangeTime = 82;

// Offsets within the structure, as the "DSTSet" object is read from offset 0.
constexpr Field kDst[] = {
    u16("Year", 8),
    u8("Month", 10),
    u8("Day", 11),
    u8("Hour", 12),
    u8("Minute", 13),
    u8("Second", 14),
    u8("TimeMode", 16),
    u8("DateMode", 17),
    u8("Dst", 18),
    u8("Offset", 19),
    u8("DstMode", 20),
    u8("StartMonth", 21),
    u8("StartWeek", 22),
    u8("StartWeekDay", 23),
    u8("EndMonth", 24),
    u8("EndWeek", 25),
    u8("EndWeekDay", 26),
    u8("StartSecond", 27),
    u8("EndSecond", 28),
    array("StartDate", 32, 1, 3),
    array("StartHour", 36, 1, 3),
    array("EndDate", 40, 1, 3),
    array("EndHour", 44, 1, 3),
};

constexpr Field kNtp[] = {
    u8("NtpIPAddr", 52),
    u8("UseNtp", 56),
    u8("TimeZone", 57),
    u32("SyncPeriod", 64),
};

constexpr Field kGeneral[] = {
    object("DSTSet", 0, kDst),
    object("NtpSet", 0, kNtp),
    u32("LanguageMask", 68),
    u8("Language", 72),
    u8("VideoFormat", 73),
    u8("AutoLogout", 74),
    u8("DateMode", 76),
    u8("TimeMode", 77),
    u8("ShowWizard", 79),
    u8("hybirdEnable", 80).queryOnly(),
    u8("vgaresolution", 81),
    u8("bIEChangeTime", kChangeTime).saveOnly(),
    u32("ExtendLanguageMask", 84).queryOnly(),
    text("NtpServAddr", 88, 64),
    u16("TimeZone_EX", 152),
    u8("WaterMark", 154),
    u8("FishOrFace", 155),
    u32("ClientAutoLogoutTime", 156),
};

void put32(uint8_t *p, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        p[i] = uint8_t(v >> (8 * i));
}

// A day entry above 255 is moved up by 48 before it is cut to its byte, as the device's own pages store it.
bool storeDays(const Json::Value &dst, const char *key, uint8_t *at)
{
    const Json::Value *days = dst.isObject() ? dst.find(key, key + std::strlen(key)) : nullptr;
    if (!days || !days->isArray())
        return true; // readInto already wrote what an absent or null array means
    for (Json::ArrayIndex i = 0; i < 3 && i < days->size(); ++i) {
        int64_t v = 0;
        if (!pageInteger((*days)[i], v))
            return false;
        at[i] = uint8_t(v > 255 ? v + 48 : v);
    }
    return true;
}

int saveGeneral(TablePage &page, const Json::Value &entries)
{
    std::vector<uint8_t> bytes = page.mainStructure();
    if (bytes.size() < kStructSize || !page.readInto(page.layout().main, entries, bytes.data(), bytes.size()))
        return CParamBase::kSaveFailed;
    const Json::Value &dst = entries["DSTSet"];
    if (!storeDays(dst, "StartDate", &bytes[32]) || !storeDays(dst, "EndDate", &bytes[40]))
        return CParamBase::kSaveFailed;
    // Only a save that asks for it changes the device's clock.
    if (entries["bIEChangeTime"].isNull())
        bytes[kChangeTime] = 0;
    put32(&bytes[kDateBlock], kDateBlockSize);
    put32(&bytes[kNtpBlock], kNtpBlockSize);
    page.mainStructure() = bytes;
    ElementList none(1);
    return page.setList(page.layout().number, page.mainStructure().data(), none);
}

constexpr Page kSysParamDst = [] {
    Page p;
    p.message = 524;
    p.number = 524;
    p.form = Form::Fixed;
    p.mainSize = kStructSize;
    p.request = Request::None;
    p.channelKey = nullptr;
    p.answer = Answer::Object;
    p.main = kGeneral;
    p.hooks.save = saveGeneral;
    return p;
}();

} // namespace

KX_PARAM_TABLE_PAGE(SysParamDst, kSysParamDst)

} // namespace kxwrap
