// The exported network API: argument checks, the live connection by handle, one call each.
#include <kxnet.h>

#include "CConnectionTable.h"
#include "CNetLibrary.h"
#include "CNetLog.h"
#include "CP2PServer.h"
#include "DevConnection.h"
#include "OpenSslProcess.h"
#include "kxcommon/Guarded.h"
#include "kxcommon/HandleTable.h"
#include "params/CParamRequests.h"
#include "playback/DevRecordPlay.h"
#include "records/CRecordQueries.h"
#include "lan/CLanSearch.h"
#include "alarm/CAlarmParamInfo.h"
#include "alarm/CAlarmRequestInfo.h"
#include "talk/DevDualtalk.h"
#include "transfers/CConfigTransfer.h"
#include "transfers/CDeviceCapture.h"
#include "transfers/CThumbnailsConn.h"
#include "transfers/CTimingConn.h"
#include "transfers/DevDownloadRecord.h"
#include "transfers/DevRemoteUpgrade.h"
#include "transfers/GetDevicePicture.h"
#include "transfers/DownloadRecord.h"
#include "transfers/TransferHandles.h"
#include "preview/CPreviewRegistry.h"

#include <cerrno>
#include <cstddef>
#include <cstring>
#include <exception>
#include <memory>
#include <utility>

namespace kxnet {
namespace {

// KXNetInitLog reads the switch bytes as an array that starts at gEnableNetErr, so the last one
// must be at index 268 - 256 = 12. The check pins the two ends only; a change in the order of the
// fields between them has to be matched by hand in LogSwitch.
static_assert(offsetof(KXNetLogParam, gEnableNetErr) == 256 &&
                  offsetof(KXNetLogParam, gEnableP2PStatus) == 268,
              "the 13 switch bytes follow the 256-byte path in the order of the switch table");
// playExFromPlain copies sizeof(KXNetRecordPlayParam) bytes over the front of the long block. With
// open_word exactly at that offset, the copy ends where the extra fields begin and cannot spill
// into them.
static_assert(offsetof(KXNetRecordPlayParamEx, open_word) == sizeof(KXNetRecordPlayParam),
              "the long playback block begins with the short one");
// The public struct and the connection's own record must keep the same size; changing just one of
// them stops the build here.
static_assert(sizeof(KXNetResolvedPort) == DevConnection::kResolvedPortRecord, "resolved-port record");
// The status callback is the last field that exFromPlain copies, so comparing its offset in both
// blocks notices a field inserted ahead of it in one of them. The copy itself goes by field name
// and does not depend on this layout.
static_assert(offsetof(KXNetConnectionParamEx, status_callback) ==
                  offsetof(KXNetConnectionParam, status_callback),
              "the Ex block begins with the fields of the plain block");

// Passed by address to the two wrappers below, which fixes its signature: the name of the export
// first, then the cause. The text goes out under the NetErr switch.
void logFailure(const char *where, const char *cause)
{
    CNetLog::instance().write(LogSwitch::NetErr, "%s failed: %s\n", where, cause);
}

// Wraps the body of an export so that no C++ exception crosses the C interface. The failure
// argument also fixes R, the return type, so its type matters as much as its value. Because of
// noexcept, an exception that still got out would end the process through std::terminate.
template <typename R, typename F> R guarded(const char *where, R failure, F &&body) noexcept
{
    return kxcommon::guarded(&logFailure, where, failure, std::forward<F>(body));
}

// The form for exports that return nothing: the caller gets no sign of a failure, so the log line
// is its only trace.
template <typename F> void guardedVoid(const char *where, F &&body) noexcept
{
    kxcommon::guardedVoid(&logFailure, where, std::forward<F>(body));
}

// The body of a request export: a failure for a null block or an unknown connection, else body(connection).
template <typename R, typename Block, typename F>
R onConnection(const char *where, KXNetConnectionHandle handle, const Block *block, R failure, F &&body) noexcept
{
    return guarded(where, failure, [&]() -> R {
        // A null block is refused before the table is searched. Exports whose block is optional or
        // absent pass the address of a dummy int to get past this test.
        if (!block)
            return failure;
        // The shared pointer keeps the connection alive for the whole body, even when
        // KXNetConnectionStop takes it out of the table on another thread in the meantime.
        std::shared_ptr<DevConnection> connection = CConnectionTable::find(handle);
        // The explicit R gives both arms of the conditional one type, so a body may return
        // anything that converts to R.
        return connection ? R(body(*connection)) : failure;
    });
}

// Holds the running playback and capture jobs by handle. The function-local static is built on
// first use, and the language makes that construction thread-safe, so there is no order of static
// initialisation to care about.
kxcommon::CHandleTable<DevRecordPlay, KXNetRecordPlayHandle> &playTable()
{
    static kxcommon::CHandleTable<DevRecordPlay, KXNetRecordPlayHandle> table;
    return table;
}

KXNetRecordPlayParamEx playExFromPlain(const KXNetRecordPlayParam &p)
{
    // Zeroed first, because the copy fills the front part only: open_word and the fields after it
    // stay zero for a caller of the short form.
    KXNetRecordPlayParamEx ex{};
    std::memcpy(&ex, &p, sizeof p);
    return ex;
}

// Turns a connection handle and a playback block into a running job with a handle of its own. It
// throws like ordinary C++ code, so it has to be called from inside guarded. Null comes back when
// the connection is unknown or the start fails.
KXNetRecordPlayHandle startPlay(KXNetConnectionHandle handle, const KXNetRecordPlayParamEx &param,
                                DevRecordPlay::Mode mode)
{
    std::shared_ptr<DevConnection> connection = CConnectionTable::find(handle);
    if (!connection)
        return nullptr;
    // The job is given this function's reference to the connection, so the local pointer is empty
    // from here on.
    auto play = std::make_shared<DevRecordPlay>(std::move(connection), param, mode);
    if (!play->start())
        return nullptr;
    // The job enters the table only once it has started. A failed start therefore leaves no entry
    // behind: the last reference goes at the return above and the object is destroyed.
    return playTable().add(std::move(play));
}

// Shared by the playback and the capture stop exports. A null pointer or an already cleared handle
// does nothing, so stopping twice through the same variable is harmless.
void stopPlay(KXNetRecordPlayHandle *handle)
{
    if (!handle || !*handle)
        return;
    // Removal comes before stop, so that control calls arriving from now on no longer find the
    // job. One that already holds a reference can still finish, and the object lives until that
    // reference is gone.
    std::shared_ptr<DevRecordPlay> play = playTable().remove(*handle);
    *handle = nullptr;
    // The pointer is empty when the handle is not in the table, for example when a copy of the
    // same handle was stopped earlier.
    if (play)
        play->stop();
}

KXNetConnectionParamEx exFromPlain(const KXNetConnectionParam &p)
{
    // Fields that exist only in the Ex block stay zero or null. The strings are copied as
    // pointers, so they still belong to the caller and must stay valid while the connection is
    // being created.
    KXNetConnectionParamEx ex{};
    ex.ip_or_id = p.ip_or_id;
    ex.port = p.port;
    ex.user = p.user;
    ex.password = p.password;
    ex.reserved_callback = p.reserved_callback;
    ex.reserved = p.reserved;
    ex.user_param = p.user_param;
    ex.auto_reconnect = p.auto_reconnect;
    ex.alarm_callback = p.alarm_callback;
    ex.alarm_subscribe = p.alarm_subscribe;
    ex.status_callback = p.status_callback;
    return ex;
}

// The common end of both connection start exports. A handle exists only for a connection whose
// create succeeded; otherwise the object is dropped here and null is returned.
KXNetConnectionHandle startConnection(const KXNetConnectionParamEx &param)
{
    // A port has to fit in 16 bits: 65535 passes and 65536 is refused. Zero is let through to
    // create.
    if (param.port > 65535)
        return nullptr;
    auto connection = std::make_shared<DevConnection>();
    if (!connection->create(param))
        return nullptr;
    return CConnectionTable::add(std::move(connection));
}

} // namespace
} // namespace kxnet

