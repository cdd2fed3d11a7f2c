/*
 * Turns the rows of KX_DEVICESDK_ROWS into qt_ functions that choose a device layer by vendor. A
 * row's group letter is looked up in kGroups: vendor 0 goes to the kx_ function of the same name,
 * vendor 3 to the entry of that name in one process-wide ONVIF table, and the rest get the group's
 * answer. setOnvifEntries fills that table and has to run before vendor 3 is used, because a NULL
 * entry counts as unserved. isServed applies the same rules without calling a layer.
 * qt_device_login and qt_stop_record are written by hand beside the generated functions.
 */
#include "DeviceSdk.h"

#include <cstring>
#include <type_traits>

namespace kxdevicesdk {
namespace {

// Which vendors each routing group serves (bit v for vendor v) and what the others get. Vendors 1 and 2
// have no layer here, so they get the answer of an unserved vendor in every group. Group D's vendor 3 is
// served by an entry of its own in the ONVIF table, never by the own-device function.
struct GroupRule
{
    char group;
    // 0b1001 has bits 0 and 3 set, so the group serves the own devices and ONVIF; 0b0001 serves
    // the own devices alone.
    unsigned served;
    // Used for results that are not pointers. Group G needs 0 because its row returns uint64_t,
    // where -1 would turn into 18446744073709551615.
    int answer;
};
constexpr GroupRule kGroups[] = {{'A', 0b1001, -1}, {'B', 0b1000, -1}, {'C', 0b0001, -1},
                                 {'D', 0b1001, -1}, {'E', 0b1001, -1}, {'F', 0b0001, -1},
                                 {'G', 0b0001, 0},  {'H', 0b0001, -1}, {'I', 0b0001, 0}};

const GroupRule &rule(char group)
{
    for (const GroupRule &g : kGroups)
        if (g.group == group)
            return g;
    // Reached for a letter without a table line, which then behaves like group A. A new group
    // therefore needs its own line in kGroups.
    return kGroups[0];
}

OnvifEntries &onvif()
{
    // Built on first use, so it can be filled at any point of start-up whatever the order of
    // static objects. Until then its entries are NULL and vendor 3 is unserved.
    static OnvifEntries entries;
    return entries;
}

template <typename R> R unserved(char group)
{
    // Decided at compile time, because the int answer cannot be converted to a pointer. A pointer
    // result is NULL whatever the group's answer says.
    if constexpr (std::is_pointer_v<R>)
        return nullptr;
    else
        return R(rule(group).answer);
}

bool vendorInGroup(VendorType vendor, char group)
{
    // The range test comes first because shifting by a negative count or by 32 and more is
    // undefined. Vendor 3 in group A: 0b1001 >> 3 is 1, served; in group C: 0b0001 >> 3 is 0, not
    // served.
    return vendor >= 0 && vendor < 32 && ((rule(group).served >> vendor) & 1);
}

// The group arrives as a bare token; #group makes it a string and [0] takes its letter.
const FunctionRow kRows[] = {
#define KX_DEVICESDK_ROW(group, name, result, params, args) {#name, (#group)[0]},
    KX_DEVICESDK_ROWS(KX_DEVICESDK_ROW)
#undef KX_DEVICESDK_ROW
};

} // namespace

void setOnvifEntries(const OnvifEntries &entries)
{
    // Replaces the whole table, so an entry missing from the new one becomes NULL, and passing an
    // empty table makes vendor 3 unserved everywhere. The assignment takes no lock: no other
    // thread may be inside a qt_ call for vendor 3 meanwhile.
    onvif() = entries;
}

bool isServed(VendorType vendor, const char *name)
{
// Becomes one comparison per row. The own devices need no table entry, whereas vendor 3 needs both
// its bit in the group's mask and a non-NULL entry. The name must not be null, since strcmp reads
// it.
#define KX_DEVICESDK_SERVED(group, fn, result, params, args)                                                 \
    if (!std::strcmp(name, #fn))                                                                             \
        return vendorInGroup(vendor, (#group)[0]) && (vendor == kVendorOwn || onvif().fn != nullptr);
    KX_DEVICESDK_ROWS(KX_DEVICESDK_SERVED)
#undef KX_DEVICESDK_SERVED
    return false;
}

const FunctionRow *functionRows(size_t &count)
{
    // The rows are static, so the returned pointer stays valid for the life of the program and the
    // caller must not free it.
    count = sizeof kRows / sizeof kRows[0];
    return kRows;
}

} // namespace kxdevicesdk

using namespace kxdevicesdk;

// Group B has no own-device function: the own devices' search ends by itself.
#define KX_DEVICESDK_OWN_CALL(group, name, result, args) KX_DEVICESDK_OWN_CALL_##group(name, result, args)
// The args come with their own parentheses, so kx_##name args forms the whole call:
// get_device_type with (device) gives kx_get_device_type(device).
#define KX_DEVICESDK_OWN_CALL_A(name, result, args) kx_##name args
// Only has to compile: group B's mask 0b1000 lacks bit 0, so the vendor 0 branch holding this
// expression is not entered.
#define KX_DEVICESDK_OWN_CALL_B(name, result, args) unserved<result>('B')
// The remaining letters are aliases of A, expanded again together with the arguments that follow.
// A new group letter needs a line here, or its rows will not compile.
#define KX_DEVICESDK_OWN_CALL_C KX_DEVICESDK_OWN_CALL_A
#define KX_DEVICESDK_OWN_CALL_D KX_DEVICESDK_OWN_CALL_A
#define KX_DEVICESDK_OWN_CALL_E KX_DEVICESDK_OWN_CALL_A
#define KX_DEVICESDK_OWN_CALL_F KX_DEVICESDK_OWN_CALL_A
#define KX_DEVICESDK_OWN_CALL_G KX_DEVICESDK_OWN_CALL_A
#define KX_DEVICESDK_OWN_CALL_H KX_DEVICESDK_OWN_CALL_A
#define KX_DEVICESDK_OWN_CALL_I KX_DEVICESDK_OWN_CALL_A

// KX_DEVICESDK_TAIL stands directly before the parenthesised params and so becomes a macro call
// that adds the comma when there are any: create_device gets (VendorType vendor), destroy_device
// gets (VendorType vendor, kx_device_handle device). A vendor whose bit is missing falls through
// to the group's answer even if an entry was installed for it.
#define KX_DEVICESDK_DEFINE(group, name, result, params, args)                                               \
    result qt_##name(VendorType vendor KX_DEVICESDK_TAIL params)                                             \
    {                                                                                                        \
        if (vendor == kVendorOwn && vendorInGroup(vendor, (#group)[0]))                                      \
            return KX_DEVICESDK_OWN_CALL(group, name, result, args);                                         \
        if (vendor == kVendorOnvif && vendorInGroup(vendor, (#group)[0]) && onvif().name)                    \
            return onvif().name args;                                                                        \
        return unserved<result>((#group)[0]);                                                                \
    }
KX_DEVICESDK_ROWS(KX_DEVICESDK_DEFINE)
#undef KX_DEVICESDK_DEFINE

int qt_device_login(VendorType vendor, kx_device_handle device, const char *json,
                    kx_status_callback status_callback, kx_json_alarm_callback json_alarm_callback,
                    kx_binary_alarm_callback binary_alarm_callback, void *user)
{
    // Value-initialised, so fields not set below are zero. The block lives on this stack frame and
    // is gone once the login call returns.
    device_login_param param{};
    param.device = device;
    param.json = json;
    param.status_callback = status_callback;
    param.json_alarm_callback = json_alarm_callback;
    param.binary_alarm_callback = binary_alarm_callback;
    param.user = user;
    return qt_device_login_ex(vendor, &param);
}

int qt_stop_record(VendorType vendor, kx_session_handle session, record_ex_param *times)
{
    // Stopping has no row and hence no entry of its own; the start_record entry shows whether the
    // ONVIF layer is installed. After releaseOnvifAdapter it is NULL and the answer is -1.
    if (vendor == kVendorOnvif)
        return onvif().start_record ? onvif_stop_record(session, times) : -1;
    return vendor == kVendorOwn ? kx_stop_record_ex(session, times) : -1;
}
