// The stream sessions of the JSON API on the command line: starts name their session with "as", later
// lines name it with "session"; statuses, search results, progress and pictures come out as callbacks.
#pragma once
#include "ScriptRunner.h"

#include "kxtool/ToolWindow.h"

#include <map>
#include <memory>

namespace kxwrapcli {

/** The tool windows of a script by name, on one X display opened with the first; the player draws into
 *  them and "screenshot" reads back what the X server shows. */
class StreamWindows
{
public:
    StreamWindows();
    ~StreamWindows();
    StreamWindows(const StreamWindows &) = delete;
    StreamWindows &operator=(const StreamWindows &) = delete;

    /** {"window": NAME, "width": W, "height": H}: opens the named window and waits until it is mapped; a
     *  name in use is an error. */
    bool open(const Json::Value &line, std::string &error);
    /** {"screenshot": NAME, "file": PATH, "timeout ms": N}: writes what the window shows (PNG, or JPEG/BMP
     *  by extension) once it shows more than one colour, or after N ms (default 5000); "shown" says which. */
    bool screenshot(const Json::Value &line, std::string &error, Json::Value &out);
    /** The native handle of the named window; null when there is none. */
    void *handle(const std::string &name) const;

private:
    bool grab(Window window, kxplatform::GlImage &picture);

    Display *m_display = nullptr;
    std::map<std::string, std::unique_ptr<kxtool::ToolWindow>> m_windows;
};

/** Runs the stream call of line when name is one; false with handled set when it is not. out gets the
 *  result members; error the reason of a bad line. A start's "window" names one of windows (null: none
 *  opened yet). */
bool streamCall(ScriptRunner &runner, const StreamWindows *windows, const std::string &name,
                const Json::Value &line, const char *json, const Layer &layer, kx_device_handle device,
                Json::Value &out, std::string &error, bool &handled);

} // namespace kxwrapcli
