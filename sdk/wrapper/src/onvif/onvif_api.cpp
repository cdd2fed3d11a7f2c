// The onvif_* entries: the device calls for ONVIF cameras that the vendor dispatch routes here. Device
// handles come from a live-handle table of their own, numbered from the wrapper's one counter; sessions
// share the wrapper's session table, so a stale handle of either kind, or an own device's handle, is
// refused (KX_NULL_DEVICE, KX_NULL_SESSION), never followed.
#include "SessionCall.h"
#include "onvif/CONVIFDevice.h"
#include "onvif/onvif_preview.h"

#include <kxcommon/HandleTable.h>

#include <algorithm>
#include <cstring>

namespace kxwrap {
namespace {

// The table is made on the first call, which C++ guarantees to happen once even when several
// threads arrive together.
kxcommon::CHandleTable<CONVIFDevice, kx_device_handle> &deviceTable()
{
    static kxcommon::CHandleTable<CONVIFDevice, kx_device_handle> table(&deviceHandleCounter());
    return table;
}

// Runs body on the device behind handle. The shared_ptr is held until body returns, so an
// onvif_destroy_device on another thread can take the handle out of the table without deleting the
// device under a running call. nullAnswer is the result for a handle not in the table and is given
// to guardedCall as well.
template <typename R, typename F>
R onDevice(const char *where, kx_device_handle handle, R nullAnswer, F &&body)
{
    return guardedCall(where, nullAnswer, [&]() -> R {
        std::shared_ptr<CONVIFDevice> device = findOnvifDevice(handle);
        return device ? body(*device) : nullAnswer;
    });
}

// The session counterpart of onDevice. The session table also holds sessions of other kinds, so
// the dynamic_cast sorts out those that are not ONVIF sessions; they get KX_NULL_SESSION just like
// an unknown handle.
template <typename F> int onOnvifSession(const char *where, kx_session_handle handle, F &&body)
{
    return onSession(where, handle, int(KX_NULL_SESSION), [&](base_instance &session) -> int {
        auto *onvif = dynamic_cast<onvif_base_instance *>(&session);
        return onvif ? body(*onvif) : int(KX_NULL_SESSION);
    });
}

} // namespace

// Stands outside the unnamed namespace because CONVIFDevice.h declares it for other sources. The
// returned pointer keeps the device alive for as long as the caller holds it.
std::shared_ptr<CONVIFDevice> findOnvifDevice(kx_device_handle handle)
{
    return deviceTable().find(handle);
}

} // namespace kxwrap

using namespace kxwrap;

// A search belongs to no device, so no handle is looked up and the call goes straight to the
// static search functions.
extern "C" KXWRAP_API int onvif_search_device_start(const char *json, kx_json_callback callback, void *user)
{
    return guardedCall(__func__, int(KX_FAILED),
                       [&] { return onvif_search_modify::search_device_start(json, callback, user); });
}

extern "C" KXWRAP_API int onvif_search_device_stop(void)
{
    return guardedCall(__func__, int(KX_FAILED), [&] {
        onvif_search_modify::search_device_stop();
        return int(KX_OK);
    });
}

// The new device has no connection until onvif_device_login. It has to be made as a shared_ptr,
// because start_preview later asks it for shared_from_this.
extern "C" KXWRAP_API kx_device_handle onvif_create_device(void)
{
    return guardedCall(__func__, kx_device_handle(nullptr), [&] {
        KXOnvifInit(); // the live-stream loop; later calls change nothing
        return deviceTable().add(std::make_shared<CONVIFDevice>());
    });
}

// The handle leaves the table first, so new calls no longer find the device, and then the previews
// and the connection are ended. The explicit logout matters because another call may still hold
// the device, which would put off its destructor. An unknown or already destroyed handle is KX_OK
// here, unlike in the calls that go through onDevice.
extern "C" KXWRAP_API int onvif_destroy_device(kx_device_handle device)
{
    return guardedCall(__func__, int(KX_OK), [&] {
        if (std::shared_ptr<CONVIFDevice> released = deviceTable().remove(device))
            released->logout();
        return int(KX_OK);
    });
}

extern "C" KXWRAP_API int onvif_device_login(const device_login_param *param)
{
    // The device handle sits inside param, so a null param has no device to look up and gets the
    // same answer as an unknown one.
    if (!param)
        return KX_NULL_DEVICE;
    return onDevice(__func__, param->device, int(KX_NULL_DEVICE),
                    [&](CONVIFDevice &d) { return d.login(*param); });
}