using kxnet::CConnectionTable;
using kxnet::CNetLibrary;
using kxnet::CNetLog;
using kxnet::CParamRequests;
using kxnet::CRecordQueries;
using kxnet::DevRecordPlay;
using kxnet::onConnection;
using kxnet::DevConnection;
using kxnet::guarded;
using kxnet::guardedVoid;
using kxnet::LogSwitch;

/* ---- Library ---- */

extern "C" KXNET_API int KXNetInit(void)
{
    // The failure value given to guarded is 1 as well, so the return is 1 whether or not a step in
    // the body threw. A failure here shows up through logFailure, not in the result.
    return guarded(__func__, 1, [] {
        kxnet::keepOpenSslAtExit();
        CNetLibrary::clearStorage();
        CNetLibrary::readLogIni(CNetLibrary::defaultLogIniPath());
        return 1;
    });
}

extern "C" KXNET_API void KXNetRelease(void)
{
    // The body closes the log and lets go of the P2P bridge; it does not go through the connection
    // table or the job tables. Handles the caller still holds are ended with their own stop calls.
    guardedVoid(__func__, [] {
        CNetLog::instance().close();
        kxnet::CP2PServer::release();
    });
}

extern "C" KXNET_API void KXNetInitLog(const KXNetLogParam *param)
{
    guardedVoid(__func__, [&] {
        CNetLog &log = CNetLog::instance();
        // An open log is left as it is: a second call changes neither the switches nor the path
        // nor the directory until the log has been closed, as KXNetRelease does.
        if (!param || log.isOpen())
            return;
        // Walks the separate switch fields as one array of bytes, which the offset check at the
        // top of the namespace ties to the struct. Index i must mean LogSwitch(i).
        const uint8_t *switches = &param->gEnableNetErr;
        bool any = false;
        for (int i = 0; i < int(LogSwitch::Count); ++i) {
            log.setSwitch(LogSwitch(i), switches[i] != 0);
            // Remembers whether at least one switch is on; every switch is still set one by one,
            // including those that turn off.
            any |= switches[i] != 0;
        }
        // One byte longer than the field, and zeroed, so the text ends even when the caller fills
        // the field to its last byte. With a 256-byte path the copy writes indexes 0 to 255 and
        // index 256 stays zero.
        char path[sizeof param->log_path + 1] = {};
        std::memcpy(path, param->log_path, sizeof param->log_path);
        // The file is opened only when something would be written to it and a path was given. With
        // all switches off the log stays closed, so a later call is not turned away by the isOpen
        // test.
        if (any && path[0])
            log.open(path);
        // Set whether or not a file was opened above.
        CNetLibrary::setLogDirectory(param->log_dir);
    });
}

extern "C" KXNET_API uint32_t KXNetGetLastError(void)
{
    // errno is kept per thread, so this has to be called on the thread whose call failed, and
    // before another call there changes errno.
    const uint32_t error = uint32_t(errno);
    // One common bit with the mask is enough, and the value is then returned whole. An ordinary
    // errno value such as 2 shares no bit and gives 0, while 0xE1010005 comes back unchanged.
    return (error & 0xE1010000u) ? error : 0;
}

extern "C" KXNET_API void KXNetSetEncription(int on)
{
    // Only the low byte of the argument counts: 1 and 257 switch on, 0 and 256 switch off.
    // KXNetSetAutoReconect reads its flag the same way.
    CNetLibrary::setProtection(uint8_t(on) != 0);
}

/* ---- Connections ---- */

extern "C" KXNET_API KXNetConnectionHandle KXNetConnectionStart(const KXNetConnectionParam *param)
{
    return guarded(__func__, KXNetConnectionHandle(nullptr), [&]() -> KXNetConnectionHandle {
        // The plain block is widened to the Ex block first, so both start exports share
        // startConnection and its checks.
        return param ? kxnet::startConnection(kxnet::exFromPlain(*param)) : nullptr;
    });
}

extern "C" KXNET_API KXNetConnectionHandle KXNetConnectionStartEx(const KXNetConnectionParamEx *param)
{
    return guarded(__func__, KXNetConnectionHandle(nullptr), [&]() -> KXNetConnectionHandle {
        return param ? kxnet::startConnection(*param) : nullptr;
    });
}

extern "C" KXNET_API void KXNetConnectionStop(KXNetConnectionHandle *handle)
{
    guardedVoid(__func__, [&] {
        if (!handle || !*handle)
            return;
        // The entry leaves the table before the connection is stopped, so new requests fail at
        // once instead of reaching a connection that is going down. Requests that looked it up
        // earlier keep it alive through their own references.
        std::shared_ptr<DevConnection> connection = CConnectionTable::remove(*handle);
        *handle = nullptr;
        // Empty when the handle was not in the table; the caller's variable has been cleared all
        // the same.
        if (connection)
            connection->stop();
    });
}

extern "C" KXNET_API int KXNetResetConnection(KXNetConnectionHandle handle)
{
    return guarded(__func__, 0, [&] {
        std::shared_ptr<DevConnection> connection = CConnectionTable::find(handle);
        // The result is 1 only when the connection was found and its reset reported success; an
        // unknown handle and a refused reset both give 0.
        return connection && connection->reset() ? 1 : 0;
    });
}

extern "C" KXNET_API int KXNetSetAutoReconect(KXNetConnectionHandle handle, int on)
{
    return guarded(__func__, 0, [&] {
        std::shared_ptr<DevConnection> connection = CConnectionTable::find(handle);
        if (!connection)
            return 0;
        // The low byte decides, so a value such as 256 turns the option off.
        connection->setAutoReconnect(uint8_t(on) != 0);
        return 1;
    });
}

extern "C" KXNET_API int KXNetSetIPAndPort(KXNetConnectionHandle *handle, const char *host, int port)
{
    return guarded(__func__, 0, [&] {
        // The range is tested on the int, before the cast to 16 bits below; without it 65536 would
        // turn into port 0 and -1 into 65535. Port 0 itself is accepted. The handle comes by
        // pointer but is only read.
        if (!handle || port < 0 || port > 65535)
            return 0;
        std::shared_ptr<DevConnection> connection = CConnectionTable::find(*handle);
        if (!connection)
            return 0;
        // A null host becomes empty text, because a std::string must not be built from a null
        // pointer. The same copy also serves the log line.
        const std::string text = host ? host : "";
        connection->setAddress(text, uint16_t(port));
        CNetLog::instance().write(LogSwitch::MsgStatus, "set****ip:%s port:%u \n", text.c_str(),
                                  unsigned(port));
        return 1;
    });
}

extern "C" KXNET_API int KXNetGetDevInfo(KXNetConnectionHandle handle, void *buffer, uint32_t length)
{
    return guarded(__func__, 0, [&] {
        std::shared_ptr<DevConnection> connection = CConnectionTable::find(handle);
        // The buffer is tested before the copy, and the copy's own result decides the return
        // value, so 0 can mean an unknown connection, a null buffer or a copy that was refused.
        return connection && buffer && connection->copyDevInfo(buffer, length) ? 1 : 0;
    });
}

