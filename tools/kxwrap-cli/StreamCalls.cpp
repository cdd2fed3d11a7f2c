/*
 * Runs a script's stream calls against the player, through the vendor dispatch or the own-device
 * layer, and turns the player's callbacks into events. streamCall matches the call name against
 * tables and then a chain of branches. A start hands the player a SessionTag as its user pointer,
 * and the callbacks read that tag to name their session. Later lines find the handle and tag by
 * session name, so a start must come first. Overlay rectangles and colour pass from script lines
 * to the draw callback under the tag's lock. StreamWindows owns the X windows that starts draw
 * into and reads their pixels back.
 */
#include "StreamCalls.h"

#include "devicesdk/DeviceSdk.h"

#include "kxplatform/GlView.h"

#include <X11/Xutil.h>
#include <json/reader.h>
#include <openssl/evp.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <thread>
#include <vector>

namespace kxwrapcli {
namespace {

// A null text (a search's end) stays null.
void putText(Json::Value &event, const char *text)
{
    if (text)
        ScriptRunner::putJson(event, text);
    else
        event["json"] = Json::Value();
}

// Returns the digest as lowercase hex, two characters a byte, so the 32 bytes of SHA-256 become 64
// characters.
std::string sha256(const uint8_t *data, size_t length)
{
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned size = 0;
    EVP_Digest(data, length, digest, &size, EVP_sha256(), nullptr);
    std::string hex;
    // Two digits and the terminator. The zero padding in the format keeps the width fixed: a byte
    // of 10 becomes "0a", not "a".
    char byte[3];
    for (unsigned i = 0; i < size; ++i) {
        std::snprintf(byte, sizeof byte, "%02x", digest[i]);
        hex += byte;
    }
    return hex;
}

// The common end of the callbacks: it adds the callback's kind and the session's name to the event
// and passes it to the runner. user must be the SessionTag given at the start, and the tag has to
// outlive the player's use of it.
void emit(void *user, const char *kind, Json::Value e)
{
    auto *tag = static_cast<SessionTag *>(user);
    e["callback"] = kind;
    e["session"] = tag->name;
    tag->runner->event(std::move(e));
}

void onStatus(const char *json, void *user)
{
    Json::Value e;
    putText(e, json);
    emit(user, "status", e);
}

// Takes search results and the playback thumbnail texts. A null text closes the sequence and is
// printed with "end": true, so a script can tell the end from a result.
void onSearch(const char *json, void *user)
{
    Json::Value e;
    putText(e, json);
    if (!json)
        e["end"] = true;
    emit(user, "search", e);
}

void onProgress(const char *json, void *user)
{
    Json::Value e;
    putText(e, json);
    emit(user, "progress", e);
}

// The first pictures of a session: their size and SHA-256, or their bytes into the named file.
void onPicture(const KXPlayPictureInfo *info, void *user)
{
    auto *tag = static_cast<SessionTag *>(user);
    // Empty pictures leave before the counter is touched, so they use up none of the session's
    // limit. The length check also keeps the later cast to size_t from turning a negative length
    // into a huge one.
    if (!info || !info->Data || info->Length <= 0)
        return;
    // fetch_add gives overlapping callbacks different numbers, so no more than pictureLimit get
    // through. With a limit of 2, the calls that draw 0 and 1 are reported, and the one that draws
    // 2 returns.
    const int taken = tag->pictures.fetch_add(1);
    if (taken >= tag->pictureLimit)
        return;
    Json::Value e;
    e["length"] = info->Length;
    if (!tag->pictureFile.empty()) {
        // The file is truncated for each picture taken, so with a limit above one it ends up
        // holding the last one written, not a series.
        std::ofstream out(tag->pictureFile, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char *>(info->Data), info->Length);
        e["file"] = tag->pictureFile;
    } else {
        e["sha256"] = sha256(info->Data, size_t(info->Length));
    }
    emit(user, "picture", e);
}

// A local file's picture (its size and SHA-256, or its bytes into the session's picture file) or a player
// message.
void onThumbnail(unsigned char *data, unsigned length, const char *json, void *user)
{
    // A message wins over picture bytes when both are given. Unlike onPicture, this does not count
    // against the picture limit, so a picture file is rewritten by each thumbnail that arrives.
    // With neither text nor bytes the event still goes out, carrying just its kind and session.
    auto *tag = static_cast<SessionTag *>(user);
    Json::Value e;
    if (json) {
        putText(e, json);
    } else if (data && length > 0) {
        e["length"] = Json::UInt(length);
        if (!tag->pictureFile.empty()) {
            std::ofstream out(tag->pictureFile, std::ios::binary | std::ios::trunc);
            out.write(reinterpret_cast<const char *>(data), std::streamsize(length));
            e["file"] = tag->pictureFile;
        } else {
            e["sha256"] = sha256(data, length);
        }
    }
    emit(user, "thumbnail", e);
}

// A picture captured into memory: its size and the value the request carried.
void onCapturedBuffer(unsigned char *data, unsigned length, int value, void *user)
{
    Json::Value e;
    // A null buffer is reported as length 0 whatever length came with it, and then has no
    // "sha256". The event is emitted even so, which lets a script waiting for "capture" go on.
    e["length"] = Json::UInt(data ? length : 0);
    e["value"] = value;
    if (data && length > 0)
        e["sha256"] = sha256(data, length);
    emit(user, "capture", e);
}

// The overlay of the session, drawn in each frame while the view's context is current.
void onDraw(void *, void *user)
{
    auto *tag = static_cast<SessionTag *>(user);
    // The handle is stored after the start has returned, so a frame drawn before that finds null
    // here and is left without overlay.
    const kx_session_handle session = tag->handle.load();
    if (!session)
        return;
    // Held until the drawing is done: a draw_rect line appends to the same vector, and growing it
    // could move the array whose address the player is reading.
    std::lock_guard<std::mutex> guard(tag->drawLock);
    if (tag->rects.empty())
        return;
    // The colour is set again in each frame before the rectangles, so a set_color line also
    // recolours rectangles added earlier.
    kx_set_color(session, &tag->color);
    kx_draw_rect(session, tag->rects.data(), int(tag->rects.size()));
}

// Where a mask's bits sit in a pixel, as a shift that brings them to 8 bits.
uint8_t channel(unsigned long pixel, unsigned long mask)
{
    // Without this check the loop below would find no set bit to stop at.
    if (!mask)
        return 0;
    int shift = 0;
    while (!((mask >> shift) & 1))
        ++shift;
    // Scales to 0-255 by the mask's own maximum. For mask 0xF800 the shift is 11 and top is 31, so
    // a field of 31 gives 255 and a field of 16 gives 16 * 255 / 31 = 131. An 8-bit mask leaves
    // the value as it is.
    unsigned long value = (pixel & mask) >> shift, top = mask >> shift;
    return uint8_t(value * 255 / top);
}

// Reads a list of four numbers in the order of kx_rect's members. A missing member or a list of
// another length gives a rectangle of zeros, not an error.
kx_rect rectOf(const Json::Value &v)
{
    kx_rect r{};
    if (v.isArray() && v.size() == 4)
        r = kx_rect{v[0].asFloat(), v[1].asFloat(), v[2].asFloat(), v[3].asFloat()};
    return r;
}

// Reads a list of three numbers; a missing member or a list of another length gives white.
kx_color colorOf(const Json::Value &v)
{
    kx_color c{1.0f, 1.0f, 1.0f};
    if (v.isArray() && v.size() == 3)
        c = kx_color{v[0].asFloat(), v[1].asFloat(), v[2].asFloat()};
    return c;
}

} // namespace

StreamWindows::StreamWindows() = default;

StreamWindows::~StreamWindows()
{
    // The windows were made on this display and must go before it is closed. Left to the member's
    // own destructor, they would be destroyed after this body, on a closed connection.
    m_windows.clear();
    if (m_display)
        XCloseDisplay(m_display);
}

bool StreamWindows::open(const Json::Value &line, std::string &error)
{
    const std::string name = line["window"].asString();
    // get returns a value, not a reference into the line; binding it to a const reference keeps it
    // alive to the end of the function.
    const Json::Value &width = line.get("width", 640), &height = line.get("height", 360);
    if (name.empty() || !width.isUInt() || !height.isUInt() || width.asUInt() < 16 || height.asUInt() < 16 ||
        width.asUInt() > 8192 || height.asUInt() > 8192) {
        error = "\"window\" takes a name, \"width\" and \"height\" 16-8192";
        return false;
    }
    if (m_windows.count(name)) {
        error = "a window named " + name + " is open";
        return false;
    }
    // The display is opened once and shared by later windows. It stays open when a window then
    // fails to map, so a later "window" line skips this block.
    if (!m_display) {
        kxplatform::initX11Threads(); // before any window exists
        m_display = XOpenDisplay(nullptr);
        if (!m_display) {
            error = "cannot open the X display (is DISPLAY set?)";
            return false;
        }
        kxtool::endOnDisplayLoss(m_display, "kxwrap-cli");
    }
    // The window belongs to this local until it is mapped. On the failure below it is destroyed on
    // return and its name stays free for another try.
    auto window = std::make_unique<kxtool::ToolWindow>(m_display, int(width.asUInt()), int(height.asUInt()),
                                                       ("kxwrap-cli " + name).c_str());
    if (!window->waitMapped(5000)) {
        error = "the window " + name + " was not mapped";
        return false;
    }
    m_windows[name] = std::move(window);
    return true;
}

void *StreamWindows::handle(const std::string &name) const
{
    auto it = m_windows.find(name);
    // An X window id is a number, carried here in a pointer type because the start blocks take
    // one. It must not be dereferenced.
    return it == m_windows.end() ? nullptr : reinterpret_cast<void *>(it->second->id());
}

// Copies the window's present content into picture as RGBA, top row first. The size is asked for
// on each call and the buffer resized to it, so a window resized between two calls is read at its
// new size. On false the picture may still hold an earlier grab.
bool StreamWindows::grab(Window window, kxplatform::GlImage &picture)
{
    XWindowAttributes attributes{};
    if (!XGetWindowAttributes(m_display, window, &attributes))
        return false;
    // The server's copy of the window, the player's child view included (same depth).
    XImage *image = XGetImage(m_display, window, 0, 0, unsigned(attributes.width),
                              unsigned(attributes.height), AllPlanes, ZPixmap);
    if (!image)
        return false;
    picture.width = attributes.width;
    picture.height = attributes.height;
    picture.rgba.resize(size_t(picture.width) * size_t(picture.height) * 4);
    const Visual *visual = attributes.visual;
    for (int y = 0; y < picture.height; ++y)
        for (int x = 0; x < picture.width; ++x) {
            const unsigned long pixel = XGetPixel(image, x, y);
            // Four bytes a pixel, row after row: in a window 640 wide, x = 2 and y = 1 start at (1
            // * 640 + 2) * 4 = 2568.
            uint8_t *p = &picture.rgba[(size_t(y) * size_t(picture.width) + size_t(x)) * 4];
            p[0] = channel(pixel, visual->red_mask);
            p[1] = channel(pixel, visual->green_mask);
            p[2] = channel(pixel, visual->blue_mask);
            // The visual describes red, green and blue alone, so each pixel is made opaque.
            p[3] = 255;
        }
    XDestroyImage(image);
    return true;
}

bool StreamWindows::screenshot(const Json::Value &line, std::string &error, Json::Value &out)
{
    const std::string name = line["screenshot"].asString(), file = line["file"].asString();
    const Json::Value &timeout = line.get("timeout ms", 5000);
    auto it = m_windows.find(name);
    if (it == m_windows.end() || file.empty() || !timeout.isUInt()) {
        error = "\"screenshot\" takes an open window's name, a \"file\" and \"timeout ms\" a number";
        return false;
    }
    // An empty window is one colour: wait for the player's first picture (a busy machine may take a while
    // to show it), then write what is there.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout.asUInt());
    kxplatform::GlImage picture;
    bool shown = false;
    for (;;) {
        // Pending window events are handled before each grab, since this loop holds up the script
        // for as long as it waits.
        it->second->pump();
        if (!grab(it->second->id(), picture)) {
            error = "the window " + name + " could not be read";
            return false;
        }
        // Compares the three colour bytes of each pixel with those of the first and stops at the
        // first difference. It starts at 4 because pixel 0 would be compared with itself.
        for (size_t i = 4; i < picture.rgba.size() && !shown; i += 4)
            shown = std::memcmp(&picture.rgba[i], &picture.rgba[0], 3) != 0;
        // The deadline is checked after a grab, so even a timeout of 0 reads the window once.
        // Running out of time is no error: the one-coloured picture is written and "shown" is
        // false.
        if (shown || std::chrono::steady_clock::now() >= deadline)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    if (!kxtool::writeScreenshot(file, picture)) {
        error = "cannot write " + file;
        return false;
    }
    out["screenshot"] = name;
    out["file"] = file;
    out["width"] = picture.width;
    out["height"] = picture.height;
    out["shown"] = shown;
    return true;
}

namespace {

// The calls of one shape, by name.
using SessionRow = CallRow<int (*)(VendorType, kx_session_handle), int (*)(kx_session_handle)>;
// The row's name is both the call a script writes and the target of kStops. Removing a stop from
// here would break the starts that look it up in started.
const SessionRow kSessionCalls[] = {
    {"stop_preview", qt_stop_preview, kx_stop_preview},
    {"stop_search_record", qt_stop_search_record, kx_stop_search_record},
    {"stop_download", qt_stop_download, kx_stop_download},
    {"stop_playback", qt_stop_playback, kx_stop_playback},
    {"stop_convert_file", qt_stop_convert_file, kx_stop_convert_file},
    {"stop_playback_thumbnails", qt_stop_playback_thumbnails, kx_stop_playback_thumbnails},
    {"stop_local_playback_thumbnails", qt_stop_local_playback_thumbnails, kx_stop_local_playback_thumbnails},
    {"open_sound", qt_open_sound, kx_open_sound},
    {"close_sound", qt_close_sound, kx_close_sound},
    {"get_volume", qt_get_volume, kx_get_volume},
    {"set_mute_on", qt_set_mute_on, kx_set_mute_on},
    {"set_mute_off", qt_set_mute_off, kx_set_mute_off},
    {"window_in_zoom_status", qt_window_in_zoom_status, kx_window_in_zoom_status},
};
using SessionJsonRow =
    CallRow<int (*)(VendorType, kx_session_handle, const char *), int (*)(kx_session_handle, const char *)>;
const SessionJsonRow kSessionJsonCalls[] = {
    {"start_record", qt_start_record, kx_start_record},
    {"manual_switch_record", qt_manual_switch_record, kx_manual_switch_record},
    {"capture_picture", qt_capture_picture, kx_capture_picture},
    {"seek_by_time", qt_seek_by_time, kx_seek_by_time},
    {"switch_stream_type", qt_switch_stream_type, kx_switch_stream_type},
    {"set_play_mode", qt_set_play_mode, kx_set_play_mode},
    {"set_video_proportion", qt_set_video_proportion, kx_set_video_proportion},
    {"fisheye_mouse_control", qt_fisheye_mouse_control, kx_fisheye_mouse_control},
    {"fisheye_ptz_control", qt_fisheye_ptz_control, kx_fisheye_ptz_control},
};
using SessionNumberRow =
    CallRow<int (*)(VendorType, kx_session_handle, int), int (*)(kx_session_handle, int)>;
// The number comes from the line's "value", 0 when it is missing.
const SessionNumberRow kSessionNumberCalls[] = {
    {"set_volume", qt_set_volume, kx_set_volume},
    {"seek_by_key_frame_index", qt_seek_by_key_frame_index, kx_seek_by_key_frame_index},
    {"delete_picture", qt_delete_picture, kx_delete_picture},
};
// The overlay calls that take the line's "rect" as a list of one.
using SessionRectsRow = CallRow<int (*)(VendorType, kx_session_handle, const kx_rect *, int),
                                int (*)(kx_session_handle, const kx_rect *, int)>;
const SessionRectsRow kSessionRectsCalls[] = {
    {"draw_line", qt_draw_line, kx_draw_line},
    {"draw_hollow_circle", qt_draw_hollow_circle, kx_draw_hollow_circle},
};

// The starts on a device whose results come as JSON texts, with the callback that prints them.
using DeviceStart = kx_session_handle (*)(kx_device_handle, const char *, kx_search_callback, void *);
using VendorDeviceStart = kx_session_handle (*)(VendorType, kx_device_handle, const char *,
                                                kx_search_callback, void *);
// Both layers' functions for one start, with the callback that decides the kind of event: onSearch
// for searches and thumbnails, onStatus for downloads.
struct DeviceStartRow
{
    const char *name;
    VendorDeviceStart qt;
    DeviceStart kx;
    kx_search_callback callback;
};
const DeviceStartRow kDeviceStarts[] = {
    {"search_record_by_month", qt_search_record_by_month, kx_search_record_by_month, onSearch},
    {"search_record_by_day", qt_search_record_by_day, kx_search_record_by_day, onSearch},
    {"start_download_by_file", qt_start_download_by_file, kx_start_download_by_file, onStatus},
    {"start_download_by_time", qt_start_download_by_time, kx_start_download_by_time, onStatus},
    {"start_playback_thumbnails", qt_start_playback_thumbnails, kx_start_playback_thumbnails, onSearch},
};

// The call that ends what a start began, by the start's name.
struct StopRow
{
    const char *name; // the start
    const char *stop;
};
// Each start that streamCall passes to started needs a row here whose stop is in kSessionCalls;
// both lookups are used without a null check. A new start must therefore be added to this table
// too.
const StopRow kStops[] = {
    {"start_preview", "stop_preview"},
    {"start_remote_playback", "stop_playback"},
    {"start_local_playback", "stop_playback"},
    {"search_record_by_month", "stop_search_record"},
    {"search_record_by_day", "stop_search_record"},
    {"start_download_by_file", "stop_download"},
    {"start_download_by_time", "stop_download"},
    {"start_playback_thumbnails", "stop_playback_thumbnails"},
    {"start_convert_file", "stop_convert_file"},
    {"start_sync_playback", "stop_playback"},
    {"start_local_playback_thumbnails", "stop_local_playback_thumbnails"},
};

// Reads a whole file; false when it cannot be read.
bool readFile(const std::string &path, std::string &out)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return true;
}

} // namespace

// Starts are handled first and return on their own, because their "session" result is the new name
// from "as". The other calls run through the chain below and share the ending that echoes the
// line's "session". False with handled still true means a bad line explained in error.
bool streamCall(ScriptRunner &runner, const StreamWindows *windows, const std::string &name,
                const Json::Value &line, const char *json, const Layer &layer, kx_device_handle device,
                Json::Value &out, std::string &error, bool &handled)
{
    handled = true;
    const kx_session_handle session =
        line.isMember("session") ? runner.session(line["session"].asString()) : nullptr;
    // An unknown name is an error, but an empty one is let through as a null handle: "session": ""
    // lets a script make a call with no session.
    if (line.isMember("session") && !session && !line["session"].asString().empty()) {
        error = "no session named " + line["session"].asString();
        return false;
    }
    auto code = [&](int result) {
        out["code"] = result;
        out["name"] = ScriptRunner::codeName(result);
    };
    // A start: its session under "as" (a null one is reported as such), ended at exit by its stop call in the
    // layer that started it.
    auto started = [&](kx_session_handle made, SessionTag *tag = nullptr) {
        out["code"] = made ? 0 : -1;
        out["name"] = made ? "handle" : "null";
        if (made) {
            // Looked up now and captured as a pointer into a static table, so it is still valid
            // when the runner ends the session. layer is captured by copy because the caller's
            // object may be gone by then.
            const SessionRow *stop = findRow(kSessionCalls, findRow(kStops, name)->stop);
            runner.addSession(line["as"].asString(), made, [layer, stop, made] {
                return layer.call(stop->name, stop->qt, stop->kx, made);
            });
        }
        if (tag)
            tag->handle = made;
        out["session"] = line["as"].asString();
    };
    // Fills in the picture settings before the player is called, since a callback may arrive
    // before the start has returned. The callers check "as" first, because the tag is filed under
    // that name.
    auto newTag = [&]() -> SessionTag * {
        SessionTag *tag = runner.sessionTag(line["as"].asString());
        tag->pictureLimit = line.get("pictures", 1).asInt();
        tag->pictureFile = line.get("picture file", "").asString();
        return tag;
    };
    const bool named = !line["as"].asString().empty();
    const std::string file = line.get("file", "").asString();
    // Zeroed, and shared by the two calls that return a time as text; both are told its full size.
    char text[4096] = {};

    if (name == "start_preview" || name == "start_remote_playback" || name == "start_local_playback") {
        if (!named) {
            error = name + " needs \"as\"";
            return false;
        }
        void *window = nullptr;
        // A start without "window" passes null on to the player. A name that is given but not open
        // stops the line before a tag is made or the player called.
        if (line.isMember("window") &&
            !(window = windows ? windows->handle(line["window"].asString()) : nullptr)) {
            error = "no window named " + line["window"].asString();
            return false;
        }
        SessionTag *tag = newTag();
        // The three blocks share the members a start fills here.
        auto fill = [&](auto &p) {
            p.json = json;
            p.window = window;
            p.status_callback = onStatus;
            p.user = tag;
            p.draw_callback = onDraw;
        };
        if (name == "start_preview") {
            _preview_param_ p{};
            fill(p);
            p.device = device;
            // The default here is 0 and in newTag it is 1. A line with neither member gets no
            // picture callback, while "picture file" alone gets the callback with a limit of one
            // picture.
            if (line.get("pictures", 0).asInt() > 0 || line.isMember("picture file"))
                p.picture_callback = onPicture;
            started(KXWRAPCLI_CALL(layer, start_preview, &p), tag);
        } else if (name == "start_remote_playback") {
            remote_playback_param p{};
            fill(p);
            p.device = device;
            started(KXWRAPCLI_CALL(layer, start_remote_playback, &p), tag);
        } else {
            _local_playback_param_ p{};
            fill(p);
            started(KXWRAPCLI_CALL(layer, start_local_playback, &p), tag);
        }
        return true;
    }
    if (name == "start_sync_playback") {
        if (!named) {
            error = name + " needs \"as\"";
            return false;
        }
        // The parameter block points into this vector, so it has to live until the start call has
        // returned. Members are resolved before the tag is made, so an unknown name leaves nothing
        // begun.
        std::vector<kx_session_handle> members;
        for (const Json::Value &member : line["members"]) {
            members.push_back(runner.session(member.asString()));
            if (!members.back()) {
                error = "no session named " + member.asString();
                return false;
            }
        }
        SessionTag *tag = newTag();
        const sync_playback_param p{members.data(), uint32_t(members.size()), onStatus, tag};
        started(KXWRAPCLI_CALL(layer, start_sync_playback, &p), tag);
        return true;
    }
    if (name == "start_local_playback_thumbnails") {
        if (!named) {
            error = name + " needs \"as\"";
            return false;
        }
        SessionTag *tag = newTag();
        started(KXWRAPCLI_CALL(layer, start_local_playback_thumbnails, json, onThumbnail,
                               static_cast<void *>(tag)),
                tag);
        return true;
    }
    const DeviceStartRow *deviceStart = findRow(kDeviceStarts, name);
    // start_convert_file shares this path but takes no device and reports through onProgress,
    // which is why it has no row in kDeviceStarts.
    if (deviceStart || name == "start_convert_file") {
        if (!named) {
            error = name + " needs \"as\"";
            return false;
        }
        SessionTag *tag = newTag();
        started(deviceStart
                    ? layer.call(deviceStart->name, deviceStart->qt, deviceStart->kx, device, json,
                                 deviceStart->callback, static_cast<void *>(tag))
                    : KXWRAPCLI_CALL(layer, start_convert_file, json, onProgress, static_cast<void *>(tag)));
        return true;
    }

    // Read once for the overlay branches below; zeros when the line has no usable "rect".
    const kx_rect rect = rectOf(line["rect"]);
    if (const SessionRow *row = findRow(kSessionCalls, name)) {
        const int result = layer.call(row->name, row->qt, row->kx, session);
        // For these the return value is the answer itself, so it is printed as "value" as well as
        // "code": a volume of 40 gives both as 40.
        if (name.rfind("get_", 0) == 0 || name == "window_in_zoom_status")
            out["value"] = result;
        code(result);
    } else if (const SessionJsonRow *row = findRow(kSessionJsonCalls, name)) {
        code(layer.call(row->name, row->qt, row->kx, session, json));
    } else if (const SessionNumberRow *row = findRow(kSessionNumberCalls, name)) {
        code(layer.call(row->name, row->qt, row->kx, session, line.get("value", 0).asInt()));
    } else if (name == "draw_rect" || name == "set_color") {
        // Outside a frame the player draws nothing; the session's draw callback draws it in each frame.
        const kx_color color = colorOf(line["color"]);
        // draw_rect adds to what the session already shows, while set_color replaces the colour.
        // The guard ends with this block, so the lock is free again when the player is called
        // below; onDraw takes the same lock.
        if (SessionTag *tag = runner.findSessionTag(line["session"].asString())) {
            std::lock_guard<std::mutex> guard(tag->drawLock);
            if (name == "draw_rect")
                tag->rects.push_back(rect);
            else
                tag->color = color;
        }
        code(name == "draw_rect" ? KXWRAPCLI_CALL(layer, draw_rect, session, &rect, 1)
                                 : KXWRAPCLI_CALL(layer, set_color, session, &color));
    } else if (const SessionRectsRow *row = findRow(kSessionRectsCalls, name)) {
        code(layer.call(row->name, row->qt, row->kx, session, &rect, 1));
    } else if (name == "draw_solid_rect") {
        code(KXWRAPCLI_CALL(layer, draw_solid_rect, session, &rect, 1, line.get("alpha", 1.0).asFloat()));
    } else if (name == "draw_text") {
        code(KXWRAPCLI_CALL(layer, draw_text, session, json, &rect));
    } else if (name == "draw_picture") {
        code(KXWRAPCLI_CALL(layer, draw_picture, session, line.get("picture", 0).asInt(), &rect,
                            line.get("alpha", 1.0).asFloat()));
    } else if (name == "upload_picture_from_memory") {
        std::string png;
        if (!readFile(file, png)) {
            error = "cannot read \"" + file + "\"";
            return false;
        }
        // The call returns a picture number, not a result code, so a positive number is printed as
        // "value" and mapped to KX_OK. Later draw_picture lines pass that number as "picture".
        const int picture =
            KXWRAPCLI_CALL(layer, upload_picture_from_memory, session, png.data(), int(png.size()));
        out["value"] = picture;
        code(picture > 0 ? KX_OK : KX_FAILED);
    } else if (name == "set_fishsye_mode") {
        code(KXWRAPCLI_CALL(layer, set_fishsye_mode, session,
                            kxFISHEYE_COMB_TYPE_E(line.get("value", 0).asInt())));
    } else if (name == "capture_picture_to_buf") {
        // The pictures arrive as "capture" callbacks of the session.
        SessionTag *tag = runner.findSessionTag(line["session"].asString());
        // The tag is what onCapturedBuffer needs to name the session. Without one the call gets a
        // null block, and no callback is registered with a null user.
        const capture_picture_buf_param p{line.get("value", 0).asInt(), onCapturedBuffer, tag};
        code(tag ? KXWRAPCLI_CALL(layer, capture_picture_to_buf, session, &p)
                 : KXWRAPCLI_CALL(layer, capture_picture_to_buf, session, nullptr));
    } else if (name == "input_local_playback_time") {
        code(KXWRAPCLI_CALL(layer, input_local_playback_time, session, line.get("time", 0).asUInt64()));
    } else if (name == "get_decoded_frame") {
        bool valid = false;
        // The frame buffer is the caller's to release with free. The output says whether there was
        // one, not what it holds.
        void *frame = KXWRAPCLI_CALL(layer, get_decoded_frame, session, &valid);
        out["valid"] = valid;
        out["frame"] = frame != nullptr;
        std::free(frame);
        code(frame ? KX_OK : KX_FAILED);
    } else if ((name == "sync_playback_add_session" || name == "sync_playback_del_session") &&
               !layer.viaVendor) {
        // The group's membership calls have no dispatch row: the own-device layer alone.
        const kx_session_handle member = runner.session(line["member"].asString());
        code(name == "sync_playback_add_session" ? kx_sync_playback_add_session(session, member)
                                                 : kx_sync_playback_del_session(session, member));
        out["member"] = line["member"];
    } else if (name == "stop_record") {
        // The vendor function takes a block for the times and kx_stop_record does not. The lambda
        // gives both the same shape, and the null block means no times are wanted; stop_record_ex
        // passes a real one to the same vendor function.
        code(layer.call(
            "stop_record", qt_stop_record,
            [](kx_session_handle s, record_ex_param *) { return kx_stop_record(s); }, session,
            static_cast<record_ex_param *>(nullptr)));
    } else if (name == "adjust_render_frame_rect") {
        code(KXWRAPCLI_CALL(layer, adjust_render_frame_rect, session, &rect));
    } else if (name == "get_file_key_frame_count") {
        const int result = KXWRAPCLI_CALL(layer, get_file_key_frame_count, file.c_str());
        out["value"] = result;
        code(result);
    } else if (name == "stop_record_ex") {
        record_ex_param times{};
        code(layer.call("stop_record", qt_stop_record, kx_stop_record_ex, session, &times));
        out["begin"] = Json::UInt64(times.BeginTime);
        out["end"] = Json::UInt64(times.EndTime);
    } else if (name == "get_file_time" || name == "get_current_time") {
        const int result = name == "get_file_time"
                               ? KXWRAPCLI_CALL(layer, get_file_time, file.c_str(), text, int(sizeof text))
                               : KXWRAPCLI_CALL(layer, get_current_time, session, text, int(sizeof text));
        code(result);
        // The file's time goes through putText as JSON, while the current time is stored as a
        // plain string. On failure neither is printed, as the buffer holds no answer.
        if (result == KX_OK && name == "get_file_time")
            putText(out, text);
        else if (result == KX_OK)
            out["json"] = text;
    } else if (name == "get_current_time_millisecond") {
        const uint64_t ms = KXWRAPCLI_CALL(layer, get_current_time_millisecond, session);
        // The call returns the time itself and has no result code, so the code is always KX_OK.
        code(KX_OK);
        out["value"] = Json::UInt64(ms);
    } else if (name == "get_frame_width_and_height") {
        // Preset to zero, as the sizes are printed even when the call fails.
        int width = 0, height = 0;
        code(KXWRAPCLI_CALL(layer, get_frame_width_and_height, session, &width, &height));
        out["width"] = width;
        out["height"] = height;
    } else if (name == "get_picture_counts") {
        KXPlayPictureCounts counts{};
        code(KXWRAPCLI_CALL(layer, get_picture_counts, session, &counts));
        out["received"] = Json::UInt64(counts.Received);
        out["drawn"] = Json::UInt64(counts.Drawn);
        out["dropped undrawable"] = Json::UInt64(counts.DroppedUndrawable);
        out["dropped cleared"] = Json::UInt64(counts.DroppedCleared);
        out["frames cut"] = Json::UInt64(counts.FramesCut);
        out["frames undecoded"] = Json::UInt64(counts.FramesUndecoded);
        out["waiting"] = counts.Waiting;
    } else {
        // No stream call has this name. error is left alone, so the caller can tell this from a
        // bad line by handled.
        handled = false;
        return false;
    }
    if (line.isMember("session"))
        out["session"] = line["session"];
    return true;
}

} // namespace kxwrapcli
