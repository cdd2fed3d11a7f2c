// The player controls of a running session: thin calls on its play instance, and two on a record file.
#include "PlayerControls.h"

#include "CalendarTime.h"
#include "SessionCall.h"

#include <kxwrapper.h>

#include <cstring>

namespace kxwrap {
namespace {

// One word of the JSON vocabulary and the number handed to the player for it. The tables are
// searched by name, so rows may be reordered, but a name must stay unique within its table because
// the first hit wins.
struct NamedCode
{
    const char *name;
    int code;
};
const NamedCode kMouseFlags[] = {{"mouse move", 0},           {"mouse wheel", 1},
                                 {"mouse lbutton down", 2},   {"mouse lbutton up", 3},
                                 {"mouse lbutton dbclick", 4}, {"mouse rbutton dbclick", 5}};
const NamedCode kPtzOperations[] = {{"left", 0},       {"right", 1},      {"up", 2},          {"down", 3},
                                    {"up left", 4},    {"up right", 5},   {"down left", 6},   {"down right", 7},
                                    {"zoom in", 8},    {"zoom out", 9},   {"auto scan", 10}};
const NamedCode kProportions[] = {{"full window", 0}, {"picture proportion", 1}, {"4:3 proportion", 2},
                                  {"16:9 proportion", 3}};
// The player's codes of a failed open (-2 to -6) and the API's.
const int kOpenAnswers[] = {KX_FILE_NOT_FOUND, KX_FILE_ACCESS_ERROR, KX_NEED_PASSWORD, KX_OTHER_MAKER_MP4,
                            KX_UNKNOWN_MP4};

// Compares the whole name, case included. On a miss code keeps the caller's value, which
// proportionNumber relies on for its default.
template <size_t N> bool codeOf(const NamedCode (&table)[N], const std::string &name, int &code)
{
    for (const NamedCode &entry : table)
        if (name == entry.name) {
            code = entry.code;
            return true;
        }
    return false;
}

constexpr int kFishKindPtz = 0;
constexpr int kFishKindMouse = 1;
// These two must stay equal to the "zoom in" and "zoom out" rows of kPtzOperations, because
// fisheyePtzRequest compares the code it looked up there with them to pick the zoom direction.
constexpr int kPtzZoomIn = 8;
constexpr int kPtzZoomOut = 9;
// Smallest buffer kx_get_current_time accepts, the terminating zero included.
constexpr int kTimeTextBytes = 20;

// A local-file play instance with the file open; released by the destructor.
class OpenFile
{
public:
    // The file is opened only when the instance exists, so callers ask created() first and
    // result() second: the one tells a missing instance, the other carries the player's code for
    // the open.
    explicit OpenFile(const char *path) : m_play(KXPlayCreatePlayInstance(KXPLAY_KIND_LOCAL_FILE))
    {
        if (m_play)
            m_result = KXPlayOpenPlayFile(m_play, path);
    }
    ~OpenFile()
    {
        // Only a file whose open answered 0 is closed, and that happens before the instance
        // holding it is destroyed.
        if (m_play && m_result == 0)
            KXPlayClosePlayFile(m_play);
        KXPlayDestroyPlayInstance(m_play);
    }
    // A copy would hold the same handle, and both destructors would then close and destroy it.
    OpenFile(const OpenFile &) = delete;
    OpenFile &operator=(const OpenFile &) = delete;
    bool created() const { return m_play != nullptr; }
    int result() const { return m_result; }
    KXPlayHandle play() const { return m_play; }

private:
    KXPlayHandle m_play;
    // Stays -1 when no instance was created, so an open that never ran cannot be taken for a
    // successful one.
    int m_result = -1;
};

// Copies the text whole or not at all. size counts the terminating zero: a text of 10 characters
// needs size 11, and size 10 is refused. A null buffer and an empty text get the same answer, and
// in each refusal the buffer is left untouched.
int copyText(const std::string &text, char *buffer, int size)
{
    // Comparing as signed 64-bit numbers keeps a negative size negative, so it is refused instead
    // of turning into a huge unsigned one.
    if (!buffer || text.empty() || int64_t(text.size()) >= int64_t(size))
        return KX_BUFFER_TOO_SMALL;
    std::memcpy(buffer, text.c_str(), text.size() + 1);
    return KX_OK;
}

// Reads the request shared by starting and switching a recording. The outputs are assigned even
// when the answer is an error, so callers must look at the result before using them.
int recordingRequest(const char *json, std::string &file, std::string &picture, int32_t &maxSize)
{
    CJsonRequest request;
    const bool parsed = request.parse(json);
    file = request.text("file name");
    picture = request.text("picture name");
    maxSize = request.integer("max single file size");
    // Asked after the three reads, so that valid() can speak for them as well as for the parsing.
    return parsed && request.valid() ? KX_OK : KX_PARSE_JSON_ERROR;
}

} // namespace

bool fisheyeMouseRequest(CJsonRequest &request, _FISH_CONTROL_REQ_S_ &out)
{
    int code = 0;
    // The lookup comes before the first write to out, which is what keeps out unchanged for an
    // unknown word.
    if (!codeOf(kMouseFlags, request.text("mouse flag"), code))
        return false;
    const float x = request.number("mouse x");
    const float y = request.number("mouse y");
    const float delta = request.number("mouse delta");
    out = _FISH_CONTROL_REQ_S_{};
    out.Kind = kFishKindMouse;
    out.SubKind = code;
    out.X = x;
    out.Y = y;
    // The delta travels as the raw bytes of the float at the start of Data, so a fraction or a
    // sign is kept; the rest of Data stays zero from the reset above.
    std::memcpy(out.Data, &delta, sizeof delta);
    return true;
}

// Turns one step into a control record. For example "zoom in" with speed 5 and flag "start" gives
// SubKind 8, X 0.5, Y 1 and Data[0] 1; "left" with the same speed gives SubKind 0 and Y 0.
bool fisheyePtzRequest(CJsonRequest &request, _FISH_CONTROL_REQ_S_ &out)
{
    const int32_t speed = request.integer("speed");
    const std::string flag = request.text("flag");
    int code = 0;
    if (!codeOf(kPtzOperations, request.text("operation"), code))
        return false;
    out = _FISH_CONTROL_REQ_S_{};
    out.Kind = kFishKindPtz;
    out.SubKind = code;
    // The request counts speed in tenths: 10 becomes 1.0.
    out.X = float(speed) / 10.0f;
    // Only the two zoom operations use Y, as the sign of the zoom; the directions and the auto
    // scan leave it 0.
    out.Y = code == kPtzZoomIn ? 1.0f : code == kPtzZoomOut ? -1.0f : 0.0f;
    // Anything but the exact word "start" is sent as 0, so a misspelt flag does not start a
    // movement.
    out.Data[0] = flag == "start" ? 1 : 0;
    return true;
}

int proportionNumber(const std::string &text)
{
    int number = 0;
    // The explicit 0 and the preset number agree, so an unknown text and "full window" give the
    // same fit; "4:3 proportion" gives 2.
    return codeOf(kProportions, text, number) ? number : 0;
}

std::string fileTimeJson(uint64_t begin, uint64_t end)
{
    Json::Value value;
    value["begin time"] = microsecondsText(begin);
    value["end time"] = microsecondsText(end);
    // Adding 500 before the division rounds to the nearest millisecond: 1499 microseconds become
    // 1, and 1500 become 2.
    value["begin time millisecond"] = Json::UInt64((begin + 500) / 1000);
    value["end time millisecond"] = Json::UInt64((end + 500) / 1000);
    return writeJson(value);
}

bool fillFileEntry(KXPlayFileListEntry &entry, const std::string &path, const std::string &password,
                   uint64_t begin, uint64_t end)
{
    // A text exactly as long as its field is refused too, because one byte must remain for the
    // terminating zero. Both lengths are checked before entry is touched, so a refusal leaves it
    // as it was.
    if (path.size() >= sizeof entry.Path || password.size() >= sizeof entry.Password)
        return false;
    // The reset also supplies the terminators: the copies below bring only the characters, not a
    // closing zero.
    entry = KXPlayFileListEntry{};
    std::memcpy(entry.Path, path.data(), path.size());
    std::memcpy(entry.Password, password.data(), password.size());
    entry.BeginTime = begin;
    entry.EndTime = end;
    return true;
}

const char *fileOpenErrorWord(int playerCode)
{
    // Same order as kOpenAnswers: index 0 belongs to player code -2 and index 4 to -6. A new code
    // has to be added to both lists and to the range checks of both functions.
    static const char *const kWords[] = {"kx_file_not_found", "kx_file_access_error", "kx_need_input_password",
                                         "kx_hk_mp4_file", "kx_unknown_mp4_file"};
    return playerCode <= -2 && playerCode >= -6 ? kWords[-playerCode - 2] : "kx_unknown_error";
}

int fileOpenResult(int playerCode)
{
    // Player code -4 gives index 2, KX_NEED_PASSWORD. Codes outside -6 to -2, such as the -1 an
    // OpenFile starts with, become the general failure; so would 0, hence this is meant for a
    // failed open only.
    return playerCode <= -2 && playerCode >= -6 ? kOpenAnswers[-playerCode - 2] : int(KX_FILE_OPEN_FAILED);
}

} // namespace kxwrap

