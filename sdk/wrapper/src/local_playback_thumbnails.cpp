/*
 * Plays one local record file in a picture-taking play instance and hands the pictures to the
 * caller's function. A session is started with a JSON request, then given times through
 * input_local_playback_time; the player answers through two static callbacks that find the object
 * again through their user pointer. Pictures and status messages share one caller function: a
 * picture comes with data and a null text, a message with null data and a JSON text. m_sessionLock
 * guards the running flag and the caller's function on both sides, so a stopped session delivers
 * nothing more.
 */
#include "local_playback_thumbnails.h"
#include "NumberText.h"

#include "CJsonRequest.h"
#include "CPlaySession.h"
#include "CallTrace.h"
#include "PlayerControls.h"
#include "local_playback.h"

#include <cstring>

namespace kxwrap {
namespace {

constexpr int kKindLocalThumbnails = 5;
constexpr int kCapturePng = 1;
constexpr int kCaptureJpeg = 2;

// Player message numbers and the status text the caller gets: message 11 arrives as {"status":
// "file play end"}, and a number not listed here as "unknown error".
const NumberText kMessages[] = {{1, "net file not enough"},
                                {11, "file play end"},
                                {21, "create decoder failed"},
                                {31, "file create failed"},
                                {32, "file write failed"}};

} // namespace

local_playback_thumbnails::local_playback_thumbnails()
    : base_instance(nullptr, kKindLocalThumbnails, "local_playback_thumbnails")
{}

local_playback_thumbnails::~local_playback_thumbnails()
{
    stop();
}

// Begins with stop(), so a second start replaces the first, even when the new request is then
// refused. The request and the file entry are checked before a play instance exists, which leaves
// those early returns nothing to release.
int local_playback_thumbnails::start(const char *json, kx_thumbnail_callback callback, void *user)
{
    stop();
    CJsonRequest request;
    const bool parsed = request.parse(json);
    const std::string fileName = request.text("file name");
    const std::string password = request.text("password");
    const std::string pictureType = request.text("picture type");
    request.integer("width");
    request.integer("height");
    if (!parsed || !request.valid()) {
        traceLine("[:] call <local_playback_thumbnails start> error:kx_parse_json_error\n");
        return KX_PARSE_JSON_ERROR;
    }
    KXPlayFileListEntry entry{};
    if (!fillFileEntry(entry, fileName, password, 0, 0))
        return KX_INVALID_ARGUMENT;
    KXPlayHandle play = KXPlayCreatePlayInstance(KXPLAY_KIND_FILE_THUMBNAIL);
    if (!play) {
        traceLine("[:] call <local_playback_thumbnails start> result:fail\n");
        return KX_FAILED;
    }
    // Stored before the file is opened: when openFileList fails, the instance stays in m_play and
    // the next stop() or the destructor destroys it.
    m_play = play;
    {
        std::lock_guard<std::mutex> guard(m_sessionLock);
        m_caller.set(callback, user);
    }
    if (const int opened = openFileList(play, &entry, 1, name().c_str()); opened != KX_OK)
        return opened;
    // Any picture type other than "png", an empty one included, gives JPEG.
    KXPlaySetCapturePictureCallback(play, pictureType == "png" ? kCapturePng : kCaptureJpeg,
                                    CAPTURE_PICTURE_CALLBACK_FUN, this);
    KXPlaySetCallbackMessageEx(play, THUMBNAILS_PLAY_FUN_CALLBACK_FUN, this);
    KXPlayStartPlay(play);
    m_running = true;
    traceLine("[:] call <local_playback_thumbnails start> result:success\n");
    return KX_OK;
}

// Tests m_play as well as m_running, because a start whose open failed leaves an instance without
// ever running.
int local_playback_thumbnails::stop()
{
    {
        std::lock_guard<std::mutex> guard(m_sessionLock);
        if (!m_running && !m_play)
            return KX_OK;
        m_running = false;
        m_caller.clear();
    }
    // Outside the lock: a player callback waiting for m_sessionLock can go on, finds m_running
    // false and returns.
    destroyPlay(m_play);
    traceLine("[:] call <local_playback_thumbnails stop> result:success\n");
    return KX_OK;
}

int local_playback_thumbnails::input_local_playback_time(int64_t milliseconds)
{
    KXPlayHandle play = m_play;
    if (!m_running || !play || milliseconds < 0)
        return KX_FAILED;
    // The player takes the time multiplied by 1000, so 1500 goes in as 1500000. Negative times
    // were refused above, since the unsigned cast would turn them into huge ones.
    return KXPlaySetCurPlayedTime(play, uint64_t(milliseconds) * 1000u) == 0 ? KX_OK : KX_FAILED;
}

void local_playback_thumbnails::CAPTURE_PICTURE_CALLBACK_FUN(void *data, int length, uint64_t, void *user)
{
    auto *self = static_cast<local_playback_thumbnails *>(user);
    if (!self || !data || length <= 0)
        return;
    std::lock_guard<std::mutex> guard(self->m_sessionLock);
    // The caller's function runs with the lock held, so stop() waits until it has returned.
    // Pictures that come before start sets the flag are dropped.
    if (self->m_running)
        self->m_caller(static_cast<unsigned char *>(data), unsigned(length), nullptr);
}

void local_playback_thumbnails::THUMBNAILS_PLAY_FUN_CALLBACK_FUN(unsigned message, void *user)
{
    auto *self = static_cast<local_playback_thumbnails *>(user);
    if (!self)
        return;
    // The text is built before the lock is taken and lives until this function returns, so the
    // caller has to copy it to keep it.
    Json::Value status;
    status["status"] = textOf(kMessages, message, "unknown error");
    const std::string json = writeJson(status);
    std::lock_guard<std::mutex> guard(self->m_sessionLock);
    if (self->m_running)
        self->m_caller(nullptr, 0u, json.c_str());
}

} // namespace kxwrap
