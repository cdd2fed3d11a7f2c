// Parameter class of the Media service's on-screen texts (573): the date-and-time and channel-name OSDs
// in the 1552-byte live element, positions mapped between the element's frame and ONVIF's -1 to 1.
#pragma once
#include "param/CKXParamBase.h"

#include "soapMediaBindingProxy.h"

namespace kxonvif {

class CKXParamLive : public CKXParamBase
{
public:
    static constexpr std::size_t kSize = 1552;

    CKXParamLive(int width, int height) : m_width(width), m_height(height) {}

    bool QueryParam(const KXNetQueryParamParam *block) override;
    bool SetParam(const KXNetSetParamParam *block) override;

    bool GetOSDOptions(uint8_t *element);
    bool GetOSD(uint8_t *element);
    /** Index of the first OSD of text type "DateAndTime", or -1. */
    static int have_Time(const _trt__GetOSDsResponse &osds);
    /** Index of the first channel-name OSD (plain text, marked as the channel name or unmarked), or -1. */
    static int have_ChannelName(const _trt__GetOSDsResponse &osds);
    static const char *get_dateMode(int n);
    static const char *get_timeMode(int n);

    /** The element point of an ONVIF position, and back. */
    void toElement(float x, float y, uint16_t &X, uint16_t &Y) const;
    void toOnvif(uint16_t X, uint16_t Y, float &x, float &y) const;

private:
    bool set_OSD(tt__OSDConfiguration *osd);
    bool add_OSD(uint16_t x, uint16_t y, int fontSize, const char *dateFormat, const char *timeFormat,
                 const std::string &text);
    bool remove_OSD(const std::string &token);

    int m_width;
    int m_height;
};

} // namespace kxonvif
