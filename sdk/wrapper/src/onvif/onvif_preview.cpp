/*
 * Runs one live stream from the ONVIF client into a play instance. start reads the request and
 * keeps the window, then openPlayer and openStream build the two halves; close takes them down in
 * reverse order, stream first. The two static callbacks get the session back through the user
 * pointer and deliver only while m_alive is set, which they test under the session lock. A stream
 * switch goes through the same close and open steps with the stored parameters.
 */
#include "onvif/onvif_preview.h"

#include "CJsonRequest.h"
#include "preview.h"

#include <json/value.h>

namespace kxwrap {

onvif_preview::onvif_preview(const std::shared_ptr<CONVIFDevice> &owner, KXOnvifDeviceHandle client)
    : onvif_base_instance(owner, "onvif_preview"), m_client(client)
{}

onvif_preview::~onvif_preview()
{
    close(false);
}

void onvif_preview::preview_data_callback_fun(const void *frame, uint32_t size, void *user)
{
    auto *self = static_cast<onvif_preview *>(user);
    if (!self)
        return;
    // The lock is held across the player call, so close cannot get past its first step, let alone
    // destroy the instance, while a frame is being fed.
    std::lock_guard<std::mutex> lock(self->m_sessionLock);
    KXPlayHandle play = self->m_play;
    if (self->m_alive && play)
        KXPlayInputNetFrame(play, static_cast<__KX_FRAME_S__ *>(const_cast<void *>(frame)), int(size));
}

void onvif_preview::preview_status_callback_fun(uintptr_t status, void *user)
{
    auto *self = static_cast<onvif_preview *>(user);
    if (!self)
        return;
    // A status without a text is dropped below: 202 is sent as "open stream success", while 205 is
    // not in the table and sends nothing.
    const std::string text = preview::statusText(status);
    std::lock_guard<std::mutex> lock(self->m_sessionLock);
    if (!self->m_alive || !self->m_statusCallback || text.empty())
        return;
    Json::Value json(Json::objectValue);
    json["status"] = text;
    // The caller's callback runs with the session lock held. It must not call start, stop or
    // switch_stream_type on this session, because close takes the same non-recursive lock.
    self->m_statusCallback(writeJson(json).c_str(), self->m_user);
}

bool onvif_preview::openPlayer()
{
    KXPlayHandle play = KXPlayCreatePlayInstance(2);
    // Stored before the checks, so that close can destroy the instance even when this method
    // answers false.
    m_play = play;
    if (!play || !m_window)
        return false;
    KXPlaySetPlayWnd(play, m_window);
    KXPlaySetCushionRange(play, 1, 200);
    if (m_drawCallback)
        KXPlayRegisterSdkwrapperDrawCallback(play, m_drawCallback, m_user);
    KXPlayStartPlay(play);
    return true;
}

int onvif_preview::openStream()
{
    // The client gets the address of m_param and this session as user pointer, so the session has
    // to outlive the stream; the destructor closes it for that reason.
    m_param.data_callback = &onvif_preview::preview_data_callback_fun;
    m_param.status_callback = &onvif_preview::preview_status_callback_fun;
    m_param.user_param = this;
    const int index = KXOnvifStartPreview(m_client, &m_param);
    m_index = index;
    if (index <= 0)
        return KX_FAILED;
    std::lock_guard<std::mutex> lock(m_sessionLock);
    // Frames and statuses that come before this point are dropped by the callbacks, since close
    // left m_alive false.
    m_alive = true;
    m_running = true;
    return KX_OK;
}

int onvif_preview::start(const _preview_param_ &param)
{
    // The old stream ends before the request is read, so a request that fails to parse leaves the
    // session stopped.
    stop();
    CJsonRequest request;
    if (!request.parse(param.json))
        return KX_PARSE_JSON_ERROR;
    const uint32_t channel = request.unsignedValue("channel");
    const uint8_t stream = streamNumber(request.text("stream type"));
    const bool autoConnect = request.flag("auto connect");
    if (!request.valid())
        return KX_PARSE_JSON_ERROR;
    m_window = param.window;
    // Without a window none of the three caller values is kept; stop has already cleared the old
    // ones, so stream statuses then reach nobody.
    if (m_window) {
        std::lock_guard<std::mutex> lock(m_sessionLock);
        m_statusCallback = param.status_callback;
        m_user = param.user;
        m_drawCallback = param.draw_callback;
    }
    openPlayer();
    // Starts from an empty block so that nothing of an earlier stream remains; openStream adds the
    // callbacks and the user pointer.
    m_param = KXNetPreviewParam{};
    m_param.channel = channel;
    m_param.stream_type = stream;
    m_param.auto_reconnect = autoConnect ? 1 : 0;
    return openStream();
}

void onvif_preview::close(bool keepCaller)
{
    int index;
    {
        // Once m_alive is false, a callback that gets the lock later returns without touching the
        // player or the caller. The index is taken out and zeroed in the same step, so a second
        // close does not stop the stream again.
        std::lock_guard<std::mutex> lock(m_sessionLock);
        m_alive = false;
        m_running = false;
        if (!keepCaller) {
            m_statusCallback = nullptr;
            m_user = nullptr;
            m_drawCallback = nullptr;
        }
        index = m_index;
        m_index = 0;
    }
    // Returns once no frame or status of the stream can start: the play instance can go after it.
    if (index > 0)
        KXOnvifStopPreview(m_client, index);
    // The exchange takes the handle out in one step, so the controls find no player from here on
    // and a repeated close has nothing left to destroy.
    KXPlayHandle play = m_play.exchange(nullptr);
    if (play) {
        KXPlayStopPlay(play);
        KXPlayDestroyPlayInstance(play);
    }
    m_recording = false;
    m_sound = false;
}

int onvif_preview::stop()
{
    close(false);
    return KX_OK;
}

// Replaces both the stream and the play instance. A request that does not parse, or that names the
// stream type already in use, is turned down before anything is closed.
int onvif_preview::switch_stream_type(const char *json)
{
    if (m_index < 0 || !m_play)
        return KX_FAILED;
    CJsonRequest request;
    if (!request.parse(json))
        return KX_PARSE_JSON_ERROR;
    const uint8_t stream = streamNumber(request.text("stream type"));
    if (!request.valid())
        return KX_PARSE_JSON_ERROR;
    if (stream == m_param.stream_type)
        return KX_FAILED;
    // Stored before the reopening, because openStream passes m_param as it stands; channel and
    // reconnect setting carry over unchanged.
    m_param.stream_type = stream;
    // The caller's callbacks stay; sound and recording went with the old play instance.
    close(true);
    if (!openPlayer())
        return KX_FAILED;
    return openStream();
}

int onvif_preview::capture_picture(const char *json)
{
    KXPlayHandle play = m_play;
    if (m_index < 0 || !play)
        return KX_FAILED;
    CJsonRequest request;
    if (!request.parse(json))
        return KX_PARSE_JSON_ERROR;
    const std::string name = request.text("picture name");
    if (!request.valid())
        return KX_PARSE_JSON_ERROR;
    return KXPlayCapturePicture(play, name.c_str()) == 0 ? KX_OK : KX_FAILED;
}

// Asking again while the sound is on answers KX_OK without calling the player. m_sound changes
// only after the player has succeeded, so a failed call can be repeated.
int onvif_preview::open_sound()
{
    KXPlayHandle play = m_play;
    if (!m_running || m_index < 0 || !play)
        return KX_FAILED;
    if (m_sound)
        return KX_OK;
    if (KXPlayOpenSound(play) != 0)
        return KX_FAILED;
    m_sound = true;
    return KX_OK;
}

int onvif_preview::close_sound()
{
    KXPlayHandle play = m_play;
    if (!m_running || m_index < 0 || !play)
        return KX_FAILED;
    if (!m_sound)
        return KX_OK;
    if (KXPlayCloseSound(play) != 0)
        return KX_FAILED;
    m_sound = false;
    return KX_OK;
}

int onvif_preview::start_record(const char *json)
{
    KXPlayHandle play = m_play;
    if (m_recording || !play)
        return KX_FAILED;
    CJsonRequest request;
    if (!request.parse(json))
        return KX_PARSE_JSON_ERROR;
    const std::string file = request.text("file name");
    const std::string picture = request.text("picture name");
    const int32_t size = request.integer("max single file size");
    if (!request.valid())
        return KX_PARSE_JSON_ERROR;
    // info only borrows the characters of file and picture; both strings live until this function
    // returns. An empty picture name is passed as null.
    KXFILE_INFO_EX info{};
    info.Path = file.c_str();
    info.PictureName = picture.empty() ? nullptr : picture.c_str();
    info.MaxFileSizeMiB = size;
    if (KXPlayStartlocalrecordFileEx(play, &info) != 0)
        return KX_FAILED;
    m_recording = true;
    return KX_OK;
}

int onvif_preview::stop_record(record_ex_param *out)
{
    KXPlayHandle play = m_play;
    if (!m_recording || !play)
        return KX_FAILED;
    // Cleared before the player is asked, so the recording counts as ended even when the player
    // fails; the caller's times are written only on success.
    m_recording = false;
    record_ex_param times{};
    // The player writes the end time to its second output.
    if (KXPlayStoplocalrecord(play, &times, reinterpret_cast<void **>(&times.EndTime)) != 0)
        return KX_FAILED;
    if (out)
        *out = times;
    return KX_OK;
}

// Scales fractions of the picture to pixels, cutting off decimals. For a 1920 x 1080 picture, x1
// 0.25 and x2 0.75 become 480 and 1440, and y2 0.5 becomes 540. When the picture size is not known
// yet, nothing is set and the answer is still KX_OK.
int onvif_preview::adjust_render_frame_rect(const kx_rect *rect)
{
    KXPlayHandle play = m_play;
    int width = 0, height = 0;
    if (!play || !rect || KXPlayGetPlayPicSize(play, &width, &height) != 0 || width == 0 || height == 0)
        return KX_OK;
    KXPlayAdjustViewArea(play, int(rect->x1 * float(width)), int(rect->x2 * float(width)),
                         int(rect->y1 * float(height)), int(rect->y2 * float(height)));
    return KX_OK;
}

int onvif_preview::set_color(const kx_color *color)
{
    KXPlayHandle play = m_play;
    if (m_running && play)
        KXPlaySetColor(play, color);
    return KX_OK;
}

int onvif_preview::draw_rect(const kx_rect *rects, int count)
{
    KXPlayHandle play = m_play;
    if (m_running && play)
        KXPlayDrawRect(play, rects, count);
    return KX_OK;
}

} // namespace kxwrap
