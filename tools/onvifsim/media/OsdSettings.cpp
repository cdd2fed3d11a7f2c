// The simulated camera's on-screen texts: a date-and-time text in the middle and a channel name at the
// top left, marked as such by an extension element.
#include "device/DeviceService.h"
#include "media/MediaService.h"

namespace onvifsim {

namespace {

// Must stay equal to the token videoSource() sets in MediaService.cpp, because clients take it
// from a profile and send it back here.
constexpr const char *kSourceConfiguration = "VideoSourceConfig_1";

} // namespace

int MediaService::GetOSDs(_trt__GetOSDs *request, _trt__GetOSDsResponse &response)
{
    if (int refused = m_device.checkPath("media"))
        return refused;
    if (int refused = m_device.checkToken())
        return refused;
    // The token is optional, and leaving it out lists the texts. One that is present must match
    // exactly, so an empty string is refused here, unlike in the encoder requests.
    if (request && request->ConfigurationToken && *request->ConfigurationToken != kSourceConfiguration)
        return soap_sender_fault_subcode(soap, "ter:InvalidArgVal", "no such configuration", nullptr);
    for (const Osd &o : m_osds) {
        auto *osd = soap_new_tt__OSDConfiguration(soap);
        osd->token = o.token;
        osd->VideoSourceConfigurationToken = soap_new_tt__OSDReference(soap);
        osd->VideoSourceConfigurationToken->__item = kSourceConfiguration;
        osd->Type = tt__OSDType__Text;
        osd->Position = soap_new_tt__OSDPosConfiguration(soap);
        osd->Position->Type = "Custom";
        osd->Position->Pos = soap_new_tt__Vector(soap);
        // The coordinates are optional in the schema and so are pointers; each needs its own float
        // on the context before a value can be stored.
        osd->Position->Pos->x = soap_new_float(soap);
        osd->Position->Pos->y = soap_new_float(soap);
        *osd->Position->Pos->x = o.x;
        *osd->Position->Pos->y = o.y;
        osd->TextString = soap_new_tt__OSDTextConfiguration(soap);
        osd->TextString->Type = o.type;
        // Optional strings are pointers as well. The copy belongs to the context, so the reply
        // does not point into m_osds.
        auto text = [&](const std::string &v) {
            std::string *p = soap_new_std__string(soap);
            *p = v;
            return p;
        };
        // Only the fields that fit the type are set. The others stay null and are left out of the
        // reply, instead of appearing as empty elements.
        if (o.type == "DateAndTime") {
            osd->TextString->DateFormat = text(o.dateFormat);
            osd->TextString->TimeFormat = text(o.timeFormat);
        } else
            osd->TextString->PlainText = text(o.plainText);
        osd->TextString->FontSize = soap_new_int(soap);
        *osd->TextString->FontSize = 24;
        // The store only knows that a colour was given, so the same fixed colour element is sent
        // for each text with the flag.
        if (o.colour)
            osd->TextString->__any.push_back(
                soap_strdup(soap, "<tt:FontColor xmlns:tt=\"http://www.onvif.org/ver10/schema\">"
                                  "<tt:Color X=\"16\" Y=\"128\" Z=\"128\"/></tt:FontColor>"));
        // The stored XML goes out as it was kept. With nothing stored, the Extension element is
        // left out altogether.
        if (!o.extension.empty()) {
            osd->TextString->Extension = soap_new_tt__OSDTextConfigurationExtension(soap);
            osd->TextString->Extension->__any.push_back(soap_strdup(soap, o.extension.c_str()));
        }
        response.OSDs.push_back(osd);
    }
    return SOAP_OK;
}

int MediaService::GetOSDOptions(_trt__GetOSDOptions *request, _trt__GetOSDOptionsResponse &response)
{
    if (int refused = m_device.checkPath("media"))
        return refused;
    if (int refused = m_device.checkToken())
        return refused;
    // Here the token is a plain member and not a pointer, so it is required: leaving it out fails
    // the comparison and gives the fault.
    if (!request || request->ConfigurationToken != kSourceConfiguration)
        return soap_sender_fault_subcode(soap, "ter:InvalidArgVal", "no such configuration", nullptr);
    auto *options = soap_new_tt__OSDConfigurationOptions(soap);
    options->MaximumNumberOfOSDs = soap_strdup(soap, "");
    options->Type = {tt__OSDType__Text};
    options->PositionOption = {"UpperLeft", "Custom"};
    options->TextOption = soap_new_tt__OSDTextOptions(soap);
    options->TextOption->Type = {"Plain", "Date", "Time", "DateAndTime"};
    options->TextOption->DateFormat = {"MM/dd/yyyy", "yyyy-MM-dd", "dd/MM/yyyy", "yyyy/MM/dd"};
    options->TextOption->TimeFormat = {"HH:mm:ss", "hh:mm:ss tt"};
    response.OSDOptions = options;
    return SOAP_OK;
}

namespace {

// The stored form of a text a client sent; false when it lacks what a text needs.
bool toOsd(const tt__OSDConfiguration &in, MediaService::Osd &out)
{
    // The order matters: each pointer is tested before the next test looks through it. A position
    // without both coordinates is refused.
    if (!in.TextString || !in.Position || !in.Position->Pos || !in.Position->Pos->x || !in.Position->Pos->y)
        return false;
    out.token = in.token;
    out.type = in.TextString->Type;
    out.x = *in.Position->Pos->x;
    out.y = *in.Position->Pos->y;
    out.dateFormat = in.TextString->DateFormat ? *in.TextString->DateFormat : "";
    out.timeFormat = in.TextString->TimeFormat ? *in.TextString->TimeFormat : "";
    out.plainText = in.TextString->PlainText ? *in.TextString->PlainText : "";
    const tt__OSDTextConfigurationExtension *e = in.TextString->Extension;
    // Only the first extension element is kept. This is how the mark on the channel name survives
    // when a client reads a text and sends it back.
    out.extension = e && !e->__any.empty() && e->__any[0] ? e->__any[0] : "";
    out.colour = false;
    // The elements are raw XML, so a substring search finds the name under whatever namespace
    // prefix the client chose.
    for (const char *element : in.TextString->__any)
        if (element && std::string(element).find("FontColor") != std::string::npos)
            out.colour = true;
    // The type is judged last, when out has already been filled. A false result can therefore
    // leave it partly or fully written, and callers must drop it.
    return out.type == "DateAndTime" || out.type == "Plain";
}

} // namespace

int MediaService::CreateOSD(_trt__CreateOSD *request, _trt__CreateOSDResponse &response)
{
    if (int refused = m_device.checkPath("media"))
        return refused;
    if (int refused = m_device.checkToken())
        return refused;
    Osd osd;
    // The text is parsed into a local first, so a refused request adds nothing to m_osds.
    if (!request || !request->OSD || !toOsd(*request->OSD, osd))
        return soap_sender_fault_subcode(soap, "ter:InvalidArgVal", "incomplete OSD", nullptr);
    m_osds.push_back(osd);
    response.OSDToken = osd.token;
    return SOAP_OK;
}

int MediaService::SetOSD(_trt__SetOSD *request, _trt__SetOSDResponse &)
{
    if (int refused = m_device.checkPath("media"))
        return refused;
    if (int refused = m_device.checkToken())
        return refused;
    Osd osd;
    if (!request || !request->OSD || !toOsd(*request->OSD, osd))
        return soap_sender_fault_subcode(soap, "ter:InvalidArgVal", "incomplete OSD", nullptr);
    for (Osd &o : m_osds)
        if (o.token == osd.token) {
            // The whole entry is replaced, not merged, and keeps its place in the list. A set for
            // "OSD_2" without an Extension element thus removes its channel name mark, and omitted
            // formats become empty.
            o = osd;
            return SOAP_OK;
        }
    return soap_sender_fault_subcode(soap, "ter:InvalidArgVal", "no such OSD", nullptr);
}

int MediaService::DeleteOSD(_trt__DeleteOSD *request, _trt__DeleteOSDResponse &)
{
    if (int refused = m_device.checkPath("media"))
        return refused;
    if (int refused = m_device.checkToken())
        return refused;
    // A missing request matches no entry and ends in the fault below the loop.
    for (auto it = m_osds.begin(); it != m_osds.end(); ++it)
        if (request && it->token == request->OSDToken) {
            // Erasing invalidates the iterator, so the loop must be left at once.
            m_osds.erase(it);
            return SOAP_OK;
        }
    return soap_sender_fault_subcode(soap, "ter:InvalidArgVal", "no such OSD", nullptr);
}

} // namespace onvifsim
