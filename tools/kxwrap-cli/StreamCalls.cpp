#include "StreamCalls.h"

#include "DeviceSdk.h"

#include "kxplatform/GlView.h"

#include <X11/Xutil.h>
#include <json/reader.h>
#include <openssl/evp.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

namespace kxwrapcli {
namespace {

Json::Value parsedText(const char *text)
{
    if (!text)
        return Json::Value();
    Json::Value value;
    Json::CharReaderBuilder builder;
    std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    std::string errors;
    if (!reader->parse(text, text + std::strlen(text), &value, &errors))
        return Json::Value(text);
    return value;
}

std::string sha256(const uint8_t *data, size_t length)
{
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned size = 0;
    EVP_Digest(data, length, digest, &size, EVP_sha256(), nullptr);
    std::string hex;
    char byte[3];
    for (unsigned i = 0; i < size; ++i) {
        std::snprintf(byte, sizeof byte, "%02x", digest[i]);
        hex += byte;
    }
    return hex;
}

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
    e["json"] = parsedText(json);
    emit(user, "status", e);
}

void onSearch(const char *json, void *user)
{
    Json::Value e;
    e["json"] = parsedText(json);
    if (!json)
        e["end"] = true;
    emit(user, "search", e);
}

void onProgress(const char *json, void *user)
{
    Json::Value e;
    e["json"] = parsedText(json);
    emit(user, "progress", e);
}

// The first pictures of a session: their size and SHA-256, or their bytes into the named file.
void onPicture(const KXPlayPictureInfo *info, void *user)
{
    auto *tag = static_cast<SessionTag *>(user);
    if (!info || !info->Data || info->Length <= 0)
        return;
    const int taken = tag->pictures.fetch_add(1);
    if (taken >= tag->pictureLimit)
        return;
    Json::Value e;
    e["length"] = info->Length;
    if (!tag->pictureFile.empty()) {
        std::ofstream out(tag->pictureFile, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char *>(info->Data), info->Length);
        e["file"] = tag->pictureFile;
    } else {
        e["sha256"] = sha256(info->Data, size_t(info->Length));
    }
    emit(user, "picture", e);
}

// The overlay of the session, drawn in each frame while the view's context is current.
void onDraw(void *, void *user)
{
    auto *tag = static_cast<SessionTag *>(user);
    const kx_session_handle session = tag->handle.load();
    if (!session)
        return;
    std::lock_guard<std::mutex> guard(tag->drawLock);
    if (tag->rects.empty())
        return;
    kx_set_color(session, &tag->color);
    kx_draw_rect(session, tag->rects.data(), int(tag->rects.size()));
}

// Where a mask's bits sit in a pixel, as a shift that brings them to 8 bits.
uint8_t channel(unsigned long pixel, unsigned long mask)
{
    if (!mask)
        return 0;
    int shift = 0;
    while (!((mask >> shift) & 1))
        ++shift;
    unsigned long value = (pixel & mask) >> shift, top = mask >> shift;
    return uint8_t(value * 255 / top);
}

kx_rect rectOf(const Json::Value &v)
{
    kx_rect r{};
    if (v.isArray() && v.size() == 4)
        r = kx_rect{v[0].asFloat(), v[1].asFloat(), v[2].asFloat(), v[3].asFloat()};
    return r;
}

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
    m_windows.clear();
    if (m_display)
        XCloseDisplay(m_display);
}

bool StreamWindows::open(const Json::Value &line, std::string &error)
{
    const std::string name = line["window"].asString();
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
    if (!m_display) {
        kxplatform::initX11Threads(); // before any window exists
        m_display = XOpenDisplay(nullptr);
        if (!m_display) {
            error = "cannot open the X display (is DISPLAY set?)";
            return false;
        }
        kxtool::endOnDisplayLoss(m_display, "kxwrap-cli");
    }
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
    return it == m_windows.end() ? nullptr : reinterpret_cast<void *>(it->second->id());
}