extern "C" KXWRAP_API int onvif_device_logout(kx_device_handle device)
{
    return onDevice(__func__, device, int(KX_NULL_DEVICE), [&](CONVIFDevice &d) { return d.logout(); });
}

extern "C" KXWRAP_API int onvif_get_login_rsp(kx_device_handle device, char *buffer, int buffer_size)
{
    return onDevice(__func__, device, int(KX_NULL_DEVICE), [&](CONVIFDevice &d) {
        const std::string text = d.get_login_rsp();
        // The text must fit with its closing zero: 200 characters need a buffer_size of 201 or
        // more. An empty text is answered as KX_BUFFER_TOO_SMALL too, and the buffer is not
        // written in either case.
        if (!buffer || text.empty() || int(text.size()) >= buffer_size)
            return int(KX_BUFFER_TOO_SMALL);
        std::memcpy(buffer, text.c_str(), text.size() + 1);
        return int(KX_OK);
    });
}

// The result is the device kind itself, 4 once the camera has connected and 0 on a new device, so
// an unknown handle is told apart by KX_FAILED instead of KX_NULL_DEVICE.
extern "C" KXWRAP_API int onvif_get_device_type(kx_device_handle device)
{
    return onDevice(__func__, device, int(KX_FAILED), [&](CONVIFDevice &d) { return d.device_type(); });
}

// A camera is one channel whether it is logged in or not; the lookup serves to refuse a handle
// that is not in the table.
extern "C" KXWRAP_API int onvif_get_channel_number(kx_device_handle device)
{
    return onDevice(__func__, device, int(KX_FAILED), [&](CONVIFDevice &) { return 1; });
}

// Answers 0 without looking at the handle, so even an unknown one gets 0.
extern "C" KXWRAP_API int onvif_get_analogy_channel_number(kx_device_handle)
{
    return 0;
}

extern "C" KXWRAP_API kx_session_handle onvif_start_preview(const _preview_param_ *param)
{
    if (!param)
        return nullptr;
    return onDevice(__func__, param->device, kx_session_handle(nullptr),
                    [&](CONVIFDevice &d) { return d.start_preview(*param); });
}

// Goes through the owning device instead of stopping the session directly, because the handle must
// leave the device's own set as well as the wrapper's table. The owner is a weak reference: when
// the device is already gone, the answer is KX_NULL_SESSION.
extern "C" KXWRAP_API int onvif_stop_preview(kx_session_handle session)
{
    return onOnvifSession(__func__, session, [&](onvif_base_instance &s) {
        std::shared_ptr<CONVIFDevice> owner = s.owner();
        return owner ? owner->stop_session(session) : int(KX_NULL_SESSION);
    });
}

// This call and the sound, volume, record, picture and drawing calls below reach virtual methods
// of onvif_base_instance. Its own versions answer KX_FAILED, so a session type supports just what
// it overrides.
extern "C" KXWRAP_API int onvif_open_sound(kx_session_handle session)
{
    return onOnvifSession(__func__, session, [&](onvif_base_instance &s) { return s.open_sound(); });
}

extern "C" KXWRAP_API int onvif_close_sound(kx_session_handle session)
{
    return onOnvifSession(__func__, session, [&](onvif_base_instance &s) { return s.close_sound(); });
}

extern "C" KXWRAP_API int onvif_set_volume(kx_session_handle session, int volume)
{
    return onOnvifSession(__func__, session, [&](onvif_base_instance &s) { return s.set_volume(volume); });
}

// KX_FAILED for any handle, a live one included.
extern "C" KXWRAP_API int onvif_get_volume(kx_session_handle)
{
    return KX_FAILED;
}

extern "C" KXWRAP_API int onvif_start_record(kx_session_handle session, const char *json)
{
    return onOnvifSession(__func__, session, [&](onvif_base_instance &s) { return s.start_record(json); });
}

extern "C" KXWRAP_API int onvif_stop_record(kx_session_handle session, record_ex_param *times)
{
    return onOnvifSession(__func__, session, [&](onvif_base_instance &s) { return s.stop_record(times); });
}

extern "C" KXWRAP_API int onvif_capture_picture(kx_session_handle session, const char *json)
{
    return onOnvifSession(__func__, session, [&](onvif_base_instance &s) { return s.capture_picture(json); });
}