extern "C" KXNET_API int KXNetGetDevInfoEx(KXNetConnectionHandle handle, void *buffer, uint32_t length)
{
    return guarded(__func__, 0, [&] {
        std::shared_ptr<DevConnection> connection = CConnectionTable::find(handle);
        if (!connection || !buffer)
            return 0;
        // Unlike KXNetGetDevInfo, the return value says only that the connection was found and a
        // buffer was given; it carries no result of the copy.
        connection->copyDevInfoEx(buffer, length);
        return 1;
    });
}

/* ---- Live preview ---- */

extern "C" KXNET_API KXNetPreviewHandle KXNetStartPreview(KXNetConnectionHandle connection,
                                                          const KXNetPreviewParam *param)
{
    return guarded(__func__, KXNetPreviewHandle(nullptr), [&]() -> KXNetPreviewHandle {
        // The connection handle goes on to the registry as it is. This layer turns away null only,
        // and does no lookup in the connection table for previews.
        return connection && param ? kxnet::CPreviewRegistry::start(connection, *param) : nullptr;
    });
}

extern "C" KXNET_API void KXNetStopPreview(KXNetConnectionHandle connection, KXNetPreviewHandle *handle)
{
    guardedVoid(__func__, [&] {
        // With a null connection the registry is not called, and the caller's preview handle keeps
        // its value.
        if (connection)
            kxnet::CPreviewRegistry::stop(connection, handle);
    });
}

extern "C" KXNET_API uint64_t KXNetGetPreviewBitRate(KXNetConnectionHandle connection,
                                                     KXNetPreviewHandle handle)
{
    return guarded(__func__, uint64_t(0), [&]() -> uint64_t {
        // A result of 0 can mean a null connection or an exception as well as a rate of zero, so
        // it should not be read as proof that the preview runs.
        return connection ? kxnet::CPreviewRegistry::bitRate(connection, handle) : 0;
    });
}

extern "C" KXNET_API uint8_t KXNetForceIFrame(KXNetConnectionHandle connection, uint32_t channel,
                                              uint8_t stream_type)
{
    return guarded(__func__, uint8_t(0), [&]() -> uint8_t {
        return kxnet::CPreviewRegistry::forceKeyFrame(connection, channel, stream_type) ? 1 : 0;
    });
}

/* ---- Parameter requests ---- */

extern "C" KXNET_API int KXNetQueryParam(KXNetConnectionHandle connection, const KXNetQueryParamParam *param)
{
    // 211 is the main type of an ordinary query. KXNetQueryDefaultParam feeds the same argument
    // from its caller, so passing 211 there sends the query down the same path as this export.
    return onConnection(__func__, connection, param, 0,
                        [&](DevConnection &c) { return CParamRequests::query(c, 211, *param); });
}

extern "C" KXNET_API int KXNetQueryParamEx(KXNetConnectionHandle connection, const KXNetQueryParamParamEx *param)
{
    return onConnection(__func__, connection, param, 0,
                        [&](DevConnection &c) { return CParamRequests::queryEx(c, 211, *param); });
}

extern "C" KXNET_API int KXNetQueryDefaultParam(KXNetConnectionHandle connection,
                                                const KXNetQueryParamParam *param, uint32_t main_type)
{
    return onConnection(__func__, connection, param, 0, [&](DevConnection &c) {
        // Only the low 16 bits of main_type reach the request: 211 stays 211, and 65747, which is
        // 65536 + 211, would also arrive as 211.
        return CParamRequests::query(c, uint16_t(main_type), *param);
    });
}

extern "C" KXNET_API int KXNetQueryDefaultParamEx(KXNetConnectionHandle connection,
                                                  const KXNetQueryParamParamEx *param, uint32_t main_type)
{
    return onConnection(__func__, connection, param, 0, [&](DevConnection &c) {
        // The cut to 16 bits is the same as in KXNetQueryDefaultParam; only the block and the
        // function called differ.
        return CParamRequests::queryEx(c, uint16_t(main_type), *param);
    });
}

extern "C" KXNET_API int KXNetQueryTemporaryParam(KXNetConnectionHandle connection,
                                                  const KXNetQueryTemporaryParamParam *param)
{
    return onConnection(__func__, connection, param, 0,
                        [&](DevConnection &c) { return CParamRequests::queryTemporary(c, *param); });
}

extern "C" KXNET_API int KXNetSetParam(KXNetConnectionHandle connection, const KXNetSetParamParam *param)
{
    return onConnection(__func__, connection, param, 0,
                        [&](DevConnection &c) { return CParamRequests::set(c, *param); });
}

extern "C" KXNET_API int KXNetSetParamEx(KXNetConnectionHandle connection, const KXNetSetParamParamEx *param)
{
    return onConnection(__func__, connection, param, 0,
                        [&](DevConnection &c) { return CParamRequests::setEx(c, *param); });
}

extern "C" KXNET_API int KXNetPTZControl(KXNetConnectionHandle connection, int32_t command,
                                         KXNetPTZControlParam *param)
{
    // onConnection refuses a null block, but here param may be null and the decision belongs to
    // ptz. The address of this dummy gets past the test; its value is never read.
    static const int kNoBlock = 0;
    return onConnection(__func__, connection, &kNoBlock, 0,
                        [&](DevConnection &c) { return CParamRequests::ptz(c, command, param); });
}

extern "C" KXNET_API int KXNetRemoteTest(KXNetConnectionHandle connection, const KXNetRemoteTestParam *param)
{
    // remoteTest yields a number, which this export folds to 1 or 0. A caller who needs the number
    // itself has to use KXNetRemoteTestEx.
    return onConnection(__func__, connection, param, 0,
                        [&](DevConnection &c) { return CParamRequests::remoteTest(c, *param) ? 1 : 0; });
}

extern "C" KXNET_API uint32_t KXNetRemoteTestEx(KXNetConnectionHandle connection,
                                                const KXNetRemoteTestParam *param)
{
    // The unsigned literal matters: R is deduced from the failure value, and 0u makes it uint32_t,
    // so the number passes through without a detour over int.
    return onConnection(__func__, connection, param, 0u,
                        [&](DevConnection &c) { return CParamRequests::remoteTest(c, *param); });
}

extern "C" KXNET_API int KXNetRemoteTestStopEx(KXNetConnectionHandle connection, const KXNetRemoteTestParam *stop,
                                               uint32_t request_id)
{
    static const int kNoBlock = 0;
    // The block named stop goes on unchecked, null included; only the connection is verified here.
    // That is why the dummy stands in its place.
    return onConnection(__func__, connection, &kNoBlock, 0, [&](DevConnection &c) {
        return CParamRequests::remoteTestStop(c, stop, request_id);
    });
}

extern "C" KXNET_API int KXNetSimpleCmd(KXNetConnectionHandle connection, const KXNetSimpleCmdParam *param)
{
    return onConnection(__func__, connection, param, 0,
                        [&](DevConnection &c) { return CParamRequests::simpleCmd(c, *param); });
}

extern "C" KXNET_API int KXNetReqControl(KXNetConnectionHandle connection, const KXNetReqControlParam *param)
{
    return onConnection(__func__, connection, param, 0,
                        [&](DevConnection &c) { return CParamRequests::reqControl(c, *param); });
}

extern "C" KXNET_API void KXNetAlarmSubscribe(KXNetConnectionHandle connection, uint8_t subscribe)
{
    static const int kNoBlock = 0;
    // The export returns nothing, but onConnection needs a value from its body, so the lambda
    // returns an unused 0. With an unknown connection the call has no effect.
    onConnection(__func__, connection, &kNoBlock, 0, [&](DevConnection &c) {
        c.alarmSubscribe(subscribe != 0);
        return 0;
    });
}