using namespace kxwrap;

namespace {

// Calls on the play instance that answer -5, -1 without one or on the player's failure, else 0.
template <typename F> int playCall(const char *where, kx_session_handle session, F &&body)
{
    return onPlay(where, session, int(KX_NULL_SESSION), int(KX_FAILED),
                  [&](KXPlayHandle play) { return body(play) == 0 ? int(KX_OK) : int(KX_FAILED); });
}

// Overlay calls: the player's answer is not the caller's business, and no play instance draws nothing.
template <typename F> int overlayCall(const char *where, kx_session_handle session, F &&body)
{
    return onPlay(where, session, int(KX_NULL_SESSION), int(KX_OK), [&](KXPlayHandle play) {
        body(play);
        return int(KX_OK);
    });
}

} // namespace

extern "C" KXWRAP_API int kx_open_sound(kx_session_handle session)
{
    return playCall(__func__, session, [](KXPlayHandle play) { return KXPlayOpenSound(play); });
}

extern "C" KXWRAP_API int kx_close_sound(kx_session_handle session)
{
    return playCall(__func__, session, [](KXPlayHandle play) { return KXPlayCloseSound(play); });
}

extern "C" KXWRAP_API int kx_set_volume(kx_session_handle session, int volume)
{
    return playCall(__func__, session, [&](KXPlayHandle play) { return KXPlaySetPlayVolume_s(play, volume); });
}

