// Sessions "human_face_alarm_report" (the face and object snapshots of a face engine, pictures in Base64)
// and "human_face_remote_param" (JSON requests to the face engine and its answers). At most one of each
// kind per device.
#include "CJsonRequest.h"
#include "FaceReport.h"
#include "RequestGuard.h"
#include "base_instance.h"

#include <kxnet.h>

#include <mutex>

namespace kxwrap {
namespace {

constexpr int kKindReport = 2;
constexpr int kKindParam = 3;

// Serialises the check for a running session of the kind with the insertion of the new one.
std::mutex g_startLock;

class human_face_alarm_report : public base_instance
{
public:
    human_face_alarm_report(const std::shared_ptr<CKXDevice> &device, const human_face_alarm_report_param &p)
        : base_instance(device, kKindReport, "human_face_alarm_report"), m_net(device->conn().netHandle()),
          m_callback(p.data_callback), m_user(p.user)
    {}
    ~human_face_alarm_report() override { stop(); }

    bool start()
    {
        KXNetAlarmInfoParam block{};
        block.data_callback.report = onReport;
        block.user_param = this;
        std::lock_guard<std::mutex> guard(m_sessionLock);
        m_handle = KXNetStartAlarmRequestInfo(m_net, &block);
        m_running = m_handle != nullptr;
        traceLine("[%s] call <human_face_alarm_report start> result:%s\n", tag().c_str(), m_handle ? "success" : "fail");
        return m_handle != nullptr;
    }

    int stop() override
    {
        KXNetAlarmReportHandle handle = nullptr;
        {
            std::lock_guard<std::mutex> guard(m_sessionLock);
            if (!m_running && !m_handle)
                return KX_OK;
            m_running = false;
            m_callback = nullptr;
            m_user = nullptr;
            std::swap(handle, m_handle);
        }
        // Outside the lock: the stop waits for the worker, which may be waiting for it in a report.
        if (handle)
            KXNetStopAlarmRequestInfo(&handle);
        traceLine("[%s] call <human_face_alarm_report stop> result:success\n", tag().c_str());
        return KX_OK;
    }

private:
    static void onReport(const void *data, int32_t length, const KXReportHeadOut *head, void *user)
    {
        auto *self = static_cast<human_face_alarm_report *>(user);
        if (!self || !data || length <= 0)
            return;
        std::lock_guard<std::mutex> guard(self->m_sessionLock);
        if (!self->m_running || !self->m_callback)
            return;
        const uint8_t type = head ? head->bytes[0] : 0;
        const char *bytes = static_cast<const char *>(data);
        if (type != 0) {
            Json::Value h(Json::objectValue);
            h["report type"] = type;
            h["version"] = head->bytes[1];
            self->m_callback(bytes, length, writeJson(h).c_str(), self->m_user);
            return;
        }
        parseFaceReport(static_cast<const uint8_t *>(data), size_t(length),
                        [self](const std::string &json, const std::string &header) {
                            self->m_callback(json.c_str(), int(json.size()), header.c_str(), self->m_user);
                        });
    }

    KXNetConnectionHandle m_net;
    KXNetAlarmReportHandle m_handle = nullptr;
    kx_face_report_callback m_callback;
    void *m_user;
};

class human_face_remote_param : public base_instance
{
public:
    human_face_remote_param(const std::shared_ptr<CKXDevice> &device, const human_face_param &p)
        : base_instance(device, kKindParam, "human_face_remote_param"), m_net(device->conn().netHandle()),
          m_callback(p.data_callback), m_status(p.status_callback), m_user(p.user)
    {}
    ~human_face_remote_param() override { stop(); }

    bool start()
    {
        KXNetAlarmInfoParam block{};
        block.data_callback.json = onAnswer;
        block.status_callback = onStatus;
        block.user_param = this;
        std::lock_guard<std::mutex> guard(m_sessionLock);
        m_handle = KXNetStartAlarmParamInfo(m_net, &block);
        m_running = m_handle != nullptr;
        traceLine("[%s] call <human_face_remote_param start> result:%s\n", tag().c_str(), m_handle ? "success" : "fail");
        return m_handle != nullptr;
    }