extern "C" KXNET_API int KXNetQueryParamJson(KXNetConnectionHandle connection, const KXNetParamJsonParam *param)
{
    return onConnection(__func__, connection, param, 0,
                        [&](DevConnection &c) { return CParamRequests::queryJson(c, *param); });
}

extern "C" KXNET_API int KXNetSetParamJson(KXNetConnectionHandle connection, const KXNetParamJsonParam *param)
{
    return onConnection(__func__, connection, param, 0,
                        [&](DevConnection &c) { return CParamRequests::setJson(c, *param); });
}

extern "C" KXNET_API uint32_t KXNetAsyncStartQueryParamJson(KXNetConnectionHandle connection,
                                                            const KXNetParamJsonParam *param)
{
    // Same call as KXNetAsyncStartSetParamJson, where the last argument is true: false asks for a
    // query, true for a set. The result 0 is kept for failure, which the stop calls rely on.
    return onConnection(__func__, connection, param, 0u,
                        [&](DevConnection &c) { return CParamRequests::startJson(c, *param, false); });
}

extern "C" KXNET_API uint32_t KXNetAsyncStartSetParamJson(KXNetConnectionHandle connection,
                                                          const KXNetParamJsonParam *param)
{
    return onConnection(__func__, connection, param, 0u,
                        [&](DevConnection &c) { return CParamRequests::startJson(c, *param, true); });
}

// Stop calls of asynchronous requests: the entry leaves the table; an answer still running its callback is
// waited for, so none follows the return.
static void dropRequest(const char *where, KXNetConnectionHandle connection, uint32_t request_id)
{
    static const int kNoBlock = 0;
    // The name of the export is passed in, because __func__ at this point would put the helper's
    // name into the log for every stop call.
    onConnection(where, connection, &kNoBlock, 0, [&](DevConnection &c) {
        // 0 is what the asynchronous starts return on failure, so a caller may hand such a result
        // straight to a stop call and nothing is removed.
        if (request_id)
            c.unregisterAsync(request_id);
        return 0;
    });
}

extern "C" KXNET_API void KXNetAsyncStopQueryParamJson(KXNetConnectionHandle connection, uint32_t request_id)
{
    // The stop exports built on dropRequest differ only in the name that reaches the log. Just the
    // number is passed on, so the caller must keep the id together with the connection it was
    // issued for.
    dropRequest(__func__, connection, request_id);
}

extern "C" KXNET_API void KXNetAsyncStopSetParamJson(KXNetConnectionHandle connection, uint32_t request_id)
{
    dropRequest(__func__, connection, request_id);
}

/* ---- Record, log and picture queries ---- */

extern "C" KXNET_API int KXNetQueryRecord(KXNetConnectionHandle connection, const KXNetQueryRecordParam *param)
{
    // The three blocking record queries take the same block and differ only in the Form they name,
    // so a change in CRecordQueries::query reaches all of them.
    return onConnection(__func__, connection, param, 0, [&](DevConnection &c) {
        return CRecordQueries::query(c, *param, CRecordQueries::Form::Plain);
    });
}

extern "C" KXNET_API int KXNetQueryRecordEx(KXNetConnectionHandle connection, const KXNetQueryRecordParam *param)
{
    return onConnection(__func__, connection, param, 0, [&](DevConnection &c) {
        return CRecordQueries::query(c, *param, CRecordQueries::Form::Ex);
    });
}

extern "C" KXNET_API int KXNetNewQueryRecordEx(KXNetConnectionHandle connection,
                                               const KXNetQueryRecordParam *param)
{
    return onConnection(__func__, connection, param, 0, [&](DevConnection &c) {
        return CRecordQueries::query(c, *param, CRecordQueries::Form::New);
    });
}

extern "C" KXNET_API uint32_t KXNetAsyncQueryRecord(KXNetConnectionHandle connection,
                                                    const KXNetQueryRecordParam *param)
{
    // Returns the id that KXNetAsyncQueryRecordStop takes, or 0 when the block is null, the
    // connection unknown or the body throws. The Ex variant below ends through the same stop call.
    return onConnection(__func__, connection, param, 0u, [&](DevConnection &c) {
        return CRecordQueries::queryAsync(c, *param, CRecordQueries::Form::Plain);
    });
}

extern "C" KXNET_API uint32_t KXNetAsyncQueryRecordEx(KXNetConnectionHandle connection,
                                                      const KXNetQueryRecordParam *param)
{
    return onConnection(__func__, connection, param, 0u, [&](DevConnection &c) {
        return CRecordQueries::queryAsync(c, *param, CRecordQueries::Form::Ex);
    });
}

extern "C" KXNET_API void KXNetAsyncQueryRecordStop(KXNetConnectionHandle connection, uint32_t request_id)
{
    dropRequest(__func__, connection, request_id);
}

extern "C" KXNET_API int KXNetSyncQueryRecordFileByMonth(KXNetConnectionHandle connection,
                                                         const KXNetQueryRecordByMonthParam *param)
{
    // Blocking counterpart of KXNetAsyncQueryRecordFileByMonth; its int is a result, not an id, so
    // there is nothing to stop afterwards.
    return onConnection(__func__, connection, param, 0,
                        [&](DevConnection &c) { return CRecordQueries::byMonth(c, *param); });
}

extern "C" KXNET_API int KXNetSyncQueryRecordFileByDay(KXNetConnectionHandle connection,
                                                       const KXNetQueryRecordByDayParam *param)
{
    return onConnection(__func__, connection, param, 0,
                        [&](DevConnection &c) { return CRecordQueries::byDay(c, *param); });
}

extern "C" KXNET_API uint32_t KXNetAsyncQueryRecordFileByMonth(KXNetConnectionHandle connection,
                                                               const KXNetQueryRecordByMonthParam *param)
{
    // The month and the day variant both return ids that KXNetAsyncQueryRecordFileStop accepts.
    return onConnection(__func__, connection, param, 0u,
                        [&](DevConnection &c) { return CRecordQueries::byMonthAsync(c, *param); });
}

extern "C" KXNET_API uint32_t KXNetAsyncQueryRecordFileByDay(KXNetConnectionHandle connection,
                                                             const KXNetQueryRecordByDayParam *param)
{
    return onConnection(__func__, connection, param, 0u,
                        [&](DevConnection &c) { return CRecordQueries::byDayAsync(c, *param); });
}

extern "C" KXNET_API void KXNetAsyncQueryRecordFileStop(KXNetConnectionHandle connection, uint32_t request_id)
{
    dropRequest(__func__, connection, request_id);
}

extern "C" KXNET_API uint32_t KXNetQueryOrDelPicture(KXNetConnectionHandle connection,
                                                     const KXNetQueryRecordParam *param)
{
    // Uses the record query block but runs as an asynchronous request: the result is an id for
    // KXNetQueryOrDelPictureStop, with 0 for failure.
    return onConnection(__func__, connection, param, 0u,
                        [&](DevConnection &c) { return CRecordQueries::pictures(c, *param); });
}

extern "C" KXNET_API void KXNetQueryOrDelPictureStop(KXNetConnectionHandle connection, uint32_t request_id)
{
    dropRequest(__func__, connection, request_id);
}

extern "C" KXNET_API int KXNetQueryLog(KXNetConnectionHandle connection, const KXNetQueryLogParam *param)
{
    return onConnection(__func__, connection, param, 0,
                        [&](DevConnection &c) { return CRecordQueries::log(c, *param); });
}

