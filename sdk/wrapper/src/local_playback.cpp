/*
 * Plays record files from local storage, one file or a list, through a play instance of the
 * session. A start reads the request into file entries, creates the instance, stores the
 * callbacks, opens the list, attaches the drawing and then plays, unless the session is meant for
 * synchronous play. Seeking and the play mode work on that same instance. A stop ends the reports
 * first, then leaves the play group, and destroys the instance last.
 */
#include "local_playback.h"
#include "NumberText.h"

#include "CJsonRequest.h"
#include "CalendarTime.h"
#include "CallTrace.h"
#include "PlayerControls.h"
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
    // Message 11 gives "file play end"; a number outside the table, such as 12, gives "unknown
    // error".
    return textOf(kMessages, message, "unknown error");
}

// Opens the entries as one list and turns the player's error number into a result of this API. The
// session name serves the trace only, and closing the instance after a failure is left to the
// caller.
int openFileList(KXPlayHandle play, KXPlayFileListEntry *files, size_t count, const char *session)
{
    KXPlayNewOpenPlayFileListExParam list{};
    list.Files = files;
    list.Count = int32_t(count);
    const int opened = KXPlayNewOpenPlayFileListEx(play, &list);
    if (opened == 0)
        return KX_OK;
    traceLine("[:] call <%s start> error:%s\n", session, fileOpenErrorWord(opened));
    return fileOpenResult(opened);
}

local_playback::local_playback() : CPlaySession(nullptr, kKindLocalPlayback, "local_playback") {}

local_playback::~local_playback()
{
    stop();
}

int local_playback::start(const _local_playback_param_ &param)
{
    // Comes before the request is read, so even a refused request ends the playback that was
    // running.
    stop();
    CJsonRequest request;
    const bool parsed = request.parse(param.json);
    const int32_t cached = request.integer("cached decoded frame");
    const bool sync = request.flag("sync play");
    const std::string fileName = request.text("file name");
    const std::string password = request.text("password");
    // A file name takes precedence; the list is looked at only when the name is empty.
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
            // Both times may be missing and then count as 0, but a negative number or a text is
            // refused. Items that are not objects fail here as well, since their path stays null.
            if (!path.isString() || !(begin.isNull() || begin.isUInt64()) || !(end.isNull() || end.isUInt64())) {
                traceStart("error:kx_parse_json_error");
                return KX_PARSE_JSON_ERROR;
            }
            entries.emplace_back();
            // After the first entry that does not fit, later ones are no longer filled but their
            // types are still checked. A wrong type further on therefore wins over
            // KX_INVALID_ARGUMENT.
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
    // Stored before the files are opened, so the callbacks are in place for whatever the player
    // reports from then on.
    keepCallbacks(param.status_callback, param.zoom_callback, param.user);
    KXPlaySetPlayWnd(play, param.window);
    if (const int opened = openFileList(play, entries.data(), entries.size(), name().c_str());
        opened != KX_OK)
        return opened;
    attachPlayer(play, param.draw_callback, param.zoom_callback != nullptr, param.user);
    m_sync = sync;
    // A session for synchronous play is only prepared here, with its files open, and is not set
    // going by this call.
    if (!sync)
        KXPlayStartPlay(play);
    m_running = true;
    traceStart("result:success");
    return KX_OK;
}

int local_playback::stop()
{
    // False means there is nothing to end, which makes a repeated stop harmless.
    if (!endReports())
        return KX_OK;
    // Off the group's time line before the instance goes.
    detachFromGroup();
    destroyPlay(m_play);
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
    // A time the file cannot hold would send the player past its end, which ends the playback.
    CivilTime at;
    // Two tests, because a text can have the right form and still name no real day, such as 30
    // February.
    if (!parseTimeText(time, at) || !isCalendarTime(at))
        return KX_PARSE_JSON_ERROR;
    // Widened before multiplying, since microseconds soon exceed 32 bits: 5000 seconds already
    // make 5000000000.
    const uint64_t microseconds = uint64_t(secondsFromCivil(at)) * 1000000u;
    return KXPlaySetCurPlayedTimeEX(play, microseconds) == 0 ? KX_OK : KX_FAILED;
}

int local_playback::set_play_mode(const char *json)
{
    return setForwardPlayMode(m_play, json);
}

int local_playback::seek_by_key_frame_index(int index)
{
    KXPlayHandle play = m_play;
    if (!play)
        return KX_FAILED;
    // An index outside the file's key frames would end the playback.
    if (index < 0 || index >= KXPlayGetKeyFrameCount(play))
        return KX_PARSE_JSON_ERROR;
    return KXPlaySeekByKeyFrameIndex(play, index) == 0 ? KX_OK : KX_FAILED;
}

void local_playback::onPlayerMessage(unsigned message)
{
    sendStatus(playerMessageText(message));
}

} // namespace kxwrap
