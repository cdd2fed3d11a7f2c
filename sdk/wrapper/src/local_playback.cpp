#include "local_playback.h"
#include "NumberText.h"

#include "CJsonRequest.h"
#include "CalendarTime.h"
#include "CallTrace.h"
#include "PlayerControls.h"
#include "preview.h"
#include "remote_playback.h"

#include <cstring>
#include <vector>

namespace kxwrap {
namespace {

constexpr int kKindLocalPlayback = 4;

const NumberText kMessages[] = {{1, "net file not enough"}, {11, "file play end"},   {21, "create decoder failed"},
                                {31, "file create failed"}, {32, "file write failed"}, {34, "fisheye frame"},
                                {35, "normal frame"}};
void traceStart(const char *what)
{
    traceLine("[:] call <local_playback start> %s\n", what);
}

} // namespace

const char *local_playback::playerMessageText(unsigned message)
{
    return textOf(kMessages, message, "unknown error");
}

local_playback::local_playback() : base_instance(nullptr, kKindLocalPlayback, "local_playback") {}

local_playback::~local_playback()
{
    stop();
}

int local_playback::start(const _local_playback_param_ &param)
{
    stop();
    CJsonRequest request;
    const bool parsed = request.parse(param.json);
    const int32_t cached = request.integer("cached decoded frame");
    const bool sync = request.flag("sync play");
    const std::string fileName = request.text("file name");
    const std::string password = request.text("password");
    const Json::Value *list = fileName.empty() ? request.array("file list") : nullptr;
    std::vector<KXPlayFileListEntry> entries;
    bool fits = true;
    if (parsed && !fileName.empty()) {
        entries.resize(1);
        fits = fillFileEntry(entries[0], fileName, password, 0, 0);
    } else if (parsed && list) {
        for (const Json::Value &item : *list) {
            const Json::Value path = item.isObject() ? item["path"] : Json::Value();
            const Json::Value begin = item.isObject() ? item["begin time"] : Json::Value();
            const Json::Value end = item.isObject() ? item["end time"] : Json::Value();
            if (!path.isString() || !(begin.isNull() || begin.isUInt64()) || !(end.isNull() || end.isUInt64())) {
                traceStart("error:kx_parse_json_error");
                return KX_PARSE_JSON_ERROR;
            }
            entries.emplace_back();
            fits = fits && fillFileEntry(entries.back(), path.asString(), password,
                                     begin.isNull() ? 0 : begin.asUInt64(), end.isNull() ? 0 : end.asUInt64());
        }
    }
    if (!parsed || !request.valid()) {
        traceStart("error:kx_parse_json_error");
        return KX_PARSE_JSON_ERROR;
    }
    if (entries.empty()) {
        traceStart("result:\"file list\" is empty");
        return KX_INVALID_ARGUMENT;
    }
    if (!fits)
        return KX_INVALID_ARGUMENT;
    m_frames.setDepth(cached);

    KXPlayHandle play = KXPlayCreatePlayInstance(KXPLAY_KIND_LOCAL_FILE);
    if (!play) {
        traceStart("result:fail");
        return KX_FAILED;
    }
    m_play = play;
    {
        std::lock_guard<std::mutex> guard(m_sessionLock);
        m_statusCallback = param.status_callback;
        m_user = param.user;
    }
    KXPlaySetPlayWnd(play, param.window);
    KXPlayNewOpenPlayFileListExParam files{};
    files.Files = entries.data();
    files.Count = int32_t(entries.size());
    const int opened = KXPlayNewOpenPlayFileListEx(play, &files);
    if (opened != 0) {
        traceLine("[:] call <local_playback start> error:%s\n", fileOpenErrorWord(opened));
        return fileOpenResult(opened);
    }
    KXPlaySetCallbackMessageEx(play, PLAY_FUN_CALLBACK_FUN, this);
    if (param.draw_callback)
        KXPlayRegisterSdkwrapperDrawCallback(play, param.draw_callback, param.user);
    if (param.zoom_callback) {
        {
            std::lock_guard<std::mutex> guard(m_sessionLock);
            m_zoomCallback = param.zoom_callback;
        }
        KXPlayZoomCallbackParam zoom{};
        zoom.Callback = KXPLAY_ZOOM_CALLBACK_fun;
        zoom.User = this;
        KXPlaySetZoomCallback(play, &zoom);
    }
    m_sync = sync;
    if (!sync)
        KXPlayStartPlay(play);
    m_running = true;
    traceStart("result:success");
    return KX_OK;
}

int local_playback::stop()
{
    {
        std::lock_guard<std::mutex> guard(m_sessionLock);
        if (!m_running && !m_play)
            return KX_OK;
        m_running = false;
        m_statusCallback = nullptr;
        m_zoomCallback = nullptr;
        m_user = nullptr;
    }
    if (KXPlayHandle play = m_play.exchange(nullptr)) {
        KXPlayStopPlay(play);
        KXPlayDestroyPlayInstance(play);
    }
    m_sync = false;
    m_frames.clear();
    traceLine("[:] call <local_playback stop> result:success\n");
    return KX_OK;
}

int local_playback::seek_by_time(const char *time)
{
    KXPlayHandle play = m_play;
    if (!play || !time)
        return KX_FAILED;
    const CivilTime at = parseCivil(time);
    const uint64_t microseconds = uint64_t(secondsFromCivil(at)) * 1000000u;
    return KXPlaySetCurPlayedTimeEX(play, microseconds) == 0 ? KX_OK : KX_FAILED;
}

int local_playback::set_play_mode(const char *json)
{
    CJsonRequest request;
    const bool parsed = request.parse(json);
    const std::string operation = request.text("operation type");
    if (!parsed || !request.valid())
        return KX_PARSE_JSON_ERROR;
    KXPlayHandle play = m_play;
    const int mode = playModeNumber(operation);
    if (!play || mode == 0 || isReverseMode(mode))
        return KX_FAILED;
    KXPlaySetPlayMode(play, mode, 0);
    return KX_OK;
}

int local_playback::seek_by_key_frame_index(int index)
{
    KXPlayHandle play = m_play;
    return play && KXPlaySeekByKeyFrameIndex(play, index) == 0 ? KX_OK : KX_FAILED;
}

void local_playback::PLAY_FUN_CALLBACK_FUN(unsigned message, void *user)
{
    auto *self = static_cast<local_playback *>(user);
    if (!self)
        return;
    std::lock_guard<std::mutex> guard(self->m_sessionLock);
    if (!self->m_running || !self->m_statusCallback)
        return;
    Json::Value status;
    status["status"] = playerMessageText(message);
    self->m_statusCallback(writeJson(status).c_str(), self->m_user);
}

void local_playback::KXPLAY_ZOOM_CALLBACK_fun(const KXPlayZoomCallbackInfo *info, void *user)
{
    auto *self = static_cast<local_playback *>(user);
    if (!self || !info)
        return;
    std::lock_guard<std::mutex> guard(self->m_sessionLock);
    if (self->m_running && self->m_zoomCallback)
        self->m_zoomCallback(zoomJson(*info).c_str(), self->m_user);
}

} // namespace kxwrap
