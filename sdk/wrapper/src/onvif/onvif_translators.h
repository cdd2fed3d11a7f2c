// The three translators between the own devices' JSON vocabulary and the ONVIF client: PTZ requests,
// the snapshot on the camera, and the WS-Discovery search written as LAN search results.
#pragma once
#include <kxonvif.h>
#include <kxwrapper.h>

#include <memory>
#include <mutex>

namespace kxwrap {

struct OnvifSearchContext;

/** PTZ request -> client command: 0 done, -1 the client failed, -3 unparsable, -12 nothing sent (unknown
 *  "ptz type" or "operation", no client session, a negative channel). */
class onvif_ptz_control_impl
{
public:
    int operator()(const char *json, KXOnvifDeviceHandle client) const;
};

/** Snapshot request -> the client's download: 0 started, -1 refused (also a file that cannot be
 *  written), -3 unparsable, -13 no session, -14 an empty or over-long path. */
class onvif_capture_from_device
{
public:
    int operator()(const char *json, KXOnvifDeviceHandle client);

private:
    int m_lastAnswer = 0;
};

/** One WS-Discovery search at a time, process-wide; a new start stops the running one first. Results run
 *  on the client's search threads. */
class onvif_search_modify
{
public:
    /** -1 without a callback or user pointer, else 0 (also when no search could start). */
    static int search_device_start(const char *json, kx_json_callback callback, void *user);
    static void search_device_stop();

private:
    static std::mutex s_lock;
    static KXOnvifSearchHandle search_device_handle_;
    static std::unique_ptr<OnvifSearchContext> s_context; // the running search's callback and user
};

} // namespace kxwrap