extern "C" KXWRAP_API int kx_get_volume(kx_session_handle session)
{
    // Goes through onPlay directly because the player's number is the answer itself; playCall
    // would turn each volume other than 0 into KX_FAILED.
    return onPlay(__func__, session, int(KX_NULL_SESSION), int(KX_FAILED),
                  [](KXPlayHandle play) { return KXPlayGetPlayVolume_s(play); });
}

extern "C" KXWRAP_API int kx_set_mute_on(kx_session_handle session)
{
    return playCall(__func__, session, [](KXPlayHandle play) { return KXPlaySetMute_s(play, true); });
}

extern "C" KXWRAP_API int kx_set_mute_off(kx_session_handle session)
{
    return playCall(__func__, session, [](KXPlayHandle play) { return KXPlaySetMute_s(play, false); });
}

extern "C" KXWRAP_API int kx_start_record(kx_session_handle session, const char *json)
{
    return onPlay(__func__, session, int(KX_NULL_SESSION), int(KX_FAILED), [&](KXPlayHandle play) -> int {
        std::string file, picture;
        int32_t maxSize = 0;
        // A bad request is answered before the player is called, so it does not disturb the
        // session's playback or recording.
        if (const int parsed = recordingRequest(json, file, picture, maxSize); parsed != KX_OK)
            return parsed;
        KXFILE_INFO_EX info{};
        // The record holds bare pointers into file and picture, so both strings have to stay alive
        // and unchanged until the player call below returns.
        info.Path = file.c_str();
        info.PictureName = picture.c_str();
        info.MaxFileSizeMiB = maxSize;
        return KXPlayStartlocalrecordFileEx(play, &info) == 0 ? KX_OK : KX_FAILED;
    });
}

extern "C" KXWRAP_API int kx_stop_record_ex(kx_session_handle session, record_ex_param *times)
{
    return playCall(__func__, session, [&](KXPlayHandle play) {
        // Stands in when the caller passes no block, so the player has somewhere to write its
        // times in either case.
        record_ex_param scratch{};
        record_ex_param *out = times ? times : &scratch;
        // The player writes the end time to its second output: it goes to the block's end field.
        return KXPlayStoplocalrecord(play, out, reinterpret_cast<void **>(&out->EndTime));
    });
}

