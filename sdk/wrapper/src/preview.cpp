/*
 * Feeds one live network stream into a play instance and turns stream status numbers and player
 * messages into texts for the caller. start checks the request, prepares and starts the player,
 * then opens the stream, whose static callbacks find the session through the user pointer and act
 * only while m_running is set. stop goes the other way: reports, stream, player. m_netLock covers
 * the stream handle, and a stream switch holds it from closing the old stream to opening the new
 * one.
 */
#include "preview.h"
#include "NumberText.h"

#include "CJsonRequest.h"
#include "CKXDevice.h"
#include "CallTrace.h"

namespace kxwrap {
namespace {

constexpr int kKindPreview = 6;
constexpr uint32_t kMaxChannel = 255;

// "preivew" and "arrieved" are the texts receivers match; they stay as they are.
const NumberText kStreamStatuses[] = {
    {201, "start open stream"}, {202, "open stream success"},    {203, "open stream failed"},
    {204, "preivew closed"},    {208, "max preivew number"},     {209, "network frame arrieved"},
    {306, "device playback"},   {308, "not enough bandwidth"},   {309, "no authority"},
    {323, "preview active failed"},
};
const NumberText kPlayerMessages[] = {
    {35, "normal frame"}, {34, "fisheye frame"}, {21, "create decoder failed"}};

} // namespace

uint8_t streamNumber(const std::string &text)
{
    if (text == "sub stream")
        return 1;
    if (text == "mobile stream")
        return 2;
    return 0;
}

// number is written even when the answer is false, so callers must test the answer before using
// it.
bool readStreamSwitch(const char *json, uint8_t &number)
{
    CJsonRequest request;
    const bool parsed = request.parse(json);
    number = streamNumber(request.text("stream type"));
    return parsed && request.valid();
}

const char *preview::statusText(uintptr_t status)
{
    return textOf(kStreamStatuses, status, "");
}

// Unlike a stream status, a number outside the table still gets a text here.
const char *preview::playerMessageText(unsigned message)
{
    return textOf(kPlayerMessages, message, "unknown error");
}

preview::preview(const std::shared_ptr<CKXDevice> &device)
    : CPlaySession(device, kKindPreview, "preview"), m_connection(device->conn().handle())
{}

preview::~preview()
{
    // Called here because the base destructor would run too late: this class's stream handle and
    // lock would already be gone.
    stop();
}

int preview::start(const _preview_param_ &param)
{
    stop();
    CJsonRequest request;
    const bool parsed = request.parse(param.json);
    const uint32_t channel = request.unsignedValue("channel");
    const std::string streamType = request.text("stream type");
    const bool autoConnect = request.flag("auto connect");
    const int32_t cached = request.integer("cached decoded frame");
    if (!parsed || !request.valid()) {
        traceLine("[%s] call <preview start> error:kx_parse_json_error\n", tag().c_str());
        return KX_PARSE_JSON_ERROR;
    }
    // 255 is accepted and 256 refused, before there is a player to release.
    if (channel > kMaxChannel)
        return KX_INVALID_ARGUMENT;
    m_channel = channel;
    m_frames.setDepth(cached);

    KXPlayHandle play = KXPlayCreatePlayInstance(KXPLAY_KIND_NET_STREAM);
    if (!play)
        return KX_FAILED;
    m_play = play;
    keepCallbacks(param.status_callback, param.zoom_callback, param.user);
    // A picture callback takes the place of the window: the player then gets none, even if the
    // caller passed one.
    KXPlaySetPlayWnd(play, param.picture_callback ? nullptr : param.window);
    KXPlaySetCushionRange(play, 1, 200);
    attachPlayer(play, param.draw_callback, param.zoom_callback != nullptr, param.user);
    // A picture buffer counts only together with a non-zero length; callback and buffer may also
    // be registered together.
    if (param.picture_callback || (param.picture && param.picture_length)) {
        PictureCallbackParam pictures{};
        pictures.Callback = param.picture_callback;
        pictures.User = param.user;
        if (param.picture && param.picture_length) {
            pictures.Bitmap = param.picture;
            pictures.BitmapSize = int32_t(param.picture_length);
        }
        KXPlayRegisterPictureCallback(play, &pictures);
    }
    // The player runs before the stream is opened, so it is ready for the first frame.
    KXPlayStartPlay(play);

    // Kept as a member because switch_stream_type opens the next stream from the same block,
    // changing only the type.
    m_streamParam = KXNetPreviewParam{};
    m_streamParam.channel = channel;
    m_streamParam.stream_type = streamNumber(streamType);
    m_streamParam.auto_reconnect = autoConnect ? 1 : 0;
    m_streamParam.data_callback = KXNetPreviewDataCallbackFun;
    m_streamParam.user_param = this;
    m_streamParam.status_callback = KXNetPreviewStatusCallbackFun;
    {
        std::lock_guard<std::mutex> guard(m_netLock);
        // A device without a connection ends as a failed start, not as an error of its own.
        m_stream = m_connection ? KXNetStartPreview(m_connection, &m_streamParam) : nullptr;
        m_running = m_stream != nullptr;
    }
    traceLine("[%s ch:%d] call <preview start> result:%s\n", tag().c_str(), int(m_channel),
              m_running ? "success" : "fail");
    return m_running ? KX_OK : KX_FAILED;
}

int preview::stop()
{
    if (!endReports())
        return KX_OK;
    {
        // The stream goes before the player, since its data callback feeds m_play.
        std::lock_guard<std::mutex> guard(m_netLock);
        if (m_stream)
            KXNetStopPreview(m_connection, &m_stream);
        m_stream = nullptr;
    }
    destroyPlay(m_play);
    m_frames.clear();
    traceLine("[%s ch:%d] call <preview stop> result:success\n", tag().c_str(), int(m_channel));
    return KX_OK;
}

int preview::switch_stream_type(const char *json)
{
    uint8_t number = 0;
    if (!readStreamSwitch(json, number))
        return KX_PARSE_JSON_ERROR;
    // Held over the whole replacement, so stop cannot run between the old stream's end and the new
    // one's start and miss the new handle.
    std::lock_guard<std::mutex> guard(m_netLock);
    KXPlayHandle play = m_play;
    if (!m_stream || !play)
        return KX_FAILED;
    if (number == m_streamParam.stream_type)
        return KX_OK;
    m_streamParam.stream_type = number;
    KXNetStopPreview(m_connection, &m_stream);
    // Drops what is still buffered from the old stream; the play instance itself stays, with its
    // window and callbacks.
    KXPlayClearFrameBuffer(play);
    m_stream = KXNetStartPreview(m_connection, &m_streamParam);
    // After a failed reopening m_stream is null, so further switches answer KX_FAILED until a new
    // start.
    return m_stream ? KX_OK : KX_FAILED;
}

void preview::KXNetPreviewDataCallbackFun(const void *data, uint32_t length, void *user)
{
    auto *self = static_cast<preview *>(user);
    if (!self || !self->m_running)
        return;
    if (KXPlayHandle play = self->m_play)
        KXPlayInputNetFrame(play, static_cast<__KX_FRAME_S__ *>(const_cast<void *>(data)), int(length));
}

void preview::KXNetPreviewStatusCallbackFun(uintptr_t status, void *user)
{
    auto *self = static_cast<preview *>(user);
    if (self && self->m_running)
        self->sendStatus(statusText(status));
}

void preview::onPlayerMessage(unsigned message)
{
    sendStatus(playerMessageText(message));
}

} // namespace kxwrap