// Unlike the sound and record calls, this one, the seek and the play mode are not declared in
// onvif_base_instance but inherited from base_instance.
extern "C" KXWRAP_API int onvif_switch_stream_type(kx_session_handle session, const char *json)
{
    return onOnvifSession(__func__, session,
                          [&](onvif_base_instance &s) { return s.switch_stream_type(json); });
}

extern "C" KXWRAP_API int onvif_seek_by_time(kx_session_handle session, const char *time)
{
    return onOnvifSession(__func__, session, [&](onvif_base_instance &s) { return s.seek_by_time(time); });
}

extern "C" KXWRAP_API int onvif_set_play_mode(kx_session_handle session, const char *json)
{
    return onOnvifSession(__func__, session, [&](onvif_base_instance &s) { return s.set_play_mode(json); });
}

// Works on the device's client session, so no preview has to be open.
extern "C" KXWRAP_API int onvif_capture_picture_from_device(kx_device_handle device, const char *json)
{
    return onDevice(__func__, device, int(KX_NULL_DEVICE),
                    [&](CONVIFDevice &d) { return d.capture_picture_from_device(json); });
}

extern "C" KXWRAP_API int onvif_ptz_control(kx_device_handle device, const char *json)
{
    return onDevice(__func__, device, int(KX_NULL_DEVICE),
                    [&](CONVIFDevice &d) { return d.ptz_operation(json); });
}

// Parameter queries, and the setting below, answer KX_FAILED without looking at the handle; the
// buffer is not written.
extern "C" KXWRAP_API int onvif_query_param(kx_device_handle, const char *, char *, int)
{
    return KX_FAILED;
}

extern "C" KXWRAP_API int onvif_set_param(kx_device_handle, const char *, const char *)
{
    return KX_FAILED;
}

extern "C" KXWRAP_API int onvif_get_device_pages(kx_device_handle device, char *buffer, int buffer_size)
{
    return onDevice(__func__, device, int(KX_NULL_DEVICE),
                    [&](CONVIFDevice &d) { return d.get_device_pages(buffer, buffer_size); });
}

extern "C" KXWRAP_API int onvif_alarm_subcribe(kx_device_handle device, int flag)
{
    return onDevice(__func__, device, int(KX_NULL_DEVICE),
                    [&](CONVIFDevice &d) { return d.alarm_subcribe(flag); });
}

extern "C" KXWRAP_API int onvif_adjust_render_frame_rect(kx_session_handle session, const kx_rect *rect)
{
    return onOnvifSession(__func__, session,
                          [&](onvif_base_instance &s) { return s.adjust_render_frame_rect(rect); });
}

extern "C" KXWRAP_API int onvif_set_color(kx_session_handle session, const kx_color *color)
{
    return onOnvifSession(__func__, session, [&](onvif_base_instance &s) { return s.set_color(color); });
}

extern "C" KXWRAP_API int onvif_draw_rect(kx_session_handle session, const kx_rect *rects, int count)
{
    return onOnvifSession(__func__, session,
                          [&](onvif_base_instance &s) { return s.draw_rect(rects, count); });
}

// Writes the client's time zone, not a clock time. The session is not used beyond proving that the
// handle is a live ONVIF session.
extern "C" KXWRAP_API int onvif_get_current_time(kx_session_handle session, char *buffer, int buffer_size)
{
    return onOnvifSession(__func__, session, [&](onvif_base_instance &) {
        if (!buffer || buffer_size <= 0)
            return int(KX_BUFFER_TOO_SMALL);
        std::memset(buffer, 0, size_t(buffer_size));
        // The client writes a whole "+HH:MM" whatever room there is: through a buffer of its size.
        char zone[8] = {};
        KXOnvifGetLocalTimeZone(zone);
        // At most buffer_size - 1 characters are copied over the zeroed buffer, so the text is
        // always closed: with room for 4, "+08:00" arrives as "+08".
        std::memcpy(buffer, zone, std::min(std::strlen(zone), size_t(buffer_size) - 1));
        return int(KX_OK);
    });
}

// Gives the text "null" for whatever file is named. It takes 5 bytes with its closing zero; a
// smaller or null buffer is left alone and the answer is still KX_OK.
extern "C" KXWRAP_API int onvif_get_file_time(const char *, char *buffer, int buffer_size)
{
    static const char kNull[] = "null";
    if (buffer && int(sizeof kNull) <= buffer_size)
        std::memcpy(buffer, kNull, sizeof kNull);
    return KX_OK;
}