extern "C" KXWRAP_API int kx_stop_record(kx_session_handle session)
{
    return kx_stop_record_ex(session, nullptr);
}

// Takes the same request as kx_start_record and checks it in the same way, but only the file name
// goes on to the player.
extern "C" KXWRAP_API int kx_manual_switch_record(kx_session_handle session, const char *json)
{
    return onPlay(__func__, session, int(KX_NULL_SESSION), int(KX_FAILED), [&](KXPlayHandle play) -> int {
        std::string file, picture;
        int32_t maxSize = 0;
        if (const int parsed = recordingRequest(json, file, picture, maxSize); parsed != KX_OK)
            return parsed;
        return KXPlaySwitchRecordFile(play, file.c_str(), 0) == 0 ? KX_OK : KX_FAILED;
    });
}

extern "C" KXWRAP_API int kx_capture_picture(kx_session_handle session, const char *json)
{
    return onPlay(__func__, session, int(KX_NULL_SESSION), int(KX_FAILED), [&](KXPlayHandle play) -> int {
        CJsonRequest request;
        const bool parsed = request.parse(json);
        const std::string picture = request.text("picture name");
        if (!parsed || !request.valid())
            return KX_PARSE_JSON_ERROR;
        return KXPlayCapturePicture(play, picture.c_str()) == 0 ? KX_OK : KX_FAILED;
    });
}

extern "C" KXWRAP_API int kx_capture_picture_to_buf(kx_session_handle session,
                                                    const capture_picture_buf_param *param)
{
    return playCall(__func__, session, [&](KXPlayHandle play) {
        // A null param skips the player; the -1 then reaches the caller as KX_FAILED through
        // playCall.
        return param ? KXPlayCapturePictureToBuf(play, param->callback, param->user, param->value) : -1;
    });
}

// Needs no session: it opens the file in an instance of its own, which is released when the call
// returns. A missing instance, a failed open and a buffer that is too small each have their own
// answer, checked in that order.
extern "C" KXWRAP_API int kx_get_file_time(const char *file_name, char *buffer, int buffer_size)
{
    return guardedCall(__func__, int(KX_FAILED), [&]() -> int {
        OpenFile file(file_name);
        if (!file.created())
            return KX_FAILED;
        if (file.result() != 0)
            return fileOpenResult(file.result());
        uint64_t begin = 0, end = 0;
        KXPlayGetPlayFileTimeRange(file.play(), &begin, &end);
        return copyText(fileTimeJson(begin, end), buffer, buffer_size);
    });
}

// Answers 0 for a file that cannot be opened as well as for one without key frames, so callers
// cannot tell the two apart here.
extern "C" KXWRAP_API int kx_get_file_key_frame_count(const char *file_name)
{
    return guardedCall(__func__, 0, [&]() -> int {
        OpenFile file(file_name);
        return file.created() && file.result() == 0 ? KXPlayGetKeyFrameCount(file.play()) : 0;
    });
}

extern "C" KXWRAP_API int kx_get_current_time(kx_session_handle session, char *buffer, int buffer_size)
{
    return onPlay(__func__, session, int(KX_NULL_SESSION), int(KX_FAILED), [&](KXPlayHandle play) -> int {
        // Checked before the player is asked, so a buffer that is too small is reported even when
        // there is no time yet.
        if (!buffer || buffer_size < kTimeTextBytes)
            return KX_BUFFER_TOO_SMALL;
        const uint64_t now = KXPlayGetCurPlayedTime(play);
        // Time 0 is taken as no played time, not as a moment to be shown.
        if (now == 0)
            return KX_FAILED;
        // Clearing the whole buffer provides the terminator, as the copy below brings none and
        // stops one byte short of the end: with 20 bytes, at most 19 characters are written.
        std::memset(buffer, 0, size_t(buffer_size));
        const std::string text = microsecondsText(now);
        std::memcpy(buffer, text.c_str(), std::min(text.size(), size_t(buffer_size) - 1));
        return KX_OK;
    });
}

