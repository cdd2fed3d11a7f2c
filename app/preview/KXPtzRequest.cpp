/*
 * Builds the JSON text of PTZ commands for one channel. Each public function starts from a shared
 * object holding the command type and channel, adds its own fields and serialises the result.
 * Movement types and preset codes are checked before anything is built, so an unknown one gives a
 * null string and no half-filled command. No state is kept between calls.
 */
#include "KXPtzRequest.h"

#include <json/value.h>
#include <json/writer.h>

#include <iterator>

namespace {

// "operation" of a normal command by its number, 1 to 15.
const char *const kMoves[] = {"up",       "up right",   "right",     "down right", "auto scan",
                              "down",     "down left",  "left",      "up left",    "zoom in",
                              "zoom out", "focus near", "focus far", "iris open",  "iris close"};

Json::Value command(const char *type, quint64 channel)
{
    Json::Value json(Json::objectValue);
    json["ptz type"] = type;
    json["channel"] = Json::UInt64(channel);
    return json;
}

QString text(const Json::Value &json)
{
    // The fast writer: no spaces, a line feed at the end; the value's map gives the keys sorted.
    return QString::fromStdString(Json::FastWriter().write(json));
}

} // namespace

namespace KXPtzRequest {

QString normal(quint64 channel, int type, bool start, int speed)
{
    // The table counts from 0 and the types from 1: type 1 reads entry 0, "up", and 15 reads entry
    // 14, "iris close". Types 0 and 16 would read outside it.
    if (type < 1 || type > int(std::size(kMoves)))
        return QString();
    Json::Value json = command("normal", channel);
    json["operation"] = kMoves[type - 1];
    json["flag"] = start ? "start" : "stop";
    json["speed"] = speed;
    return text(json);
}

QString cruise(quint64 channel, int time, bool start, int lineSpeed)
{
    Json::Value json = command("cruise", channel);
    json["flag"] = start ? "start" : "stop";
    json["line speed"] = lineSpeed;
    json["time"] = time;
    json["no"] = 1;
    return text(json);
}

QString preset(quint64 channel, int index, int op)
{
    const char *operation = op == kPresetSet     ? "set"
                            : op == kPresetClear ? "clear"
                            : op == kPresetCall  ? "call"
                                                 : nullptr;
    // Code 17 gives "clear", for instance; a code such as 15 matches none of the three and leaves
    // the pointer null.
    if (!operation)
        return QString();
    Json::Value json = command("preset", channel);
    json["operation"] = operation;
    json["index"] = index;
    return text(json);
}

} // namespace KXPtzRequest