/* ---- Remote playback ---- */

extern "C" KXNET_API KXNetRecordPlayHandle KXNetStartRecordPlay(KXNetConnectionHandle connection,
                                                                const KXNetRecordPlayParam *param)
{
    return guarded(__func__, KXNetRecordPlayHandle(nullptr), [&]() -> KXNetRecordPlayHandle {
        // The short block is widened with zeros, and from there the call is the same as
        // KXNetStartRecordPlayEx. The widened block is a temporary that lasts until startPlay
        // returns.
        return param ? kxnet::startPlay(connection, kxnet::playExFromPlain(*param), DevRecordPlay::Mode::Playback)
                     : nullptr;
    });
}

extern "C" KXNET_API KXNetRecordPlayHandle KXNetStartRecordPlayEx(KXNetConnectionHandle connection,
                                                                  const KXNetRecordPlayParamEx *param)
{
    return guarded(__func__, KXNetRecordPlayHandle(nullptr), [&]() -> KXNetRecordPlayHandle {
        return param ? kxnet::startPlay(connection, *param, DevRecordPlay::Mode::Playback) : nullptr;
    });
}

extern "C" KXNET_API KXNetRecordPlayHandle KXNetStartCaptureIFrame(KXNetConnectionHandle connection,
                                                                   const KXNetRecordPlayParam *param)
{
    return guarded(__func__, KXNetRecordPlayHandle(nullptr), [&]() -> KXNetRecordPlayHandle {
        // Differs from KXNetStartRecordPlay in the mode alone. The job sits in the same table
        // under the same handle type, so the playback control exports find it too.
        return param ? kxnet::startPlay(connection, kxnet::playExFromPlain(*param), DevRecordPlay::Mode::Capture)
                     : nullptr;
    });
}

extern "C" KXNET_API void KXNetStopRecordPlay(KXNetRecordPlayHandle *handle)
{
    // Does the same as KXNetStopCaptureIFrame: stopPlay looks only at the handle, not at the mode
    // in which the job was started.
    guardedVoid(__func__, [&] { kxnet::stopPlay(handle); });
}

extern "C" KXNET_API void KXNetStopCaptureIFrame(KXNetRecordPlayHandle *handle)
{
    guardedVoid(__func__, [&] { kxnet::stopPlay(handle); });
}

// The body of a playback control export: nothing for a NULL or stopped handle.
template <typename F> static void onPlay(const char *where, KXNetRecordPlayHandle handle, F &&body)
{
    guardedVoid(where, [&] {
        // The reference held by play keeps the job alive until the body returns, so a stop on
        // another thread cannot destroy it halfway through a control call.
        if (std::shared_ptr<DevRecordPlay> play = kxnet::playTable().find(handle))
            body(*play);
    });
}

extern "C" KXNET_API void KXNetReqRecordData(KXNetRecordPlayHandle handle)
{
    onPlay(__func__, handle, [](DevRecordPlay &p) { p.requestData(); });
}

extern "C" KXNET_API void KXNetReposRecordData(KXNetRecordPlayHandle handle, const KXNetRecordTimeBlock *block)
{
    if (block)
        onPlay(__func__, handle, [&](DevRecordPlay &p) { p.reposition(*block, 123, 0); });
}

extern "C" KXNET_API void KXNetReposIFrameData(KXNetRecordPlayHandle handle, const KXNetRecordTimeBlock *block)
{
    if (block)
        onPlay(__func__, handle, [&](DevRecordPlay &p) { p.reposition(*block, 405, 0); });
}

extern "C" KXNET_API void KXNetReplayRecordData(KXNetRecordPlayHandle handle)
{
    onPlay(__func__, handle, [](DevRecordPlay &p) { p.replay(); });
}

extern "C" KXNET_API void KXNetReplayIFrameData(KXNetRecordPlayHandle handle)
{
    onPlay(__func__, handle, [](DevRecordPlay &p) { p.replay(); });
}

extern "C" KXNET_API void KXNetReqRecordPlayCtrol(KXNetRecordPlayHandle handle, int code)
{
    onPlay(__func__, handle, [&](DevRecordPlay &p) { p.playControl(code); });
}

extern "C" KXNET_API void KXNetReverseRecordData(KXNetRecordPlayHandle handle, const KXNetRecordTimeBlock *block,
                                                 uint32_t code)
{
    // Codes 20 to 26 are accepted with both ends included; 19 and 27 are dropped without a sign to
    // the caller. After this test the cast to 16 bits cannot lose anything.
    if (block && code >= 20 && code <= 26)
        onPlay(__func__, handle, [&](DevRecordPlay &p) { p.reposition(*block, 124, uint16_t(code)); });
}

/* ---- P2P helper bridge ---- */

extern "C" KXNET_API void KXNetInitP2PServerInfo(const void *info520)
{
    CNetLibrary::setP2PServerInfo(info520);
}

extern "C" KXNET_API void KXNetP2PEnterBackgroundDestroy(void) {}

extern "C" KXNET_API uint32_t KXNetCheckP2POnlineStatus(void *)
{
    return 0xFFFFFFFFu;
}

extern "C" KXNET_API int KXNetRegisterP2PProcessCallback(KXNetP2PProcessCallback callback, void *user)
{
    guardedVoid(__func__, [&] {
        // The callback is given twice on purpose: once to instance, for a bridge made by this
        // call, and once to the setter, so that a bridge which was already running takes over the
        // new callback and user pointer as well.
        if (std::shared_ptr<kxnet::CP2PServer> bridge = kxnet::CP2PServer::instance(true, callback, user))
            bridge->setStatusCallback(callback, user);
    });
    // 0 is returned even when no bridge was obtained or the body threw, so the result does not
    // tell the caller whether the callback was registered.
    return 0;
}

/* ---- Record download ---- */

extern "C" KXNET_API KXNetDownloadHandle KXNetStartDownloadByFile(KXNetConnectionHandle connection,
                                                                  const KXNetDownloadByFileParam *param)
{
    return guarded(__func__, KXNetDownloadHandle(nullptr), [&]() -> KXNetDownloadHandle {
        if (!param)
            return nullptr;
        // The lambda is the recipe for the job: it receives a reference to the connection and
        // hands it on by move. It captures param by reference, so it must run before this export
        // returns and must not be stored.
        return kxnet::startJob<KXNetDownloadHandle>(connection, [&](std::shared_ptr<kxnet::DevConnection> c) {
            return kxnet::DownloadRecord::byFile(std::move(c), *param);
        });
    });
}

extern "C" KXNET_API KXNetDownloadHandle KXNetStartDownloadByTime(KXNetConnectionHandle connection,
                                                                  const KXNetDownloadByTimeParam *param)
{
    return guarded(__func__, KXNetDownloadHandle(nullptr), [&]() -> KXNetDownloadHandle {
        if (!param)
            return nullptr;
        return kxnet::startJob<KXNetDownloadHandle>(connection, [&](std::shared_ptr<kxnet::DevConnection> c) {
            return kxnet::DownloadRecord::byTime(std::move(c), *param);
        });
    });
}

extern "C" KXNET_API void KXNetStopDownloadFile(KXNetDownloadHandle *handle)
{
    // The type of the handle selects the matching stopJob instance, so a handle has to be declared
    // with the type its start export returned.
    guardedVoid(__func__, [&] { kxnet::stopJob(handle); });
}