extern "C" KXWRAP_API uint64_t kx_get_current_time_millisecond(kx_session_handle session)
{
    return onPlay(__func__, session, uint64_t(0), uint64_t(0), [](KXPlayHandle play) -> uint64_t {
        const uint64_t now = KXPlayGetCurPlayedTime(play);
        // Rounded to the nearest millisecond as in fileTimeJson. The answer 0 covers a missing
        // session, a missing play instance and a player without a time.
        return now ? (now + 500) / 1000 : 0;
    });
}

extern "C" KXWRAP_API int kx_get_picture_counts(kx_session_handle session, KXPlayPictureCounts *counts)
{
    return playCall(__func__, session, [&](KXPlayHandle play) { return KXPlayGetPictureCounts(play, counts); });
}

extern "C" KXWRAP_API int kx_seek_by_time(kx_session_handle session, const char *time)
{
    // Seeking is the session's own work, not a plain player call, so it goes through onSession and
    // hands back the session's answer unchanged. The key frame seek, the stream switch and the
    // play mode below do the same.
    return onSession(__func__, session, int(KX_NULL_SESSION),
                     [&](base_instance &s) { return s.seek_by_time(time); });
}

extern "C" KXWRAP_API int kx_seek_by_key_frame_index(kx_session_handle session, int index)
{
    return onSession(__func__, session, int(KX_NULL_SESSION),
                     [&](base_instance &s) { return s.seek_by_key_frame_index(index); });
}

extern "C" KXWRAP_API int kx_switch_stream_type(kx_session_handle session, const char *json)
{
    return onSession(__func__, session, int(KX_NULL_SESSION),
                     [&](base_instance &s) { return s.switch_stream_type(json); });
}

extern "C" KXWRAP_API int kx_set_play_mode(kx_session_handle session, const char *json)
{
    return onSession(__func__, session, int(KX_NULL_SESSION),
                     [&](base_instance &s) { return s.set_play_mode(json); });
}

extern "C" KXWRAP_API int kx_set_video_proportion(kx_session_handle session, const char *json)
{
    return onPlay(__func__, session, int(KX_NULL_SESSION), int(KX_FAILED), [&](KXPlayHandle play) -> int {
        CJsonRequest request;
        const bool parsed = request.parse(json);
        const std::string proportion = request.text("proportion");
        if (!parsed || !request.valid())
            return KX_PARSE_JSON_ERROR;
        // An unknown proportion is no error: it selects the full window and still answers KX_OK.
        // Only a request that fails to parse or validate is refused.
        KXPlayRenderActualProportion(play, proportionNumber(proportion));
        return KX_OK;
    });
}

extern "C" KXWRAP_API int kx_set_fishsye_mode(kx_session_handle session, kxFISHEYE_COMB_TYPE_E mode)
{
    return onPlay(__func__, session, int(KX_NULL_SESSION), int(KX_FAILED), [&](KXPlayHandle play) {
        // No result is taken from the player, so KX_OK says that the mode was passed on, not that
        // it took effect.
        KXPlayFishSetMode(play, mode);
        return int(KX_OK);
    });
}

extern "C" KXWRAP_API int kx_fisheye_mouse_control(kx_session_handle session, const char *json)
{
    return onPlay(__func__, session, int(KX_NULL_SESSION), int(KX_FAILED), [&](KXPlayHandle play) -> int {
        CJsonRequest request;
        _FISH_CONTROL_REQ_S_ control{};
        // The order matters: the fields are read inside fisheyeMouseRequest, so valid() has to
        // come after it to cover them. An unknown mouse flag ends in the same parse error as
        // broken JSON.
        if (!request.parse(json) || !fisheyeMouseRequest(request, control) || !request.valid())
            return KX_PARSE_JSON_ERROR;
        KXPlayFishControl(play, &control);
        return KX_OK;
    });
}

extern "C" KXWRAP_API int kx_fisheye_ptz_control(kx_session_handle session, const char *json)
{
    return onPlay(__func__, session, int(KX_NULL_SESSION), int(KX_FAILED), [&](KXPlayHandle play) -> int {
        CJsonRequest request;
        _FISH_CONTROL_REQ_S_ control{};
        // Same order as for the mouse request; here an unknown operation is what ends in the parse
        // error.
        if (!request.parse(json) || !fisheyePtzRequest(request, control) || !request.valid())
            return KX_PARSE_JSON_ERROR;
        KXPlayFishControl(play, &control);
        return KX_OK;
    });
}

