// Sessions "human_face_alarm_report" (the face and object snapshots of a face engine, pictures in Base64)
// and "human_face_remote_param" (JSON requests to the face engine and its answers). At most one of each
// kind per device.
#include "CJsonRequest.h"
#include "FaceReport.h"
#include "ClientSession.h"

#include <mutex>

namespace kxwrap {
namespace {

// The two kinds must differ: hasSessionOfKind is asked per kind, so a device can run one report
// session and one parameter session side by side.
constexpr int kKindReport = 2;
constexpr int kKindParam = 3;

// Serialises the check for a running session of the kind with the insertion of the new one.
std::mutex g_startLock;

// Delivers the device's reports to the caller's callback. The network client knows the session
// only as the raw pointer in user_param, which onReport casts back, so the object must outlive the
// client's use of it.
class human_face_alarm_report : public client_session<KXNetAlarmReportHandle, kx_face_report_callback>
{
public:
    human_face_alarm_report(const std::shared_ptr<CKXDevice> &device, const human_face_alarm_report_param &p)
        : client_session(device, kKindReport, "human_face_alarm_report", KXNetStopAlarmRequestInfo,
                         p.data_callback, p.user)
    {}
    // stop() runs here while the object is still whole; in the base class's destructor this
    // class's overrides and members would already be gone.
    ~human_face_alarm_report() override { stop(); }

    bool start()
    {
        KXNetAlarmInfoParam block{};
        block.data_callback.report = onReport;
        block.user_param = this;
        return startLocked([&] { return KXNetStartAlarmRequestInfo(m_net, &block); });
    }

private:
    static void onReport(const void *data, int32_t length, const KXReportHeadOut *head, void *user)
    {
        auto *self = static_cast<human_face_alarm_report *>(user);
        if (!self || !data || length <= 0)
            return;
        self->toUser([&](kx_face_report_callback callback, void *u) {
            // Without a head the type counts as 0, the binary report that needs decoding. Any
            // other type is passed on byte for byte, with a header built from the first two head
            // bytes.
            const uint8_t type = head ? head->bytes[0] : 0;
            const char *bytes = static_cast<const char *>(data);
            if (type != 0) {
                Json::Value h(Json::objectValue);
                h["report type"] = type;
                h["version"] = head->bytes[1];
                // The header text is a temporary that dies when the callback returns, so a caller
                // that wants to keep it must copy it.
                callback(bytes, length, writeJson(h).c_str(), u);
                return;
            }
            // One binary report can lead to no callback, one or two, depending on which kinds of
            // entries it holds.
            parseFaceReport(static_cast<const uint8_t *>(data), size_t(length),
                            [&](const std::string &json, const std::string &header) {
                                callback(json.c_str(), int(json.size()), header.c_str(), u);
                            });
        });
    }
};

// Carries JSON both ways: send_human_face_param passes requests to the client, onAnswer brings
// answers back, and onStatus reports the connection through a second callback.
class human_face_remote_param : public client_session<KXNetAlarmParamHandle, kx_face_param_callback>
{
public:
    human_face_remote_param(const std::shared_ptr<CKXDevice> &device, const human_face_param &p)
        : client_session(device, kKindParam, "human_face_remote_param", KXNetStopAlarmParamInfo, p.data_callback,
                         p.user),
          m_status(p.status_callback)
    {}
    ~human_face_remote_param() override { stop(); }

    bool start()
    {
        KXNetAlarmInfoParam block{};
        block.data_callback.json = onAnswer;
        block.status_callback = onStatus;
        block.user_param = this;
        return startLocked([&] { return KXNetStartAlarmParamInfo(m_net, &block); });
    }