namespace {

// The common end of the four start exports below. They differ in how they obtain the full block,
// in the kind, and in whether a separate status callback is passed. It does no null check and
// catches nothing, so both are left to the exports.
KXNetDownloadRecordHandle startOlderDownload(KXNetConnectionHandle connection,
                                             const KXNetNewDownloadRecordParam &full,
                                             kxnet::DevDownloadRecord::Kind kind,
                                             KXNetDownloadStatusCallback3 callback3 = nullptr)
{
    return kxnet::startJob<KXNetDownloadRecordHandle>(connection, [&](std::shared_ptr<kxnet::DevConnection> c) {
        return kxnet::DevDownloadRecord::make(std::move(c), full, kind, callback3);
    });
}

} // namespace

extern "C" KXNET_API KXNetDownloadRecordHandle KXNetStartDownloadRecord(KXNetConnectionHandle connection,
                                                                        const KXNetDownloadRecordParam *param)
{
    return guarded(__func__, KXNetDownloadRecordHandle(nullptr), [&]() -> KXNetDownloadRecordHandle {
        if (!param)
            return nullptr;
        // Describes the single-entry form as an Ex block with a count of 1; the fields not
        // assigned here stay zero. This way one routine, fullBlock, builds the full block for the
        // short and the Ex form alike.
        KXNetDownloadRecordParamEx ex{};
        ex.channel = param->channel;
        ex.entries = param->entries;
        ex.name_entries = param->name_entry;
        ex.count = 1;
        ex.user_param = param->user_param;
        // Storage that fullBlock fills or refers to while it builds the block. It is declared out
        // here so that it outlives the start call below; inside a narrower scope the block could
        // point to freed bytes.
        std::vector<uint8_t> names;
        const KXNetNewDownloadRecordParam full = kxnet::DevDownloadRecord::fullBlock(ex, names);
        // The status callback of the short block does not go through ex; it travels as its own
        // argument, which the other exports leave null.
        return startOlderDownload(connection, full, kxnet::DevDownloadRecord::Kind::Record,
                                  param->status_callback3);
    });
}

extern "C" KXNET_API KXNetDownloadRecordHandle KXNetStartDownloadRecordEx(KXNetConnectionHandle connection,
                                                                          const KXNetDownloadRecordParamEx *param)
{
    return guarded(__func__, KXNetDownloadRecordHandle(nullptr), [&]() -> KXNetDownloadRecordHandle {
        if (!param)
            return nullptr;
        std::vector<uint8_t> names;
        // The full block is a temporary that lives until the end of this return statement, and
        // names lives until the lambda ends, so both are valid for the whole start.
        return startOlderDownload(connection, kxnet::DevDownloadRecord::fullBlock(*param, names),
                                  kxnet::DevDownloadRecord::Kind::Record);
    });
}

extern "C" KXNET_API KXNetDownloadRecordHandle
KXNetStartNewDownloadRecordEx(KXNetConnectionHandle connection, const KXNetNewDownloadRecordParam *param)
{
    return guarded(__func__, KXNetDownloadRecordHandle(nullptr), [&]() -> KXNetDownloadRecordHandle {
        // The caller's block already has the full form, so it is used directly, with no conversion
        // and no storage for names.
        return param ? startOlderDownload(connection, *param, kxnet::DevDownloadRecord::Kind::Record) : nullptr;
    });
}

extern "C" KXNET_API KXNetDownloadRecordHandle KXNetStartDownloadPictureEx(KXNetConnectionHandle connection,
                                                                           const KXNetDownloadRecordParamEx *param)
{
    return guarded(__func__, KXNetDownloadRecordHandle(nullptr), [&]() -> KXNetDownloadRecordHandle {
        if (!param)
            return nullptr;
        std::vector<uint8_t> names;
        // The kind Raw is the only difference from KXNetStartDownloadRecordEx; the block and the
        // handle type are the same.
        return startOlderDownload(connection, kxnet::DevDownloadRecord::fullBlock(*param, names),
                                  kxnet::DevDownloadRecord::Kind::Raw);
    });
}

extern "C" KXNET_API void KXNetStopDownloadRecord(KXNetDownloadRecordHandle *handle)
{
    guardedVoid(__func__, [&] { kxnet::stopJob(handle); });
}

extern "C" KXNET_API void KXNetStopDownloadPicture(KXNetDownloadRecordHandle *handle)
{
    // Identical to KXNetStopDownloadRecord, because pictures and records share one handle type.
    guardedVoid(__func__, [&] { kxnet::stopJob(handle); });
}

/* ---- Capture, device pictures and timing ---- */

extern "C" KXNET_API uint8_t KXNetCapture(KXNetConnectionHandle connection, const KXNetDevCaptureParam *param)
{
    return onConnection(__func__, connection, param, uint8_t(0), [&](kxnet::DevConnection &c) -> uint8_t {
        // Checked before a socket is made, so a capture on a connection that is not logged in
        // fails at once with 0.
        if (!c.isLoggedIn())
            return 0;
        kxnet::KXSyncSocketWrapper socket(&c);
        // The capture routine expects a lock for its socket. Here both are local to this call, so
        // nobody competes for the lock; it only satisfies the interface.
        std::mutex socketLock;
        // Runs on the caller's thread and returns when the capture is over. The predicate always
        // answers false, so this form cannot be cancelled; KXNetAsyncCapture gives a handle that
        // KXNetStopCapture can end.
        const bool captured = kxnet::captureToFile(c, socket, socketLock, [] { return false; }, *param, true);
        // The result was saved first, so the socket is shut down and closed after a failed capture
        // just as after a successful one.
        socket.shutdown();
        socket.close();
        return captured ? 1 : 0;
    });
}

extern "C" KXNET_API KXNetCaptureHandle KXNetAsyncCapture(KXNetConnectionHandle connection,
                                                          const KXNetDevCaptureParam *param)
{
    return guarded(__func__, KXNetCaptureHandle(nullptr), [&]() -> KXNetCaptureHandle {
        if (!param)
            return nullptr;
        // Runs the capture as a job instead of on the caller's thread. The handle must later go to
        // KXNetStopCapture, which also clears the caller's variable type of job from the matching
        // table.
        return kxnet::startJob<KXNetCaptureHandle>(connection, [&](std::shared_ptr<kxnet::DevConnection> c) {
            return std::make_shared<kxnet::CAsyncDeviceCapture>(std::move(c), *param);
        });
    });
}

extern "C" KXNET_API void KXNetStopCapture(KXNetCaptureHandle *handle)
{
    guardedVoid(__func__, [&] { kxnet::stopJob(handle); });
}

extern "C" KXNET_API KXNetPictureHandle KXNetStartGetPicture(KXNetConnectionHandle connection,
                                                             const KXNetGetPictureParam *param)
{
    return guarded(__func__, KXNetPictureHandle(nullptr), [&]() -> KXNetPictureHandle {
        if (!param)
            return nullptr;
        return kxnet::startJob<KXNetPictureHandle>(connection, [&](std::shared_ptr<kxnet::DevConnection> c) {
            return kxnet::GetDevicePicture::make(std::move(c), *param);
        });
    });
}

extern "C" KXNET_API void KXNetStopGetPicture(KXNetPictureHandle *handle)
{
    guardedVoid(__func__, [&] { kxnet::stopJob(handle); });
}

extern "C" KXNET_API KXNetTimingHandle KXNetStartTiming(KXNetConnectionHandle connection,
                                                        const KXNetTimingParam *param)
{
    return guarded(__func__, KXNetTimingHandle(nullptr), [&]() -> KXNetTimingHandle {
        if (!param)
            return nullptr;
        // Follows the same pattern as the download exports: the null test comes first, since the
        // lambda dereferences param without looking at it again.
        return kxnet::startJob<KXNetTimingHandle>(connection, [&](std::shared_ptr<kxnet::DevConnection> c) {
            return kxnet::CTimingConn::make(std::move(c), *param);
        });
    });
}

