// Session "talk": the device's audio played by a play instance, the microphone captured and encoded by the
// same instance and sent back, the end of the talk and both audio levels reported to the caller.
#include "CJsonRequest.h"
#include "ClientSession.h"

#include <kxplay.h>

#include <atomic>
#include <chrono>
#include <climits>
#include <cstdio>

namespace kxwrap {
namespace {

constexpr int kKindTalk = 10;
constexpr unsigned kPlayTalk = 3;
// The player measures one level per 960 captured samples.
constexpr int kSamplesPerLevel = 960;

struct TalkMode
{
    bool newProtocol, fullDuplex, analogue;
};

TalkMode modeOf(const std::string &text)
{
    if (text == "full duplex")
        return {true, true, false};
    if (text == "old mode")
        return {false, false, false};
    if (text == "analogue audio")
        return {false, false, true};
    return {true, false, false}; // "half duplex" and anything else
}

class talk : public client_session<KXNetDualtalkHandle, kx_status_callback>
{
public:
    talk(const std::shared_ptr<CKXDevice> &device, kx_status_callback callback, void *user)
        : client_session(device, kKindTalk, "talk", KXNetStopDualtalk, callback, user)
    {}
    ~talk() override { stop(); }

    bool start(const char *json)
    {
        CJsonRequest request;
        const bool parsed = request.parse(json);
        const std::string modeText = request.text("talk mode");
        const uint32_t channel = request.unsignedValue("channel");
        const int32_t rate = request.integer("sample rate");
        const bool aec = request.flag("enable aec");
        if (!parsed || !request.valid()) {
            traceLine("[%s] call <talk start> error:kx_parse_json_error\n", tag().c_str());
            return false;
        }
        m_play = KXPlayCreatePlayInstance(kPlayTalk);
        if (!m_play)
            return false;
        const TalkMode mode = modeOf(modeText);
        KXNetDualtalkParam block{};
        block.data_callback = onDeviceAudio;
        block.user_param = this;
        block.channel_talk = mode.newProtocol ? 1 : 0;
        block.full_duplex = mode.fullDuplex ? 1 : 0;
        block.analogue_audio = mode.analogue ? 1 : 0;
        block.channel = channel;
        block.status_callback = onStatus;
        m_running = true;
        {
            std::lock_guard<std::mutex> guard(m_sessionLock);
            m_handle = KXNetStartDualtalk(m_net, &block);
        }
        if (!m_handle) {
            m_running = false;
            traceLine("[%s] call <talk start> result:fail\n", tag().c_str());
            return false;
        }
        KXPlayRegisterSetDualCallback(m_play, onMicrophone, this);
        KXPlayRegisterSetAudioDbCallback(m_play, onLevel, this);
        const bool echoCancel = aec && (mode.fullDuplex || !mode.newProtocol);
        AudioTalkConfig_t audio{rate <= 0 ? 8000 : rate, 16, 1, echoCancel ? 0 : 1, 0};
        m_levelPeriod = std::chrono::microseconds(int64_t(kSamplesPerLevel) * 1000000 / audio.SampleRate);
        // A talk whose microphone does not open would look alive and send nothing.
        if (KXPlayStartDualTalk(m_play, &audio) != 0) {
            traceLine("[%s] call <talk start> error:audio device\n", tag().c_str());
            return false;
        }
        traceLine("[%s] call <talk start> result:success\n", tag().c_str());
        return true;
    }

private:
    bool holdsMore() const override { return m_play != nullptr; }

    // After the network stop, both stops wait for workers that may be waiting for the session lock.
    void afterStop() override
    {
        KXPlayHandle play = nullptr;
        std::swap(play, m_play);
        if (play) {
            KXPlayStopDualTalk(play);
            KXPlayDestroyPlayInstance(play);
        }
    }

    static void onDeviceAudio(const void *frame, uint32_t size, void *user)
    {
        auto *self = static_cast<talk *>(user);
        if (self && self->m_running && self->m_play && frame)
            KXPlayInputNetFrame(self->m_play, static_cast<__KX_FRAME_S__ *>(const_cast<void *>(frame)), int(size));
    }

    static int onMicrophone(int length, const char *data, void *user)
    {
        auto *self = static_cast<talk *>(user);
        self->whileRunning([&] {
            if (self->m_handle && data && length > 0)
                KXNetSendDualtalkData(self->m_handle, data, uint32_t(length));
        });
        return 0;
    }

    static void onStatus(int status, void *user)
    {
        auto *self = static_cast<talk *>(user);
        // A refusal as busy comes before the close: the caller can tell the operator why the talk ended.
        const bool busy = status == int(KXNetEDualtalkBusy);
        if (!self || (status != KXNetMsgDualtalkClosed && !busy))
            return;
        Json::Value v(Json::objectValue);
        v["status"] = busy ? "talk busy" : "talk close";
        const std::string text = writeJson(v);
        self->toUser([&](kx_status_callback callback, void *u) { callback(text.c_str(), u); });
    }

    static void onLevel(int recordDb, int playDb, void *user)
    {
        auto *self = static_cast<talk *>(user);
        // A capture device without a clock of its own (a null device) delivers as fast as it is read:
        // levels go out at most once per measured stretch of audio time.
        const int64_t now = std::chrono::duration_cast<std::chrono::microseconds>(
                                std::chrono::steady_clock::now().time_since_epoch())
                                .count();
        int64_t last = self->m_lastLevelUs;
        if ((last != kNoLevelYet && now - last < self->m_levelPeriod.count()) ||
            !self->m_lastLevelUs.compare_exchange_strong(last, now))
            return;
        char text[64];
        std::snprintf(text, sizeof text, "{\"record db\": %d, \"play db\": %d}", recordDb, playDb);
        self->toUser([&](kx_status_callback callback, void *u) { callback(text, u); });
    }

    KXPlayHandle m_play = nullptr;
    std::chrono::microseconds m_levelPeriod{0};
    static constexpr int64_t kNoLevelYet = INT64_MIN;
    std::atomic<int64_t> m_lastLevelUs{kNoLevelYet}; // the capture and the play side both report
};

kx_session_handle startTalk(const char *where, kx_device_handle device, const char *json, kx_status_callback status,
                            void *user)
{
    return startDeviceSession(where, device, [&](const std::shared_ptr<CKXDevice> &d) {
        auto session = std::make_shared<talk>(d, status, user);
        return session->start(json) ? session : nullptr;
    });
}

} // namespace
} // namespace kxwrap

using namespace kxwrap;

extern "C" KXWRAP_API kx_session_handle kx_start_talk_to_device(kx_device_handle device, const char *json,
                                                                kx_status_callback status, void *user)
{
    return startTalk(__func__, device, json, status, user);
}

extern "C" KXWRAP_API kx_session_handle kx_start_talk_to_channel(kx_device_handle device, const char *json,
                                                                 kx_status_callback status, void *user)
{
    return startTalk(__func__, device, json, status, user);
}

extern "C" KXWRAP_API int kx_stop_talk(kx_session_handle session)
{
    return stopDeviceSessionCall(__func__, session);
}
