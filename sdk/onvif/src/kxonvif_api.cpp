// The exported functions: argument checks, the live object by handle, the call, the result.
#include <kxonvif.h>

#include "OnvifLog.h"
#include "SearchDev.h"
#include "hl/io_service.h"
#include "hl/thread.h"
#include "param/ParamStream.h"
#include "session/ClKXDevice.h"
#include "session/LocalTimeZone.h"
#include "stream/StreamEvent.h"

#include <kxcommon/Guarded.h>
#include <kxcommon/HandleTable.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace kxonvif {

namespace {

// The reporter handed to kxcommon::guarded and guardedVoid; KXOnvifRelease also calls it directly
// when a wait runs out.
void logFailure(const char *where, const char *cause)
{
    onvifLog(LogCategory::MsgStatus, "%s failed: %s", where, cause);
}

// The table is built on the first call, which C++ makes thread-safe for a local static, so no
// start-up order between source files matters.
kxcommon::CHandleTable<SearchDev, KXOnvifSearchHandle> &searches()
{
    static kxcommon::CHandleTable<SearchDev, KXOnvifSearchHandle> table;
    return table;
}

kxcommon::CHandleTable<ClKXDevice, KXOnvifDeviceHandle> &devices()
{
    static kxcommon::CHandleTable<ClKXDevice, KXOnvifDeviceHandle> table;
    return table;
}

// The longest request of a connect attempt: clock read, connection and answer.
constexpr unsigned kReleaseWaitMs = 90000;

// Shared by all searches of the process and zero until KXOnvifSetSeachTimeout is called. Atomic,
// so a search may start on one thread while another sets them.
std::atomic<int> g_searchConnectSeconds{0}, g_searchSendSeconds{0}, g_searchReceiveSeconds{0};

} // namespace

} // namespace kxonvif

using namespace kxonvif;

// Returns a null handle when param is null or start_Search yields no object. Otherwise the table
// takes over the shared pointer, and the caller holds only the handle until KXOnvifSearchDevStop.
extern "C" KXONVIF_API KXOnvifSearchHandle KXOnvifSearchDevStart(const KXNetSearchDevParam *param)
{
    return kxcommon::guarded(logFailure, "KXOnvifSearchDevStart", KXOnvifSearchHandle(nullptr), [&] {
        // The null is spelled as a handle because every return of the lambda must have the same
        // type for its result to be deduced.
        if (!param)
            return KXOnvifSearchHandle(nullptr);
        std::shared_ptr<SearchDev> search = SearchDev::start_Search(
            *param, g_searchConnectSeconds.load(), g_searchSendSeconds.load(), g_searchReceiveSeconds.load());
        return search ? searches().add(std::move(search)) : KXOnvifSearchHandle(nullptr);
    });
}

// Takes the address of the caller's handle so that it can be cleared: a second stop through the
// same variable finds null and returns at once.
extern "C" KXONVIF_API void KXOnvifSearchDevStop(KXOnvifSearchHandle *search)
{
    kxcommon::guardedVoid(logFailure, "KXOnvifSearchDevStop", [&] {
        if (!search || !*search)
            return;
        // Out of the table first, then stopped; the local shared pointer keeps the search alive
        // until stop_Search has returned.
        std::shared_ptr<SearchDev> live = searches().remove(*search);
        *search = nullptr;
        SearchDev::stop_Search(live);
    });
}

// Reaches only searches started afterwards, since KXOnvifSearchDevStart reads the three values
// once for each search. The result is 1 whatever the values.
extern "C" KXONVIF_API int KXOnvifSetSeachTimeout(int connectSeconds, int sendSeconds, int receiveSeconds)
{
    g_searchConnectSeconds = connectSeconds;
    g_searchSendSeconds = sendSeconds;
    g_searchReceiveSeconds = receiveSeconds;
    return 1;
}

// The result is the constant 0; a failure shows up in the log, not in the return value.
extern "C" KXONVIF_API int KXOnvifInit(void)
{
    kxcommon::guardedVoid(logFailure, "KXOnvifInit", [] {
        // A stream start asks the encoder of its profile for the size and frame rate.
        onvifStream::set_encoderQuery(std::make_shared<ParamEncoderQuery>());
        StreamEvent::startLoop();
    });
    return 0;
}