extern "C" KXNET_API void KXNetStopTiming(KXNetTimingHandle *handle)
{
    guardedVoid(__func__, [&] { kxnet::stopJob(handle); });
}

/* ---- Thumbnails ---- */

namespace {

KXNetThumbnailsHandle startThumbnails(KXNetConnectionHandle connection, const KXNetThumbnailsParam *param,
                                      kxnet::CThumbnailsConn::Kind kind)
{
    // The null test sits in the helper, so both thumbnail exports reduce to naming their kind. The
    // exports supply the guard against exceptions.
    if (!param)
        return nullptr;
    return kxnet::startJob<KXNetThumbnailsHandle>(connection, [&](std::shared_ptr<kxnet::DevConnection> c) {
        return kxnet::CThumbnailsConn::make(std::move(c), *param, kind);
    });
}

} // namespace

extern "C" KXNET_API KXNetThumbnailsHandle KXNetStartGetPlaybackThumbnails(KXNetConnectionHandle connection,
                                                                           const KXNetThumbnailsParam *param)
{
    return guarded(__func__, KXNetThumbnailsHandle(nullptr), [&] {
        return startThumbnails(connection, param, kxnet::CThumbnailsConn::Kind::Playback);
    });
}

extern "C" KXNET_API void KXNetStopGetPlaybackThumbnails(KXNetThumbnailsHandle *handle)
{
    // The playback and channel forms share one handle type, so this stop and
    // KXNetStopGetChannelThumbnails do the same work.
    guardedVoid(__func__, [&] { kxnet::stopJob(handle); });
}

extern "C" KXNET_API KXNetThumbnailsHandle KXNetStartGetChannelThumbnails(KXNetConnectionHandle connection,
                                                                          const KXNetThumbnailsParam *param)
{
    return guarded(__func__, KXNetThumbnailsHandle(nullptr), [&] {
        return startThumbnails(connection, param, kxnet::CThumbnailsConn::Kind::Channel);
    });
}

extern "C" KXNET_API void KXNetStopGetChannelThumbnails(KXNetThumbnailsHandle *handle)
{
    guardedVoid(__func__, [&] { kxnet::stopJob(handle); });
}

/* ---- Configuration export and import, push connections ---- */

extern "C" KXNET_API int KXNetExportBackupNew(KXNetConnectionHandle connection, const KXNetExportBackupParam *param)
{
    // These transfers report failure with KXNET_FAILED, not with 0 as most requests here do. The
    // cast makes R a plain int, matching the return type of the export.
    return onConnection(__func__, connection, param, int(KXNET_FAILED), [&](kxnet::DevConnection &c) {
        return kxnet::CConfigTransfer::exportBackup(c, *param);
    });
}

extern "C" KXNET_API int KXNetRemoteParamImportNew(KXNetConnectionHandle connection, const void *import_block)
{
    // The block has no type at this layer: onConnection tests the pointer for null, and the layout
    // is a matter between the caller and CConfigTransfer::import.
    return onConnection(__func__, connection, import_block, int(KXNET_FAILED), [&](kxnet::DevConnection &c) {
        return kxnet::CConfigTransfer::import(c, import_block);
    });
}

extern "C" KXNET_API int KXNetExportBackup(KXNetConnectionHandle, const void *)
{
    return 0;
}

extern "C" KXNET_API int KXNetRemoteParamImport(KXNetConnectionHandle, const void *)
{
    return 0;
}

extern "C" KXNET_API void KXNetInitPR2PPath(const char *path)
{
    guardedVoid(__func__, [&] { kxnet::CConfigTransfer::setP2PPath(path); });
}

namespace {

KXNetConnectionHandle startPush(const KXNetSendPushParam *param, kxnet::PushMode mode)
{
    // The same port limit as in startConnection, repeated because a push connection does not go
    // through that function.
    if (!param || param->port > 65535)
        return nullptr;
    auto connection = std::make_shared<kxnet::DevConnection>();
    // Without data, or with a size of 0, createPush is skipped, yet the connection is still added
    // below and a handle returned. The caller has to stop that handle like any other.
    if (param->data && param->data_size) {
        // Only the fields of the push block that a connection needs are carried over; the rest of
        // the Ex block stays zero. The pointers still belong to the caller.
        KXNetConnectionParamEx block{};
        block.ip_or_id = param->ip_or_id;
        block.port = param->port;
        block.p2p_type = param->p2p_type;
        block.ddns_id_server_addr = param->ddns_id_server_addr;
        block.user_param = param->user_param;
        block.status_callback = param->status_callback;
        block.user = "";
        block.password = "";
        block.auto_reconnect = 1;
        // A refused push leaves the function before the table is touched, so no handle refers to
        // it and the object is destroyed on return.
        if (!connection->createPush(block, mode, param->data, param->data_size))
            return nullptr;
    }
    // Push connections live in the same table as ordinary ones. That is why the two push stop
    // exports can simply call KXNetConnectionStop.
    return CConnectionTable::add(std::move(connection));
}

} // namespace

extern "C" KXNET_API KXNetConnectionHandle KXNetStartSendPushParam(const KXNetSendPushParam *param)
{
    return guarded(__func__, KXNetConnectionHandle(nullptr),
                   [&] { return startPush(param, kxnet::PushMode::Params); });
}

extern "C" KXNET_API void KXNetStopSendPushParam(KXNetConnectionHandle *handle)
{
    // Needs no guard of its own: KXNetConnectionStop checks for null, clears the handle and
    // catches exceptions. A failure is therefore logged under that name.
    KXNetConnectionStop(handle);
}

extern "C" KXNET_API KXNetConnectionHandle KXNetStartSavePasword(const KXNetSendPushParam *param)
{
    return guarded(__func__, KXNetConnectionHandle(nullptr),
                   [&] { return startPush(param, kxnet::PushMode::SavePassword); });
}

extern "C" KXNET_API void KXNetStopSavePasword(KXNetConnectionHandle *handle)
{
    KXNetConnectionStop(handle);
}

/* ---- Remote upgrade ---- */

extern "C" KXNET_API KXNetRemoteUpgradeHandle KXNetStartRemoteUpgradeEx(KXNetConnectionHandle connection,
                                                                        const KXNetRemoteUpgradeParam *param)
{
    return guarded(__func__, KXNetRemoteUpgradeHandle(nullptr), [&]() -> KXNetRemoteUpgradeHandle {
        // An upgrade needs a file, so a null path is refused here, before a job or a connection
        // reference exists. An empty path is not caught by this test.
        if (!param || !param->file_path)
            return nullptr;
        return kxnet::startJob<KXNetRemoteUpgradeHandle>(connection, [&](std::shared_ptr<kxnet::DevConnection> c) {
            return std::make_shared<kxnet::DevRemoteUpgrade>(std::move(c), *param);
        });
    });
}

extern "C" KXNET_API KXNetRemoteUpgradeHandle KXNetStartRemoteUpgrade(KXNetConnectionHandle connection,
                                                                      const KXNetRemoteUpgradeParamShort *param)
{
    if (!param)
        return nullptr;
    // The short block is widened field by field, and whatever it lacks stays zero. The remaining
    // checks and the guard are left to the Ex export.
    KXNetRemoteUpgradeParam full{};
    full.file_path = param->file_path;
    full.callback = param->callback;
    full.user_param = param->user_param;
    full.kind = param->kind;
    full.chn_mask = param->chn_mask;
    // full is a local and is gone once this call returns, so the address is good for the duration
    // of the start only.
    return KXNetStartRemoteUpgradeEx(connection, &full);
}

