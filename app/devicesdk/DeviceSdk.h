// The one road from the application to every device: each qt_* function takes the device's vendor type
// first and forwards the rest unchanged to that vendor's layer, or gives its routing group's answer for a
// vendor it does not serve (-1, or NULL for handles; 0 for the yes/no queries).
#pragma once
#include "DeviceSdkRows.h"

#include <kxwrapper.h>

#include <cstddef>

/** 0 own devices (kx_*), 1 and 2 other makers (not served), 3 ONVIF cameras, anything else: none. */
typedef int VendorType;
enum : VendorType
{
    kVendorOwn = 0,
    kVendorFirstMaker = 1,
    kVendorSecondMaker = 2,
    kVendorOnvif = 3
};

/** The qt_* functions leave a shared build of the dispatch; everything else stays inside. */
#define KX_DEVICESDK_API __attribute__((visibility("default")))

#define KX_DEVICESDK_DECLARE(group, name, result, params, args)                                              \
    KX_DEVICESDK_API result qt_##name(VendorType vendor KX_DEVICESDK_TAIL params);
#define KX_DEVICESDK_TAIL(...) __VA_OPT__(, ) __VA_ARGS__
KX_DEVICESDK_ROWS(KX_DEVICESDK_DECLARE)
#undef KX_DEVICESDK_DECLARE

/** Fills a login block from the arguments and logs in through the vendor's layer. */
KX_DEVICESDK_API int qt_device_login(VendorType vendor, kx_device_handle device, const char *json,
                                     kx_status_callback status_callback,
                                     kx_json_alarm_callback json_alarm_callback,
                                     kx_binary_alarm_callback binary_alarm_callback, void *user);

/** Stops a session's local recording; the recorded file's times go to times (vendor 0: kx_stop_record_ex;
 *  vendor 3: onvif_stop_record; others -1). */
KX_DEVICESDK_API int qt_stop_record(VendorType vendor, kx_session_handle session, record_ex_param *times);

namespace kxdevicesdk {

/** The entry points of the ONVIF layer, one per row; a NULL entry is not served. */
struct OnvifEntries
{
#define KX_DEVICESDK_ENTRY(group, name, result, params, args) result(*name) params = nullptr;
    KX_DEVICESDK_ROWS(KX_DEVICESDK_ENTRY)
#undef KX_DEVICESDK_ENTRY
};

/** Installs the ONVIF layer's entries (at start-up, before the first call). */
void setOnvifEntries(const OnvifEntries &entries);
/** Installs the ONVIF adapter's onvif_* entries. */
void installOnvifAdapter();
/** Removes them and stops the ONVIF client (after every ONVIF device was destroyed). */
void releaseOnvifAdapter();

/** Whether the qt_ function named name (without "qt_") reaches a layer for vendor: false for an unknown
 *  name or a vendor that gets the group's answer. */
bool isServed(VendorType vendor, const char *name);

/** The names of the rows, for tools and tests. */
struct FunctionRow
{
    const char *name;
    char group;
};
const FunctionRow *functionRows(size_t &count);

} // namespace kxdevicesdk
