// The exports that start and stop the stream sessions: the device by handle, a session that starts is
// registered, one that does not is destroyed with what it built.
#include "CKXDevice.h"
#include "SessionCall.h"
#include "convert_file_type.h"
#include "download_record.h"
#include "local_playback.h"
#include "local_playback_thumbnails.h"
#include "onvif/onvif_base_instance.h"
#include "preview.h"
#include "remote_playback.h"
#include "remote_playback_thumbnails.h"
#include "search_record.h"
#include "sync_playback.h"

using namespace kxwrap;

namespace {

// The handle exists only once start has returned KX_OK. Otherwise the reference held here goes on
// return, and the caller gets null and has nothing to stop.
template <typename S, typename F> kx_session_handle registerStarted(std::shared_ptr<S> session, F &&start)
{
    if (start(*session) != KX_OK)
        return nullptr;
    return registerSession(std::move(session));
}

// S is named by the export, and start runs on the new session before it is registered. A dead
// device handle, a failed start and an exception all come back as the same null handle.
template <typename S, typename F>
kx_session_handle startOn(const char *where, kx_device_handle handle, F &&start)
{
    return guardedCall(where, kx_session_handle(nullptr), [&]() -> kx_session_handle {
        std::shared_ptr<CKXDevice> device = findDevice(handle);
        return device ? registerStarted(std::make_shared<S>(device), start) : nullptr;
    });
}

// For the sessions of no device.
template <typename S, typename F> kx_session_handle startLocal(const char *where, F &&start)
{
    return guardedCall(where, kx_session_handle(nullptr),
                       [&]() -> kx_session_handle { return registerStarted(std::make_shared<S>(), start); });
}

// Whether a stop of a device-less own session ends this one: not a camera's (its device's stop does) nor
// a synchronous group's member (the group does).
bool endsHere(const base_instance &session)
{
    // A session that fails one of these is left running and registered by the stops that ask.
    return !session.hasDevice() && !session.inGroup() && session.kind() != onvif_base_instance::kKindOnvif;
}

// KX_NULL_SESSION is also what an exception turns into; its cast to int makes the failure value
// and the lambda agree on the return type.
int stopOnDevice(const char *where, kx_session_handle session)
{
    return guardedCall(where, int(KX_NULL_SESSION), [&] { return stopDeviceSession(session); });
}

} // namespace

extern "C" KXWRAP_API kx_session_handle kx_start_preview(const _preview_param_ *param)
{
    if (!param)
        return nullptr;
    // __func__ is taken here and not inside the lambda, where it would name the lambda's own
    // operator. The lambda can capture by reference since it runs before startOn returns.
    return startOn<preview>(__func__, param->device, [&](preview &s) { return s.start(*param); });
}

extern "C" KXWRAP_API int kx_stop_preview(kx_session_handle session)
{
    return stopOnDevice(__func__, session);
}

// valid tells whether the session could be asked, not whether a frame came: null from a reachable
// session would leave valid true. valid itself may be null.
extern "C" KXWRAP_API void *kx_get_decoded_frame(kx_session_handle session, bool *valid)
{
    return guardedCall(__func__, static_cast<void *>(nullptr), [&]() -> void * {
        if (valid)
            *valid = true;
        // The shared pointers keep session and device alive until the call ends, even if a stop on
        // another thread drops the handle meanwhile.
        std::shared_ptr<base_instance> found = findSession(session);
        std::shared_ptr<CKXDevice> device = found && found->hasDevice() ? found->device() : nullptr;
        // A session with a device needs that device alive and still listing the handle; one
        // without a device needs only to be registered.
        if (!found || (found->hasDevice() && (!device || !device->is_session_exist(session)))) {
            if (valid)
                *valid = false;
            return nullptr;
        }
        return found->get_decoded_frame();
    });
}

// The month and day searches build the same session type and differ in the start method;
// kx_stop_search_record ends both.
extern "C" KXWRAP_API kx_session_handle kx_search_record_by_month(kx_device_handle device, const char *json,
                                                                  kx_search_callback callback, void *user)
{
    return startOn<search_record>(__func__, device,
                                  [&](search_record &s) { return s.startMonth(json, callback, user); });
}

extern "C" KXWRAP_API kx_session_handle kx_search_record_by_day(kx_device_handle device, const char *json,
                                                                kx_search_callback callback, void *user)
{
    return startOn<search_record>(__func__, device,
                                  [&](search_record &s) { return s.startDay(json, callback, user); });
}

extern "C" KXWRAP_API int kx_stop_search_record(kx_session_handle session)
{
    return stopOnDevice(__func__, session);
}

extern "C" KXWRAP_API kx_session_handle kx_start_download_by_file(kx_device_handle device, const char *json,
                                                                  kx_status_callback callback, void *user)
{
    return startOn<download_record>(__func__, device,
                                    [&](download_record &s) { return s.startByFile(json, callback, user); });
}

extern "C" KXWRAP_API kx_session_handle kx_start_download_by_time(kx_device_handle device, const char *json,
                                                                  kx_status_callback callback, void *user)
{
    return startOn<download_record>(__func__, device,
                                    [&](download_record &s) { return s.startByTime(json, callback, user); });
}