extern "C" KXNET_API void KXNetStopRemoteUpgrade(KXNetRemoteUpgradeHandle *handle)
{
    guardedVoid(__func__, [&] { kxnet::stopJob(handle); });
}

/* ---- LAN search and network settings ---- */

extern "C" KXNET_API void KXNetSearchDev(const KXNetSearchDevParam *param)
{
    if (param)
        guardedVoid(__func__, [&] { kxnet::CLanSearch::searchBroadcast(*param); });
}

extern "C" KXNET_API void KXNetSearchDevPoint2Point(const KXNetSearchDevParam *param)
{
    if (param)
        guardedVoid(__func__, [&] { kxnet::CLanSearch::searchRange(*param); });
}

extern "C" KXNET_API int KXNetSetNewDevInfoEx(const KXNetSetNewDevInfoParam *param)
{
    return param ? guarded(__func__, 0, [&] { return kxnet::CLanSearch::setNewDevInfo(*param); }) : 0;
}

extern "C" KXNET_API int KXNetSetNewDevInfo(const KXNetNewDevInfoShort *param)
{
    return param ? guarded(__func__, 0, [&] {
        // The short form is turned into the long one, so both exports end in the same
        // setNewDevInfo. The named local keeps the long block alive across the call.
        const KXNetSetNewDevInfoParam block = kxnet::CLanSearch::longForm(*param);
        return kxnet::CLanSearch::setNewDevInfo(block);
    })
                 : 0;
}

extern "C" KXNET_API int KXNetSetDevInfo(void)
{
    return 0;
}

extern "C" KXNET_API void KXNetHttpReqDev(void) {}

extern "C" KXNET_API int KXNetHttpReqDevStart(void)
{
    return 0;
}

extern "C" KXNET_API void KXNetHttpReqDevStop(void) {}

/* ---- Alarm channels ---- */

namespace {

// Each pair of Channel and Handle types gets a table of its own. Start, find and stop must name
// the same pair; with a different one the code would still compile but search another, empty
// table.
template <typename Channel, typename Handle> kxcommon::CHandleTable<Channel, Handle> &channelTable()
{
    static kxcommon::CHandleTable<Channel, Handle> table;
    return table;
}

// Starts an alarm channel of either type. The caller passes the name for the log, since __func__
// in here would name the helper, and works out hasData itself, because each channel type needs a
// different callback member.
template <typename Channel, typename Handle>
Handle startChannel(const char *where, KXNetConnectionHandle handle, const KXNetAlarmInfoParam *param, bool hasData)
{
    return guarded(where, Handle(nullptr), [&]() -> Handle {
        if (!param || !hasData)
            return nullptr;
        std::shared_ptr<kxnet::DevConnection> connection = CConnectionTable::find(handle);
        if (!connection)
            return nullptr;
        auto channel = std::make_shared<Channel>(std::move(connection), *param);
        // The channel is started before it is published. If start fails, nothing was added and the
        // object goes away with the local pointer.
        return channel->start() ? channelTable<Channel, Handle>().add(std::move(channel)) : nullptr;
    });
}

// Handle is deduced from the argument and Channel is named by the caller; together they pick the
// table. The talk exports use it as well as the alarm channels.
template <typename Channel, typename Handle> void stopChannel(const char *where, Handle *handle)
{
    if (!handle || !*handle)
        return;
    guardedVoid(where, [&] {
        // The same order as in stopPlay: out of the table, caller's variable cleared, then stop. A
        // send that found the channel earlier keeps it alive until it is done.
        std::shared_ptr<Channel> channel = channelTable<Channel, Handle>().remove(*handle);
        *handle = nullptr;
        if (channel)
            channel->stop();
    });
}

} // namespace

extern "C" KXNET_API KXNetAlarmReportHandle KXNetStartAlarmRequestInfo(KXNetConnectionHandle connection,
                                                                       const KXNetAlarmInfoParam *param)
{
    return startChannel<kxnet::CAlarmRequestInfo, KXNetAlarmReportHandle>(
        __func__, connection, param, param && param->data_callback.report);
}

extern "C" KXNET_API void KXNetStopAlarmRequestInfo(KXNetAlarmReportHandle *handle)
{
    stopChannel<kxnet::CAlarmRequestInfo>(__func__, handle);
}

extern "C" KXNET_API KXNetAlarmParamHandle KXNetStartAlarmParamInfo(KXNetConnectionHandle connection,
                                                                    const KXNetAlarmInfoParam *param)
{
    // This channel type is judged by the json callback, where KXNetStartAlarmRequestInfo looks at
    // report; without it no channel is started.
    return startChannel<kxnet::CAlarmParamInfo, KXNetAlarmParamHandle>(__func__, connection, param,
                                                                         param && param->data_callback.json);
}

extern "C" KXNET_API void KXNetSendAlarmParamJson(KXNetAlarmParamHandle handle, const KXNetAlarmParamJson *json)
{
    // The size is signed, so zero and negative values are turned away before the cast below; -1
    // would otherwise become 4294967295.
    if (!json || !json->param || json->param_size <= 0)
        return;
    guardedVoid(__func__, [&] {
        // A null or stopped handle finds nothing and the text is dropped silently. While send
        // runs, the local reference keeps the channel in existence.
        if (auto channel = channelTable<kxnet::CAlarmParamInfo, KXNetAlarmParamHandle>().find(handle))
            channel->send(json->param, uint32_t(json->param_size));
    });
}

extern "C" KXNET_API void KXNetStopAlarmParamInfo(KXNetAlarmParamHandle *handle)
{
    stopChannel<kxnet::CAlarmParamInfo>(__func__, handle);
}

/* ---- Two-way talk ---- */

extern "C" KXNET_API KXNetDualtalkHandle KXNetStartDualtalk(KXNetConnectionHandle connection,
                                                            const KXNetDualtalkParam *param)
{
    return guarded(__func__, KXNetDualtalkHandle(nullptr), [&]() -> KXNetDualtalkHandle {
        if (!param)
            return nullptr;
        // The lookup is written out here because startChannel takes an alarm block, while talk has
        // a parameter block of its own. The order is the same: find the connection, build, start,
        // then publish.
        std::shared_ptr<kxnet::DevConnection> c = CConnectionTable::find(connection);
        if (!c)
            return nullptr;
        auto talk = std::make_shared<kxnet::DevDualtalk>(std::move(c), *param);
        // Stored in the shared channel table template, so that stopChannel can end a talk as it
        // ends an alarm channel.
        return talk->start() ? channelTable<kxnet::DevDualtalk, KXNetDualtalkHandle>().add(std::move(talk)) : nullptr;
    });
}

extern "C" KXNET_API void KXNetStopDualtalk(KXNetDualtalkHandle *handle)
{
    stopChannel<kxnet::DevDualtalk>(__func__, handle);
}

extern "C" KXNET_API void KXNetSendDualtalkData(KXNetDualtalkHandle handle, const void *frame, uint32_t)
{
    if (!frame)
        return;
    guardedVoid(__func__, [&] {
        // A frame for a talk that has been stopped is discarded without notice, so a sending
        // thread may still be running while another one stops the talk.
        if (auto talk = channelTable<kxnet::DevDualtalk, KXNetDualtalkHandle>().find(handle))
            talk->send(static_cast<const uint8_t *>(frame));
    });
}