// Shuts down in dependency order: the event loop, the threads that use the I/O threads, the I/O
// threads, then the log. The two long waits have separate limits of 90 s each and the join adds up
// to 1 s, so these three alone can hold the caller for about 181 s. A wait that runs out is logged
// and the shutdown goes on.
extern "C" KXONVIF_API int KXOnvifRelease(void)
{
    kxcommon::guardedVoid(logFailure, "KXOnvifRelease", [] {
        StreamEvent::stopLoop();
        // Stopped sessions end their connect threads after the request in flight; none may outlive the
        // I/O threads they post to.
        if (!ClKXDevice::waitConnectThreads(kReleaseWaitMs))
            logFailure("KXOnvifRelease", "a session's connect thread still runs");
        // A stream's start thread may still be asking the camera's encoder (a SOAP request with its own
        // time-out); it must end before the I/O threads and the process's crypto state go.
        const auto readersDeadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kReleaseWaitMs);
        // Polls every 10 ms. The steady clock keeps a change of the system time from stretching or
        // cutting the wait.
        while (onvifStream::liveReaders() > 0 && std::chrono::steady_clock::now() < readersDeadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        // The loop ends either because the readers are gone or because time is up, so the count is
        // read again to tell which.
        if (onvifStream::liveReaders() > 0)
            logFailure("KXOnvifRelease", "a stream's start thread still runs");
        // Their work is done, but their exits may still be running per-thread clean-ups (OpenSSL's), which
        // must not meet the process's exit: join them.
        const auto joinDeadline = std::chrono::steady_clock::now() + std::chrono::seconds(1);
        // Joins once before the first test and again after each 5 ms pause, so threads that finish
        // in the meantime are picked up as well.
        for (hl::thread::joinFinished(); hl::thread::tracked() > 0 &&
                                         std::chrono::steady_clock::now() < joinDeadline;
             hl::thread::joinFinished())
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        hl::io_service::shutdownAll();
        // Last, because the failure messages of the steps above still go to this log.
        closeOnvifLog();
    });
    return 0;
}

// A null handle means that param was null or that login gave no object. The handle stays in the
// table until KXOnvifConnectionStop takes it out.
extern "C" KXONVIF_API KXOnvifDeviceHandle KXOnvifConnectionStart(const KXNetConnectionParam *param)
{
    return kxcommon::guarded(logFailure, "KXOnvifConnectionStart", KXOnvifDeviceHandle(nullptr), [&] {
        if (!param)
            return KXOnvifDeviceHandle(nullptr);
        std::shared_ptr<ClKXDevice> device = ClKXDevice::login(*param);
        return device ? devices().add(std::move(device)) : KXOnvifDeviceHandle(nullptr);
    });
}

extern "C" KXONVIF_API void KXOnvifConnectionStop(KXOnvifDeviceHandle *device)
{
    kxcommon::guardedVoid(logFailure, "KXOnvifConnectionStop", [&] {
        if (!device || !*device)
            return;
        // Once removed, the session is no longer found by new calls with this handle. A call that
        // looked it up earlier holds its own shared pointer, so the object outlives that call.
        std::shared_ptr<ClKXDevice> live = devices().remove(*device);
        *device = nullptr;
        ClKXDevice::logout(live);
    });
}

// Failure is -1 here, where calls such as KXOnvifGetPresets use 0. The shared pointer from the
// lookup keeps the session alive during the call even when another thread stops the connection.
extern "C" KXONVIF_API int KXOnvifStartPreview(KXOnvifDeviceHandle device, const KXNetPreviewParam *param)
{
    return kxcommon::guarded(logFailure, "KXOnvifStartPreview", -1, [&] {
        std::shared_ptr<ClKXDevice> live = devices().find(device);
        return live && param ? live->start_video(*param) : -1;
    });
}

extern "C" KXONVIF_API void KXOnvifStopPreview(KXOnvifDeviceHandle device, int index)
{
    kxcommon::guardedVoid(logFailure, "KXOnvifStopPreview", [&] {
        // A handle that finds no session makes this a no-op.
        if (std::shared_ptr<ClKXDevice> live = devices().find(device))
            live->stop_video(index);
    });
}

extern "C" KXONVIF_API void KXOnvifReconnect(void) {}

extern "C" KXONVIF_API int KXOnvifGetPresets(KXOnvifDeviceHandle device, NVC_PTZ_Preset_s *presets,
                                             unsigned count)
{
    return kxcommon::guarded(logFailure, "KXOnvifGetPresets", 0, [&] {
        std::shared_ptr<ClKXDevice> live = devices().find(device);
        // A null array passes only together with a count of 0: null with 0 reaches GetPresets,
        // null with 16 returns 0.
        return live && (presets || count == 0) && live->GetPresets(presets, count) ? 1 : 0;
    });
}