    int stop() override
    {
        KXNetAlarmParamHandle handle = nullptr;
        {
            std::lock_guard<std::mutex> guard(m_sessionLock);
            if (!m_running && !m_handle)
                return KX_OK;
            m_running = false;
            m_callback = nullptr;
            m_status = nullptr;
            m_user = nullptr;
            std::swap(handle, m_handle);
        }
        if (handle)
            KXNetStopAlarmParamInfo(&handle);
        traceLine("[%s] call <human_face_remote_param stop> result:success\n", tag().c_str());
        return KX_OK;
    }

    int send_human_face_param(const void *json, uint32_t length) override
    {
        std::lock_guard<std::mutex> guard(m_sessionLock);
        if (!m_running || !json || length == 0 || !m_handle)
            return KX_OK;
        KXNetAlarmParamJson text{static_cast<const char *>(json), int32_t(length)};
        KXNetSendAlarmParamJson(m_handle, &text);
        return KX_OK;
    }

private:
    static void onAnswer(const void *text, int32_t length, void *user)
    {
        auto *self = static_cast<human_face_remote_param *>(user);
        if (!self)
            return;
        std::lock_guard<std::mutex> guard(self->m_sessionLock);
        if (self->m_running && self->m_callback)
            self->m_callback(static_cast<const char *>(text), length, self->m_user);
    }

    static void onStatus(uintptr_t status, void *user)
    {
        auto *self = static_cast<human_face_remote_param *>(user);
        if (!self || (status != KXNetAlarmParamConnected && status != KXNetAlarmParamDisconnected))
            return;
        Json::Value v(Json::objectValue);
        v["status"] = status == KXNetAlarmParamConnected ? "success" : "fail";
        const std::string json = writeJson(v);
        std::lock_guard<std::mutex> guard(self->m_sessionLock);
        if (self->m_running && self->m_status)
            self->m_status(json.c_str(), self->m_user);
    }

    KXNetConnectionHandle m_net;
    KXNetAlarmParamHandle m_handle = nullptr;
    kx_face_param_callback m_callback;
    kx_status_callback m_status;
    void *m_user;
};

template <typename Session, typename Param> kx_session_handle startFace(const char *where, const Param *param, int kind)
{
    if (!param)
        return nullptr;
    return onDeviceRequest(where, param->device, kx_session_handle(nullptr),
                           [&](const std::shared_ptr<CKXDevice> &d) -> kx_session_handle {
                               std::lock_guard<std::mutex> guard(g_startLock);
                               if (d->hasSessionOfKind(kind))
                                   return nullptr;
                               auto session = std::make_shared<Session>(d, *param);
                               if (!session->start())
                                   return nullptr;
                               return registerSession(session);
                           });
}

int stopFace(const char *where, kx_session_handle handle)
{
    return kxcommon::guarded(&logFailure, where, int(KX_NULL_SESSION), [&] { return stopDeviceSession(handle); });
}

} // namespace
} // namespace kxwrap

using namespace kxwrap;

extern "C" KXWRAP_API kx_session_handle kx_start_human_face_alarm_report(const human_face_alarm_report_param *param)
{
    return startFace<human_face_alarm_report>(__func__, param, kKindReport);
}

extern "C" KXWRAP_API kx_session_handle kx_start_human_face_param(const human_face_param *param)
{
    return startFace<human_face_remote_param>(__func__, param, kKindParam);
}

extern "C" KXWRAP_API int kx_stop_human_face_alarm_report(kx_session_handle session)
{
    return stopFace(__func__, session);
}

extern "C" KXWRAP_API int kx_stop_human_face_param(kx_session_handle session)
{
    return stopFace(__func__, session);
}

extern "C" KXWRAP_API int kx_send_human_face_param(kx_session_handle session, const char *json, int length)
{
    return kxcommon::guarded(&logFailure, __func__, int(KX_NULL_SESSION), [&]() -> int {
        std::shared_ptr<base_instance> s = findSession(session);
        if (!s)
            return KX_NULL_SESSION;
        return s->send_human_face_param(json, length > 0 ? uint32_t(length) : 0);
    });
}
