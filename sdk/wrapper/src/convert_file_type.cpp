/*
 * Converts one local record file into another through a play instance and hands the progress to
 * the caller as JSON text. The start call ends an earlier conversion, reads both paths, stores the
 * callback and only then starts the player. Progress returns through the static callback, which
 * finds its session in the user pointer. The session mutex joins the running flag and the stored
 * callback, so no progress reaches the caller once a stop has cleared them.
 */
#include "convert_file_type.h"

#include "CJsonRequest.h"
#include "CallTrace.h"

namespace kxwrap {
namespace {

constexpr int kKindConvert = 0;

} // namespace

convert_file_type::convert_file_type() : base_instance(nullptr, kKindConvert, "convert_file_type") {}

convert_file_type::~convert_file_type()
{
    stop();
}

int convert_file_type::start(const char *json, kx_json_callback callback, void *user)
{
    stop();
    CJsonRequest request;
    const bool parsed = request.parse(json);
    const std::string source = request.text("source file");
    const std::string target = request.text("target file");
    if (!parsed || !request.valid()) {
        traceLine("[:] call <convert_file_type start> error:kx_parse_json_error\n");
        return KX_PARSE_JSON_ERROR;
    }
    {
        std::lock_guard<std::mutex> guard(m_sessionLock);
        m_caller.set(callback, user);
    }
    KXPlayHandle play = KXPlayCreatePlayInstance(KXPLAY_KIND_LOCAL_FILE);
    m_play = play;
    // Raised first: the first progress may come before the start call returns.
    m_running = true;
    const bool started =
        play && KXPlayConvertFileStart(play, source.c_str(), target.c_str(), this, CONVERT_STATUS_CALLBACK_FUN) == 0;
    traceLine("[:] call <convert_file_type start> result:%s\n", started ? "success" : "fail");
    if (!started) {
        // Nothing runs on it: the play instance goes with the failed start.
        stop();
        return KX_FAILED;
    }
    return KX_OK;
}

int convert_file_type::stop()
{
    {
        std::lock_guard<std::mutex> guard(m_sessionLock);
        if (!m_running && !m_play)
            return KX_OK;
        m_running = false;
        m_caller.clear();
    }
    // The exchange gives the instance to one caller only, so two stops at once cannot destroy it
    // twice. It runs outside the mutex, because a progress report may be waiting for that mutex
    // while the player stops.
    if (KXPlayHandle play = m_play.exchange(nullptr)) {
        KXPlayConvertFileStop(play);
        KXPlayDestroyPlayInstance(play);
    }
    traceLine("[:] call <convert_file_type stop> result:success\n");
    return KX_OK;
}

int convert_file_type::CONVERT_STATUS_CALLBACK_FUN(int progress, void *user)
{
    auto *self = static_cast<convert_file_type *>(user);
    if (!self)
        return 0;
    Json::Value json;
    json["progress"] = progress;
    const std::string text = writeJson(json);
    // The caller's function runs with this mutex held, so it must not start or stop the same
    // session.
    std::lock_guard<std::mutex> guard(self->m_sessionLock);
    if (self->m_running)
        self->m_caller(text.c_str());
    return 0;
}

} // namespace kxwrap