extern "C" KXWRAP_API int kx_stop_download(kx_session_handle session)
{
    return stopOnDevice(__func__, session);
}

extern "C" KXWRAP_API kx_session_handle kx_start_remote_playback(const remote_playback_param *param)
{
    if (!param)
        return nullptr;
    return startOn<remote_playback>(__func__, param->device, [&](remote_playback &s) { return s.start(*param); });
}

// Three ways out: a session with a device is stopped through it, a device-less one that endsHere
// accepts is released and stopped here, and a dead handle, camera or group member gets
// KX_NULL_SESSION.
extern "C" KXWRAP_API int kx_stop_playback(kx_session_handle session)
{
    return guardedCall(__func__, int(KX_NULL_SESSION), [&]() -> int {
        std::shared_ptr<base_instance> found = findSession(session);
        if (!found)
            return KX_NULL_SESSION;
        if (found->hasDevice())
            return stopDeviceSession(session);
        // Sessions without a device are stopped directly and their handle dies.
        if (!endsHere(*found))
            return KX_NULL_SESSION;
        // The handle goes first, so a later call can't find the session while it stops; found
        // keeps the object alive for stop.
        releaseSession(session);
        return found->stop();
    });
}

extern "C" KXWRAP_API kx_session_handle kx_start_local_playback(const _local_playback_param_ *param)
{
    if (!param)
        return nullptr;
    // No device is looked up, so a null handle means a null param, a failed start or an exception.
    return startLocal<local_playback>(__func__, [&](local_playback &s) { return s.start(*param); });
}

extern "C" KXWRAP_API kx_session_handle kx_start_convert_file(const char *json, kx_json_callback callback, void *user)
{
    return startLocal<convert_file_type>(__func__,
                                         [&](convert_file_type &s) { return s.start(json, callback, user); });
}

// Unlike kx_stop_playback this never goes through a device: a session that has one is refused with
// KX_NULL_SESSION and keeps running. The session's kind is not compared with convert_file_type.
extern "C" KXWRAP_API int kx_stop_convert_file(kx_session_handle session)
{
    return guardedCall(__func__, int(KX_NULL_SESSION), [&]() -> int {
        std::shared_ptr<base_instance> found = findSession(session);
        if (!found || !endsHere(*found))
            return KX_NULL_SESSION;
        releaseSession(session);
        return found->stop();
    });
}

extern "C" KXWRAP_API kx_session_handle kx_start_sync_playback(const sync_playback_param *param)
{
    if (!param)
        return nullptr;
    return startLocal<sync_playback>(__func__, [&](sync_playback &s) { return s.start(*param); });
}

namespace {

// A handle of another session type fails the cast and gets the same KX_FAILED as a dead handle or
// an exception, where the stop exports answer KX_NULL_SESSION for a dead one.
template <typename F> int onGroup(const char *where, kx_session_handle group, F &&body)
{
    return guardedCall(where, int(KX_FAILED), [&]() -> int {
        auto found = std::dynamic_pointer_cast<sync_playback>(findSession(group));
        return found ? body(*found) : int(KX_FAILED);
    });
}

} // namespace

extern "C" KXWRAP_API int kx_sync_playback_add_session(kx_session_handle group, kx_session_handle member)
{
    return onGroup(__func__, group, [&](sync_playback &g) { return g.add_session(member); });
}

extern "C" KXWRAP_API int kx_sync_playback_del_session(kx_session_handle group, kx_session_handle member)
{
    return onGroup(__func__, group, [&](sync_playback &g) { return g.del_session(member); });
}

extern "C" KXWRAP_API kx_session_handle kx_start_playback_thumbnails(kx_device_handle device, const char *json,
                                                                     kx_json_callback callback, void *user)
{
    return startOn<remote_playback_thumbnails>(
        __func__, device, [&](remote_playback_thumbnails &s) { return s.start(json, callback, user); });
}

extern "C" KXWRAP_API int kx_stop_playback_thumbnails(kx_session_handle session)
{
    return stopOnDevice(__func__, session);
}

extern "C" KXWRAP_API kx_session_handle kx_start_local_playback_thumbnails(const char *json,
                                                                           kx_thumbnail_callback callback,
                                                                           void *user)
{
    return startLocal<local_playback_thumbnails>(
        __func__, [&](local_playback_thumbnails &s) { return s.start(json, callback, user); });
}

extern "C" KXWRAP_API int kx_input_local_playback_time(kx_session_handle session, unsigned long long time)
{
    return onSession(__func__, session, int(KX_NULL_SESSION), [&](base_instance &s) {
        // A value above INT64_MAX would not fit the signed parameter, so 9223372036854775808 gives
        // KX_FAILED and doesn't reach the session. A dead handle is answered first, with
        // KX_NULL_SESSION, whatever the time.
        return time > uint64_t(INT64_MAX) ? int(KX_FAILED) : s.input_local_playback_time(int64_t(time));
    });
}

extern "C" KXWRAP_API int kx_stop_local_playback_thumbnails(kx_session_handle session)
{
    // Same rules as for a conversion, since neither session has a device; the guard is given the
    // name kx_stop_convert_file for this call too.
    return kx_stop_convert_file(session);
}