extern "C" KXONVIF_API int KXOnvifAsyncCapture(KXOnvifDeviceHandle device, const KXNetDevCaptureParam *param)
{
    return kxcommon::guarded(logFailure, "KXOnvifAsyncCapture", 0, [&] {
        std::shared_ptr<ClKXDevice> live = devices().find(device);
        // The whole && chain is the condition of "?:", so SnapShot runs only with a live session
        // and a non-null param.
        return live && param && live->SnapShot(param) ? 1 : 0;
    });
}

// Returns 1 when the handle finds a session that is connected at this moment, else 0.
extern "C" KXONVIF_API int KXOnvifAlarmSubscribe(KXOnvifDeviceHandle device)
{
    std::shared_ptr<ClKXDevice> live = devices().find(device);
    return live && live->connected() ? 1 : 0;
}

// A null buffer is skipped; the result is 0 either way.
extern "C" KXONVIF_API int KXOnvifGetLocalTimeZone(char *buffer)
{
    kxcommon::guardedVoid(logFailure, "KXOnvifGetLocalTimeZone", [&] {
        if (buffer)
            localOffsetText(buffer, std::time(nullptr));
    });
    return 0;
}

extern "C" KXONVIF_API int KXOnvifGetDevPages(KXOnvifDeviceHandle device, ONVIF_PAGE_S *pages)
{
    return kxcommon::guarded(logFailure, "KXOnvifGetDevPages", 0, [&] {
        std::shared_ptr<ClKXDevice> live = devices().find(device);
        return live && pages && live->GetDevPages(*pages) ? 1 : 0;
    });
}

// A null request is not turned away here: it reaches PTZControl together with the command.
extern "C" KXONVIF_API int KXOnvifPTZControl(KXOnvifDeviceHandle device, unsigned command, const PTZControlReq *request)
{
    return kxcommon::guarded(logFailure, "KXOnvifPTZControl", 0, [&] {
        std::shared_ptr<ClKXDevice> live = devices().find(device);
        return live && live->PTZControl(command, request) ? 1 : 0;
    });
}

/* ---- Parameters ---- */

extern "C" KXONVIF_API int KXOnvifQueryParam(KXOnvifDeviceHandle device, const KXNetQueryParamParam *param)
{
    return kxcommon::guarded(logFailure, "KXOnvifQueryParam", 0, [&] {
        // Must come before the log line, which reads the fields of param. The session is looked up
        // after it, so a request with an outdated handle is logged too.
        if (!device || !param)
            return 0;
        onvifLog(LogCategory::MsgStatus, "param type=%u, size=%u, listsize=%u", param->type, param->param_size,
                 param->list_param_size);
        std::shared_ptr<ClKXDevice> live = devices().find(device);
        return live && live->QueryParam(param) ? 1 : 0;
    });
}

// Same flow as KXOnvifQueryParam, but this block carries an output buffer (param with param_size)
// where the other carries callbacks.
extern "C" KXONVIF_API int KXOnvifQueryParamEx(KXOnvifDeviceHandle device, const KXNetQueryParamParamEx *param)
{
    return kxcommon::guarded(logFailure, "KXOnvifQueryParamEx", 0, [&] {
        if (!device || !param)
            return 0;
        onvifLog(LogCategory::MsgStatus, "param type=%u, size=%u, listsize=%u", param->type, param->param_size,
                 param->list_param_size);
        std::shared_ptr<ClKXDevice> live = devices().find(device);
        return live && live->QueryParamEx(param) ? 1 : 0;
    });
}

extern "C" KXONVIF_API int KXOnvifSetParam(KXOnvifDeviceHandle device, const KXNetSetParamParam *param)
{
    return kxcommon::guarded(logFailure, "KXOnvifSetParam", 0, [&] {
        // With a null param the lookup is skipped and live stays empty, so the test below returns
        // 0.
        std::shared_ptr<ClKXDevice> live = param ? devices().find(device) : nullptr;
        return live && live->SetParam(param) ? 1 : 0;
    });
}

extern "C" KXONVIF_API int KXOnvifRemoteTest(KXOnvifDeviceHandle device, const KXNetRemoteTestParam *param)
{
    return kxcommon::guarded(logFailure, "KXOnvifRemoteTest", 0, [&] {
        // Null param handling as in KXOnvifSetParam: an empty pointer instead of a lookup.
        std::shared_ptr<ClKXDevice> live = param ? devices().find(device) : nullptr;
        return live && live->RemoteTest(param) ? 1 : 0;
    });
}