bool StreamWindows::grab(Window window, kxplatform::GlImage &picture)
{
    XWindowAttributes attributes{};
    if (!XGetWindowAttributes(m_display, window, &attributes))
        return false;
    // The server's copy of the window, the player's child view included (same depth).
    XImage *image = XGetImage(m_display, window, 0, 0, unsigned(attributes.width), unsigned(attributes.height),
                              AllPlanes, ZPixmap);
    if (!image)
        return false;
    picture.width = attributes.width;
    picture.height = attributes.height;
    picture.rgba.resize(size_t(picture.width) * size_t(picture.height) * 4);
    const Visual *visual = attributes.visual;
    for (int y = 0; y < picture.height; ++y)
        for (int x = 0; x < picture.width; ++x) {
            const unsigned long pixel = XGetPixel(image, x, y);
            uint8_t *p = &picture.rgba[(size_t(y) * size_t(picture.width) + size_t(x)) * 4];
            p[0] = channel(pixel, visual->red_mask);
            p[1] = channel(pixel, visual->green_mask);
            p[2] = channel(pixel, visual->blue_mask);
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
        it->second->pump();
        if (!grab(it->second->id(), picture)) {
            error = "the window " + name + " could not be read";
            return false;
        }
        for (size_t i = 4; i < picture.rgba.size() && !shown; i += 4)
            shown = std::memcmp(&picture.rgba[i], &picture.rgba[0], 3) != 0;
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

bool streamCall(ScriptRunner &runner, const StreamWindows *windows, const std::string &name,
                const Json::Value &line, const char *json, bool viaVendor, int vendor,
                kx_device_handle device, Json::Value &out, std::string &error, bool &handled)
{
    handled = true;
    const kx_session_handle session = line.isMember("session") ? runner.session(line["session"].asString())
                                                               : nullptr;
    if (line.isMember("session") && !session && !line["session"].asString().empty()) {
        error = "no session named " + line["session"].asString();
        return false;
    }
    auto code = [&](int result) {
        out["code"] = result;
        out["name"] = ScriptRunner::codeName(result);
    };
    // A start: its session under "as" (a null one is reported as such).
    auto started = [&](kx_session_handle made, SessionTag *tag = nullptr) {
        out["code"] = made ? 0 : -1;
        out["name"] = made ? "handle" : "null";
        if (made)
            runner.addSession(line["as"].asString(), made);
        if (tag)
            tag->handle = made;
        out["session"] = line["as"].asString();
    };
    auto newTag = [&]() -> SessionTag * {
        SessionTag *tag = runner.sessionTag(line["as"].asString());
        tag->pictureLimit = line.get("pictures", 1).asInt();
        tag->pictureFile = line.get("picture file", "").asString();
        return tag;
    };
    const bool named = !line["as"].asString().empty();
    const std::string file = line.get("file", "").asString();
    char text[4096] = {};

    if (name == "start_preview" || name == "start_remote_playback" || name == "start_local_playback") {
        if (!named) {
            error = name + " needs \"as\"";
            return false;
        }
        void *window = nullptr;
        if (line.isMember("window") &&
            !(window = windows ? windows->handle(line["window"].asString()) : nullptr)) {
            error = "no window named " + line["window"].asString();
            return false;
        }
        SessionTag *tag = newTag();
        if (name == "start_preview") {
            _preview_param_ p{};
            p.device = device;
            p.json = json;
            p.window = window;
            p.status_callback = onStatus;
            p.user = tag;
            p.draw_callback = onDraw;
            if (line.get("pictures", 0).asInt() > 0 || line.isMember("picture file"))
                p.picture_callback = onPicture;
            started(viaVendor ? qt_start_preview(vendor, &p) : kx_start_preview(&p), tag);
        } else if (name == "start_remote_playback") {
            remote_playback_param p{};
            p.device = device;
            p.json = json;
            p.window = window;
            p.status_callback = onStatus;
            p.user = tag;
            p.draw_callback = onDraw;
            started(viaVendor ? qt_start_remote_playback(vendor, &p) : kx_start_remote_playback(&p), tag);
        } else {
            _local_playback_param_ p{};
            p.json = json;
            p.window = window;
            p.status_callback = onStatus;
            p.user = tag;
            p.draw_callback = onDraw;
            started(viaVendor ? qt_start_local_playback(vendor, &p) : kx_start_local_playback(&p), tag);
        }
        return true;
    }
    using Start = std::function<kx_session_handle(SessionTag *)>;
    const std::map<std::string, Start> starts = {
        {"search_record_by_month",
         [&](SessionTag *t) {
             return viaVendor ? qt_search_record_by_month(vendor, device, json, onSearch, t)
                              : kx_search_record_by_month(device, json, onSearch, t);
         }},
        {"search_record_by_day",
         [&](SessionTag *t) {
             return viaVendor ? qt_search_record_by_day(vendor, device, json, onSearch, t)
                              : kx_search_record_by_day(device, json, onSearch, t);
         }},
        {"start_download_by_file",
         [&](SessionTag *t) {
             return viaVendor ? qt_start_download_by_file(vendor, device, json, onStatus, t)
                              : kx_start_download_by_file(device, json, onStatus, t);
         }},
        {"start_download_by_time",
         [&](SessionTag *t) {
             return viaVendor ? qt_start_download_by_time(vendor, device, json, onStatus, t)
                              : kx_start_download_by_time(device, json, onStatus, t);
         }},
        {"start_playback_thumbnails",
         [&](SessionTag *t) {
             return viaVendor ? qt_start_playback_thumbnails(vendor, device, json, onSearch, t)
                              : kx_start_playback_thumbnails(device, json, onSearch, t);
         }},
        {"start_convert_file",
         [&](SessionTag *t) {
             return viaVendor ? qt_start_convert_file(vendor, json, onProgress, t)
                              : kx_start_convert_file(json, onProgress, t);
         }},
    };
    if (auto it = starts.find(name); it != starts.end()) {
        if (!named) {
            error = name + " needs \"as\"";
            return false;
        }
        started(it->second(newTag()));
        return true;
    }

    const kx_rect rect = rectOf(line["rect"]);
    const int number = line.get("value", 0).asInt();
    using Call = std::function<int()>;
    const std::map<std::string, Call> calls = {
        {"stop_preview",
         [&] { return viaVendor ? qt_stop_preview(vendor, session) : kx_stop_preview(session); }},
        {"stop_search_record",
         [&] { return viaVendor ? qt_stop_search_record(vendor, session) : kx_stop_search_record(session); }},
        {"stop_download",
         [&] { return viaVendor ? qt_stop_download(vendor, session) : kx_stop_download(session); }},
        {"stop_playback",
         [&] { return viaVendor ? qt_stop_playback(vendor, session) : kx_stop_playback(session); }},
        {"stop_convert_file",
         [&] { return viaVendor ? qt_stop_convert_file(vendor, session) : kx_stop_convert_file(session); }},
        {"stop_playback_thumbnails",
         [&] {
             return viaVendor ? qt_stop_playback_thumbnails(vendor, session) : kx_stop_playback_thumbnails(session);
         }},
        {"open_sound", [&] { return viaVendor ? qt_open_sound(vendor, session) : kx_open_sound(session); }},
        {"close_sound",
         [&] { return viaVendor ? qt_close_sound(vendor, session) : kx_close_sound(session); }},
        {"set_volume",
         [&] { return viaVendor ? qt_set_volume(vendor, session, number) : kx_set_volume(session, number); }},
        {"get_volume", [&] { return viaVendor ? qt_get_volume(vendor, session) : kx_get_volume(session); }},
        {"set_mute_on",
         [&] { return viaVendor ? qt_set_mute_on(vendor, session) : kx_set_mute_on(session); }},
        {"set_mute_off",
         [&] { return viaVendor ? qt_set_mute_off(vendor, session) : kx_set_mute_off(session); }},
        {"start_record",
         [&] { return viaVendor ? qt_start_record(vendor, session, json) : kx_start_record(session, json); }},
        {"manual_switch_record",
         [&] {
             return viaVendor ? qt_manual_switch_record(vendor, session, json) : kx_manual_switch_record(session, json);
         }},
        {"capture_picture",
         [&] {
             return viaVendor ? qt_capture_picture(vendor, session, json) : kx_capture_picture(session, json);
         }},
        {"seek_by_time",
         [&] { return viaVendor ? qt_seek_by_time(vendor, session, json) : kx_seek_by_time(session, json); }},
        {"seek_by_key_frame_index",
         [&] {
             return viaVendor ? qt_seek_by_key_frame_index(vendor, session, number)
                              : kx_seek_by_key_frame_index(session, number);
         }},
        {"switch_stream_type",
         [&] {
             return viaVendor ? qt_switch_stream_type(vendor, session, json) : kx_switch_stream_type(session, json);
         }},
        {"set_play_mode",
         [&] {
             return viaVendor ? qt_set_play_mode(vendor, session, json) : kx_set_play_mode(session, json);
         }},
        {"set_video_proportion",
         [&] {
             return viaVendor ? qt_set_video_proportion(vendor, session, json) : kx_set_video_proportion(session, json);
         }},
        {"fisheye_mouse_control",
         [&] {
             return viaVendor ? qt_fisheye_mouse_control(vendor, session, json)
                              : kx_fisheye_mouse_control(session, json);
         }},
        {"fisheye_ptz_control",
         [&] {
             return viaVendor ? qt_fisheye_ptz_control(vendor, session, json) : kx_fisheye_ptz_control(session, json);
         }},
        {"window_in_zoom_status",
         [&] {
             return viaVendor ? qt_window_in_zoom_status(vendor, session) : kx_window_in_zoom_status(session);
         }},
        {"draw_rect",
         [&] {
             // Outside a frame the player draws nothing; the session's draw callback draws it in each frame.
             if (SessionTag *tag = runner.findSessionTag(line["session"].asString())) {
                 std::lock_guard<std::mutex> guard(tag->drawLock);
                 tag->rects.push_back(rect);
             }
             return viaVendor ? qt_draw_rect(vendor, session, &rect, 1) : kx_draw_rect(session, &rect, 1);
         }},
        {"set_color",
         [&] {
             const kx_color color = colorOf(line["color"]);
             if (SessionTag *tag = runner.findSessionTag(line["session"].asString())) {
                 std::lock_guard<std::mutex> guard(tag->drawLock);
                 tag->color = color;
             }
             return viaVendor ? qt_set_color(vendor, session, &color) : kx_set_color(session, &color);
         }},
        {"adjust_render_frame_rect",
         [&] {
             return viaVendor ? qt_adjust_render_frame_rect(vendor, session, &rect)
                              : kx_adjust_render_frame_rect(session, &rect);
         }},
        {"get_file_key_frame_count",
         [&] {
             return viaVendor ? qt_get_file_key_frame_count(vendor, file.c_str())
                              : kx_get_file_key_frame_count(file.c_str());
         }},
    };
    if (auto it = calls.find(name); it != calls.end()) {
        const int result = it->second();
        if (name.rfind("get_", 0) == 0 || name == "window_in_zoom_status")
            out["value"] = result;
        code(result);
    } else if (name == "stop_record_ex") {
        record_ex_param times{};
        code(viaVendor ? qt_stop_record(vendor, session, &times) : kx_stop_record_ex(session, &times));
        out["begin"] = Json::UInt64(times.BeginTime);
        out["end"] = Json::UInt64(times.EndTime);
    } else if (name == "get_file_time" || name == "get_current_time") {
        const int result = name == "get_file_time"
                               ? (viaVendor ? qt_get_file_time(vendor, file.c_str(), text, sizeof text)
                                            : kx_get_file_time(file.c_str(), text, sizeof text))
                               : (viaVendor ? qt_get_current_time(vendor, session, text, sizeof text)
                                            : kx_get_current_time(session, text, sizeof text));
        code(result);
        if (result == KX_OK)
            out["json"] = name == "get_file_time" ? parsedText(text) : Json::Value(text);
    } else if (name == "get_current_time_millisecond") {
        const uint64_t ms = viaVendor ? qt_get_current_time_millisecond(vendor, session)
                                      : kx_get_current_time_millisecond(session);
        code(KX_OK);
        out["value"] = Json::UInt64(ms);
    } else if (name == "get_frame_width_and_height") {
        int width = 0, height = 0;
        code(viaVendor ? qt_get_frame_width_and_height(vendor, session, &width, &height)
                       : kx_get_frame_width_and_height(session, &width, &height));
        out["width"] = width;
        out["height"] = height;
    } else {
        handled = false;
        return false;
    }
    if (line.isMember("session"))
        out["session"] = line["session"];
    return true;
}

} // namespace kxwrapcli