    // KX_OK does not mean that a request went out: null text, zero length or a missing handle
    // sends nothing and returns the same code.
    int send_human_face_param(const void *json, uint32_t length) override
    {
        whileRunning([&] {
            if (!json || length == 0 || !m_handle)
                return;
            KXNetAlarmParamJson text{static_cast<const char *>(json), int32_t(length)};
            KXNetSendAlarmParamJson(m_handle, &text);
        });
        return KX_OK;
    }

private:
    // Once this has run, onStatus finds no callback and drops the status.
    void forgetMore() override { m_status = nullptr; }

    static void onAnswer(const void *text, int32_t length, void *user)
    {
        auto *self = static_cast<human_face_remote_param *>(user);
        if (!self)
            return;
        self->toUser([&](kx_face_param_callback callback, void *u) {
            callback(static_cast<const char *>(text), length, u);
        });
    }

    // Connected becomes {"status": "success"} and disconnected {"status": "fail"}; other values
    // are ignored.
    static void onStatus(uintptr_t status, void *user)
    {
        auto *self = static_cast<human_face_remote_param *>(user);
        if (!self || (status != KXNetAlarmParamConnected && status != KXNetAlarmParamDisconnected))
            return;
        Json::Value v(Json::objectValue);
        v["status"] = status == KXNetAlarmParamConnected ? "success" : "fail";
        const std::string json = writeJson(v);
        // toUser hands out the data callback, so the status callback goes through whileRunning and
        // needs its own null check. The check belongs inside, because forgetMore may clear the
        // pointer before this runs.
        self->whileRunning([&] {
            if (self->m_status)
                self->m_status(json.c_str(), self->m_user);
        });
    }

    kx_status_callback m_status;
};

// Shared start of both session types. The result is null when param is null, when the device
// already has a session of this kind, or when start() fails.
template <typename Session, typename Param> kx_session_handle startFace(const char *where, const Param *param, int kind)
{
    if (!param)
        return nullptr;
    return onDeviceRequest(where, param->device, kx_session_handle(nullptr),
                           [&](const std::shared_ptr<CKXDevice> &d) -> kx_session_handle {
                               // Held until the new session is in the device's set.
                               std::lock_guard<std::mutex> guard(g_startLock);
                               if (d->hasSessionOfKind(kind))
                                   return nullptr;
                               // If start() fails, the session is destroyed before the guard, so
                               // its destructor calls stop() with g_startLock still held. stop()
                               // must therefore never take that lock.
                               auto session = std::make_shared<Session>(d, *param);
                               if (!session->start())
                                   return nullptr;
                               return registerSession(session);
                           });
}

} // namespace
} // namespace kxwrap

using namespace kxwrap;

extern "C" KXWRAP_API kx_session_handle kx_start_human_face_alarm_report(const human_face_alarm_report_param *param)
{
    // __func__ is taken here rather than in startFace, so that the exported function's name is the
    // one passed on.
    return startFace<human_face_alarm_report>(__func__, param, kKindReport);
}

extern "C" KXWRAP_API kx_session_handle kx_start_human_face_param(const human_face_param *param)
{
    return startFace<human_face_remote_param>(__func__, param, kKindParam);
}

extern "C" KXWRAP_API int kx_stop_human_face_alarm_report(kx_session_handle session)
{
    return stopDeviceSessionCall(__func__, session);
}

extern "C" KXWRAP_API int kx_stop_human_face_param(kx_session_handle session)
{
    return stopDeviceSessionCall(__func__, session);
}

extern "C" KXWRAP_API int kx_send_human_face_param(kx_session_handle session, const char *json, int length)
{
    return kxcommon::guarded(&logFailure, __func__, int(KX_NULL_SESSION), [&]() -> int {
        // The shared pointer keeps the session alive for the whole call, even if another thread
        // stops it meanwhile.
        std::shared_ptr<base_instance> s = findSession(session);
        if (!s)
            return KX_NULL_SESSION;
        // A negative length becomes 0, which sends nothing; a plain cast would turn -1 into
        // 4294967295.
        return s->send_human_face_param(json, length > 0 ? uint32_t(length) : 0);
    });
}
