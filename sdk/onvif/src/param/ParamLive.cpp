/*
 * Reads and writes a camera's on-screen date-and-time and channel-name texts through the ONVIF
 * Media service, packed into one fixed-layout byte element. A query zeroes an element, adds the
 * date formats the camera offers, then the state of the texts, and delivers it if both requests
 * succeed. A set first fetches the current texts and then, for the time and after it the name,
 * creates, changes or deletes an entry according to the element's flag. Both directions share the
 * byte offsets, the format tables and the frame size that scales positions.
 */
#include "param/ParamLive.h"

#include "OnvifProxyGuard.h"

#include <random>

namespace kxonvif {

namespace {

using Guard = OnvifProxyGuard<MediaBindingProxy>;

// Byte offsets in the live element. The 40-byte name at 16 ends right before its flag at 56, so it
// cannot grow without moving the flags. Format slots start at 264 and take 64 bytes each, which
// leaves room for 20: the last starts at 1480, and a 21st would pass 1552.
constexpr std::size_t kNameX = 8, kNameY = 10, kTimeX = 12, kTimeY = 14, kName = 16, kNameWidth = 40,
                      kNameFlag = 56, kTimeFlag = 57, kModes = 58, kSlots = 264, kSlotSize = 64;
constexpr int kFontSize = 32;

// The index in this table is the number kept in the high four bits of the modes byte, so
// reordering the entries changes the meaning of the element.
const char *const kDateFormats[] = {"MM/dd/yyyy", "yyyy-MM-dd", "dd/MM/yyyy", "yyyy/MM/dd"};
const char *const kTimeFormats[] = {"HH:mm:ss", "hh:mm:ss tt"};

// A null entry or an OSD without a text part gives false. A true result therefore also means
// TextString can be dereferenced, which the callers rely on.
bool isType(const tt__OSDConfiguration *osd, const char *type)
{
    return osd && osd->TextString && osd->TextString->Type == type;
}

// A plain text marked as the channel name by its first extension element, or carrying no mark at all.
bool markedAsChannelName(const tt__OSDConfiguration &osd)
{
    const tt__OSDTextConfigurationExtension *extension = osd.TextString->Extension;
    // TextString is used unchecked above, so callers test it first. The null test on the element
    // has to precede the std::string below, which cannot be built from a null pointer.
    if (!extension || extension->__any.empty() || !extension->__any[0])
        return true;
    const std::string first = extension->__any[0];
    const std::size_t at = first.find("ChannelName");
    return at != std::string::npos && first.find("true", at) != std::string::npos;
}

} // namespace

const char *CKXParamLive::get_dateMode(int n)
{
    // n comes from four bits of the element and can reach 15, so anything outside 1 to 3 falls
    // back to the first format instead of reading past the table.
    return n >= 1 && n <= 3 ? kDateFormats[n] : kDateFormats[0];
}

const char *CKXParamLive::get_timeMode(int n)
{
    return n == 1 ? kTimeFormats[1] : kTimeFormats[0];
}

void CKXParamLive::toElement(float x, float y, uint16_t &X, uint16_t &Y) const
{
    // ONVIF y grows upwards while the element's Y grows downwards, hence the flip. In a 1920 by
    // 1080 frame (-0.5, 0.5) becomes X = 1920 * 0.5 * 0.5 = 480 and Y = 1080 * 0.5 * 0.5 = 270.
    // Fractions are cut off.
    X = uint16_t(double(m_width) * (double(x) + 1.0) * 0.5);
    Y = uint16_t(double(m_height) * (1.0 - double(y)) * 0.5);
}

void CKXParamLive::toOnvif(uint16_t X, uint16_t Y, float &x, float &y) const
{
    // Measures from the centre of the frame: at 1920 by 1080, (480, 270) gives (480 - 960) / 960 =
    // -0.5 and (540 - 270) / 540 = 0.5. The halves are divisors, so width and height have to be at
    // least 2.
    const int w = m_width / 2, h = m_height / 2;
    x = float(int(X) - w) / float(w);
    y = float(h - int(Y)) / float(h);
}

int CKXParamLive::have_Time(const _trt__GetOSDsResponse &osds)
{
    for (std::size_t i = 0; i < osds.OSDs.size(); ++i)
        if (isType(osds.OSDs[i], "DateAndTime"))
            return int(i);
    return -1;
}

int CKXParamLive::have_ChannelName(const _trt__GetOSDsResponse &osds)
{
    for (std::size_t i = 0; i < osds.OSDs.size(); ++i)
        if (isType(osds.OSDs[i], "Plain") && markedAsChannelName(*osds.OSDs[i]))
            return int(i);
    return -1;
}

bool CKXParamLive::GetOSDOptions(uint8_t *element)
{
    Guard guard(m_host, m_port, m_user, m_password);
    guard.prepare(true);
    _trt__GetOSDOptions request;
    request.ConfigurationToken = m_sourceConfigToken;
    _trt__GetOSDOptionsResponse response;
    if (guard.proxy().GetOSDOptions(m_endpoint.c_str(), nullptr, &request, response) != SOAP_OK)
        return false;
    // An answer without text options still counts as success and leaves the slots as they were.
    if (response.OSDOptions && response.OSDOptions->TextOption) {
        std::size_t slot = kSlots;
        // Formats beyond the end of the element have no slot.
        for (const std::string &format : response.OSDOptions->TextOption->DateFormat) {
            if (slot + kSlotSize > kSize)
                break;
            putText(element + slot, kSlotSize, format);
            slot += kSlotSize;
        }
    }
    return true;
}

bool CKXParamLive::GetOSD(uint8_t *element)
{
    Guard guard(m_host, m_port, m_user, m_password);
    guard.prepare(true);
    _trt__GetOSDs request;
    // The request takes the token by pointer, so this local has to stay alive until the call
    // returns.
    std::string token = m_sourceConfigToken;
    request.ConfigurationToken = &token;
    _trt__GetOSDsResponse response;
    if (guard.proxy().GetOSDs(m_endpoint.c_str(), nullptr, &request, response) != SOAP_OK)
        return false;
    for (const tt__OSDConfiguration *osd : response.OSDs) {
        if (!osd || !osd->TextString)
            continue;
        const tt__OSDTextConfiguration &text = *osd->TextString;
        const tt__Vector *pos = osd->Position ? osd->Position->Pos : nullptr;
        const bool point = pos && pos->x && pos->y;
        if (text.Type == "DateAndTime") {
            // Starts from the number already in the element, so an unknown date format leaves it
            // unchanged.
            uint8_t date = element[kModes] >> 4;
            if (text.DateFormat)
                for (int i = 0; i < 4; ++i)
                    if (*text.DateFormat == kDateFormats[i])
                        date = uint8_t(i);
            // A format containing tt is a 12-hour clock. Date goes into the high four bits and
            // time into the low ones: yyyy-MM-dd with hh:mm:ss tt gives 1 << 4 | 1 = 0x11.
            const uint8_t time = text.TimeFormat && text.TimeFormat->find("tt") != std::string::npos ? 1 : 0;
            element[kModes] = uint8_t(date << 4 | time);
            if (point) {
                uint16_t X, Y;
                toElement(*pos->x, *pos->y, X, Y);
                putU16(element + kTimeX, X);
                putU16(element + kTimeY, Y);
            }
            element[kTimeFlag] = 1;
        } else if (text.Type == "Plain") {
            if (markedAsChannelName(*osd))
                element[kNameFlag] = 1;
            else if (element[kNameFlag] != 1)
                continue;
            if (point) {
                uint16_t X, Y;
                toElement(*pos->x, *pos->y, X, Y);
                putU16(element + kNameX, X);
                putU16(element + kNameY, Y);
                putText(element + kName, kNameWidth, text.PlainText ? *text.PlainText : std::string());
            }
        }
    }
    return true;
}

bool CKXParamLive::QueryParam(const KXNetQueryParamParam *block)
{
    // Has to start as zeros, because the two readers write just what the camera reports, and
    // GetOSD also reads the modes byte and the name flag back from it.
    std::vector<uint8_t> element(kSize, 0);
    if (!GetOSDOptions(element.data()) || !GetOSD(element.data()))
        return false;
    deliver(block, element.data(), true);
    return true;
}

bool CKXParamLive::set_OSD(tt__OSDConfiguration *osd)
{
    Guard guard(m_host, m_port, m_user, m_password);
    guard.prepare(true);
    _trt__SetOSD request;
    request.OSD = osd;
    _trt__SetOSDResponse response;
    return guard.proxy().SetOSD(m_endpoint.c_str(), nullptr, &request, response) == SOAP_OK;
}

bool CKXParamLive::remove_OSD(const std::string &token)
{
    Guard guard(m_host, m_port, m_user, m_password);
    guard.prepare(true);
    _trt__DeleteOSD request;
    request.OSDToken = token;
    _trt__DeleteOSDResponse response;
    return guard.proxy().DeleteOSD(m_endpoint.c_str(), nullptr, &request, response) == SOAP_OK;
}

bool CKXParamLive::add_OSD(uint16_t X, uint16_t Y, int fontSize, const char *dateFormat, const char *timeFormat,
                           const std::string &text)
{
    // One generator shared by all calls and seeded on first use; the tokens run from osdtoken_300
    // to osdtoken_11299.
    static std::mt19937 random{std::random_device{}()};
    tt__OSDConfiguration osd;
    osd.token = "osdtoken_" + std::to_string(300 + random() % 11000);
    // The configuration is built from stack objects linked by raw pointers, so they all have to
    // stay in scope until CreateOSD has returned.
    tt__OSDReference source;
    source.__item = m_sourceConfigToken;
    osd.VideoSourceConfigurationToken = &source;
    osd.Type = tt__OSDType__Text;
    tt__OSDPosConfiguration position;
    position.Type = "Custom";
    tt__Vector pos;
    float x, y;
    toOnvif(X, Y, x, y);
    pos.x = &x;
    pos.y = &y;
    position.Pos = &pos;
    osd.Position = &position;
    tt__OSDTextConfiguration string;
    std::string date, time, plain = text;
    int size = fontSize;
    // A non-empty date format selects a date-and-time text and leaves the text argument unused. A
    // null or empty one selects plain text, which is how SetParam creates the channel name.
    if (dateFormat && dateFormat[0]) {
        string.Type = "DateAndTime";
        date = dateFormat;
        time = timeFormat ? timeFormat : "";
        string.DateFormat = &date;
        string.TimeFormat = &time;
    } else {
        string.Type = "Plain";
        string.PlainText = &plain;
    }
    string.FontSize = &size;
    osd.TextString = &string;
    Guard guard(m_host, m_port, m_user, m_password);
    guard.prepare(true);
    _trt__CreateOSD request;
    request.OSD = &osd;
    _trt__CreateOSDResponse response;
    return guard.proxy().CreateOSD(m_endpoint.c_str(), nullptr, &request, response) == SOAP_OK;
}

bool CKXParamLive::SetParam(const KXNetSetParamParam *block)
{
    if (!block || !block->list_param)
        return false;
    const auto *element = static_cast<const uint8_t *>(block->list_param);
    // Has to stay open for the whole method, since the fetched OSDs and the parts added to them
    // live in its context.
    Guard guard(m_host, m_port, m_user, m_password);
    guard.prepare(true);
    _trt__GetOSDs request;
    std::string token = m_sourceConfigToken;
    request.ConfigurationToken = &token;
    _trt__GetOSDsResponse osds;
    if (guard.proxy().GetOSDs(m_endpoint.c_str(), nullptr, &request, osds) != SOAP_OK)
        return false;
    soap *ctx = guard.context();
    // Gives an OSD read from the camera the point (X, Y), making the parts it lacks.
    auto place = [&](tt__OSDConfiguration &osd, uint16_t X, uint16_t Y) {
        if (!osd.Position) {
            // Allocated in the guard's context because the part must still exist when set_OSD
            // runs; a local of this lambda would be gone by then.
            osd.Position = soap_new_tt__OSDPosConfiguration(ctx);
            osd.Position->Type = "Custom";
        }
        if (!osd.Position->Pos)
            osd.Position->Pos = soap_new_tt__Vector(ctx);
        tt__Vector &pos = *osd.Position->Pos;
        if (!pos.x)
            pos.x = soap_new_float(ctx);
        if (!pos.y)
            pos.y = soap_new_float(ctx);
        toOnvif(X, Y, *pos.x, *pos.y);
    };

    const int time = have_Time(osds);
    // A flag of 1 creates the time text or changes the existing one. Any other value deletes it,
    // and having none to delete is no failure. A refused request returns before the channel name
    // is touched.
    if (element[kTimeFlag] == 1) {
        const char *date = get_dateMode(element[kModes] >> 4);
        const char *clock = get_timeMode(element[kModes] & 0x0F);
        const uint16_t X = getU16(element + kTimeX), Y = getU16(element + kTimeY);
        if (time < 0) {
            if (!add_OSD(X, Y, kFontSize, date, clock, std::string()))
                return false;
        } else {
            tt__OSDConfiguration &osd = *osds.OSDs[std::size_t(time)];
            tt__OSDTextConfiguration &text = *osd.TextString;
            if (!text.DateFormat)
                text.DateFormat = soap_new_std__string(ctx);
            if (!text.TimeFormat)
                text.TimeFormat = soap_new_std__string(ctx);
            if (!text.FontSize)
                text.FontSize = soap_new_int(ctx);
            *text.DateFormat = date;
            *text.TimeFormat = clock;
            *text.FontSize = kFontSize;
            place(osd, X, Y);
            if (!set_OSD(&osd))
                return false;
        }
    } else if (time >= 0 && !remove_OSD(osds.OSDs[std::size_t(time)]->token))
        return false;

    // The list is still the one fetched at the start; creating or deleting the time text on the
    // camera does not alter it, so this index is valid.
    const int name = have_ChannelName(osds);
    if (element[kNameFlag] != 1)
        return name < 0 || remove_OSD(osds.OSDs[std::size_t(name)]->token);
    const std::string text = getText(element + kName, kNameWidth);
    const uint16_t X = getU16(element + kNameX), Y = getU16(element + kNameY);
    if (name < 0)
        return add_OSD(X, Y, kFontSize, nullptr, nullptr, text);
    tt__OSDConfiguration &osd = *osds.OSDs[std::size_t(name)];
    if (!osd.TextString->PlainText)
        osd.TextString->PlainText = soap_new_std__string(ctx);
    *osd.TextString->PlainText = text;
    place(osd, X, Y);
    return set_OSD(&osd);
}

} // namespace kxonvif