extern "C" KXWRAP_API int kx_window_in_zoom_status(kx_session_handle session)
{
    // Both fallbacks are 0, so a missing session or play instance reads as not zoomed instead of
    // giving a negative code.
    return onPlay(__func__, session, 0, 0, [](KXPlayHandle play) { return KXPlayWindowInZoomStatus(play); });
}

extern "C" KXWRAP_API int kx_set_color(kx_session_handle session, const kx_color *color)
{
    return overlayCall(__func__, session, [&](KXPlayHandle play) { KXPlaySetColor(play, color); });
}

extern "C" KXWRAP_API int kx_draw_line(kx_session_handle session, const kx_rect *rects, int count)
{
    return overlayCall(__func__, session, [&](KXPlayHandle play) { KXPlayDrawLine(play, rects, count); });
}

extern "C" KXWRAP_API int kx_draw_rect(kx_session_handle session, const kx_rect *rects, int count)
{
    return overlayCall(__func__, session, [&](KXPlayHandle play) { KXPlayDrawRect(play, rects, count); });
}

extern "C" KXWRAP_API int kx_draw_hollow_circle(kx_session_handle session, const kx_rect *rects, int count)
{
    return overlayCall(__func__, session,
                       [&](KXPlayHandle play) { KXPlayDrawHollowCircle(play, rects, count); });
}

extern "C" KXWRAP_API int kx_draw_solid_rect(kx_session_handle session, const kx_rect *rects, int count,
                                             float alpha)
{
    return overlayCall(__func__, session,
                       [&](KXPlayHandle play) { KXPlayDrawSolidRect(play, rects, count, alpha); });
}

extern "C" KXWRAP_API int kx_draw_text(kx_session_handle session, const char *text, const kx_rect *rect)
{
    return overlayCall(__func__, session, [&](KXPlayHandle play) { KXPlayDrawText(play, text, rect); });
}

// Answers the picture number that kx_draw_picture and kx_delete_picture take. Valid numbers are
// above 0; a missing session, a missing play instance and a failed upload all give 0.
extern "C" KXWRAP_API int kx_upload_picture_from_memory(kx_session_handle session, const char *png, int length)
{
    return onPlay(__func__, session, 0, 0, [&](KXPlayHandle play) {
        const int picture = KXPlayUploadPictureFromMemory(play, png, length);
        return picture > 0 ? picture : 0;
    });
}

extern "C" KXWRAP_API int kx_delete_picture(kx_session_handle session, int picture)
{
    return overlayCall(__func__, session, [&](KXPlayHandle play) { KXPlayDeletePicture(play, picture); });
}

extern "C" KXWRAP_API int kx_draw_picture(kx_session_handle session, int picture, const kx_rect *rect,
                                          float alpha)
{
    return overlayCall(__func__, session,
                       [&](KXPlayHandle play) { KXPlayDrawPicture(play, picture, rect, alpha); });
}

// Without a play instance the answer is still KX_OK and neither output is written, so a caller
// should preset both. Either pointer may be null when only the other size is wanted.
extern "C" KXWRAP_API int kx_get_frame_width_and_height(kx_session_handle session, int *width, int *height)
{
    return overlayCall(__func__, session, [&](KXPlayHandle play) {
        int w = 0, h = 0;
        KXPlayGetPlayPicSize(play, &w, &h);
        if (width)
            *width = w;
        if (height)
            *height = h;
    });
}

extern "C" KXWRAP_API int kx_adjust_render_frame_rect(kx_session_handle session, const kx_rect *rect)
{
    return overlayCall(__func__, session, [&](KXPlayHandle play) {
        int width = 0, height = 0;
        KXPlayGetPlayPicSize(play, &width, &height);
        // Without a rectangle or a known picture size there is nothing to scale, so the view stays
        // as it is and the caller still gets KX_OK.
        if (!rect || width == 0 || height == 0)
            return;
        // The rectangle is given in fractions of the picture: x1 0.25 in a picture 1920 wide
        // becomes pixel 480, with any remainder cut off. The player takes both x values first,
        // then both y values.
        KXPlayAdjustViewArea(play, int(rect->x1 * float(width)), int(rect->x2 * float(width)),
                             int(rect->y1 * float(height)), int(rect->y2 * float(height)));
    });
}
