// PTZ commands of own devices, old and new form: the request's words become a command number and the
// 44-byte PTZ block; one blocking send, no state.
#include "CJsonRequest.h"
#include "RequestGuard.h"

#include <kxnet.h>

#include <cstring>
#include <string>

namespace kxwrap {
namespace {

// One operation word and its command number. Only kNewNormal needs direction; the old form and the
// presets leave it 0 because their parameters are built without it.
struct Word
{
    const char *text;
    int32_t command;
    uint32_t direction; // the new form's first parameter on "start"
};

const Word kOldNormal[] = {{"up", 1, 0},          {"down", 2, 0},         {"left", 3, 0},       {"right", 4, 0},
                           {"up left", 5, 0},     {"up right", 6, 0},     {"down left", 7, 0},  {"down right", 8, 0},
                           {"zoom in", 11, 0},    {"zoom out", 12, 0},    {"focus near", 13, 0}, {"focus far", 14, 0},
                           {"iris open", 15, 0},  {"iris close", 16, 0},  {"auto scan", 21, 0}, {"scan line", 51, 0}};
const Word kPreset[] = {{"set", 91, 0}, {"clear", 92, 0}, {"call", 93, 0}};
// Opposite movements share a command and differ only in direction: 103 with 0 zooms out and with 1
// zooms in, and 104 works the same way for focus near and far.
const Word kNewNormal[] = {{"restore", 100, 0},    {"zoom position", 101, 0}, {"focus position", 102, 0},
                           {"zoom out", 103, 0},   {"zoom in", 103, 1},       {"focus near", 104, 0},
                           {"focus far", 104, 1},  {"auto focus", 105, 0},    {"refresh", 107, 0}};

// Returns a pointer into the table, which lives as long as the program, or null when no row has
// exactly this text.
template <size_t N> const Word *find(const Word (&table)[N], const std::string &text)
{
    for (const Word &w : table)
        if (text == w.text)
            return &w;
    return nullptr;
}

void put32(KXNetPTZControlParam &block, size_t word, uint32_t value)
{
    // Words 1 to 4 follow channel, flag and command in the block's bytes 4 to 19.
    uint8_t *bytes = reinterpret_cast<uint8_t *>(&block);
    // Word 2, for example, lands in bytes 8 to 11. word must stay below 11 to remain within the 44
    // bytes.
    std::memcpy(bytes + 4 * word, &value, 4);
}

int send(const std::shared_ptr<CKXDevice> &device, const char *what, int32_t command, KXNetPTZControlParam &block)
{
    const int sent = KXNetPTZControl(device->conn().netHandle(), command, &block);
    traceLine("[%s] call <%s> result:%s\n", device->conn().tag().c_str(), what, sent ? "success" : "fail");
    // Missing rights keep a code of their own; other failures are folded into KX_FAILED.
    if (sent == KXNET_OK)
        return KX_OK;
    return sent == KXNET_NO_AUTHORITY ? KX_NO_RIGHT : KX_FAILED;
}

int ptz(const std::shared_ptr<CKXDevice> &device, const char *json, bool newForm)
{
    const char *name = newForm ? "new_ptz_control" : "ptz_control";
    const std::string tag = device->conn().tag();
    CJsonRequest request;
    const bool parsed = request.parse(json);
    const std::string type = request.text("ptz type");
    const std::string operation = request.text("operation");
    const std::string flag = request.text("flag");
    // A number above 2147483647 turns negative here and is refused by the channel check before
    // sending.
    const int32_t channel = int32_t(request.unsignedValue("channel"));
    if (!parsed || !request.valid()) {
        traceLine("[%s] call <%s start> error:kx_parse_json_error\n", tag.c_str(), name);
        return KX_PARSE_JSON_ERROR;
    }
    const bool stop = flag == "stop";
    KXNetPTZControlParam block{};
    const Word *word = nullptr;
    std::string what = std::string(name) + " start " + type;
    if (type == "normal") {
        word = newForm ? find(kNewNormal, operation) : find(kOldNormal, operation);
        const int32_t speed = request.integer("speed");
        put32(block, 0, uint32_t(channel));
        // An unknown operation has no row to take the direction from. New form: "zoom in" sends 1
        // on "start", 2 on "stop" and 0 for another flag. Old form: 1 on "stop", otherwise 0.
        if (word)
            put32(block, 1, newForm ? (stop ? 2 : flag == "start" ? word->direction : 0) : (stop ? 1 : 0));
        put32(block, 2, uint32_t(speed));
    } else if (type == "preset" && !newForm) {
        word = find(kPreset, operation);
        put32(block, 0, uint32_t(channel));
        // The request counts presets from 0 and the block from 1, so index 0 is sent as 1.
        put32(block, 1, uint32_t(request.integer("index") + 1));
        put32(block, 2, 3);
    } else if (type == "cruise" && !newForm) {
        // Static because word still points to it after this branch has ended.
        static const Word cruise{"cruise", 51, 0};
        word = &cruise;
        put32(block, 0, uint32_t(channel));
        put32(block, 1, stop ? 1 : 0);
        put32(block, 2, 1);
        put32(block, 3, request.unsignedValue("time"));
        // The live-view page writes the speed as "line speed"; older callers sent "speed".
        put32(block, 4,
              request.has("line speed") ? request.unsignedValue("line speed") : request.unsignedValue("speed"));
    }
    // Asked a second time because speed, index, time and line speed were read after the first
    // check.
    if (!request.valid()) {
        traceLine("[%s] call <%s start> error:kx_parse_json_error\n", tag.c_str(), name);
        return KX_PARSE_JSON_ERROR;
    }
    // A null word covers an unknown type, an unknown operation, and a preset or cruise asked for
    // in the new form, which accepts only "normal".
    if (!word || channel < 0 || !device->conn().netHandle()) {
        traceLine("[%s] call <%s start> error:kx_parse_ptz_param_error\n", tag.c_str(), name);
        return KX_PTZ_PARAM_ERROR;
    }
    return send(device, what.c_str(), word->command, block);
}

} // namespace
} // namespace kxwrap

using namespace kxwrap;

extern "C" KXWRAP_API int kx_ptz_control(kx_device_handle device, const char *json)
{
    return onDeviceRequest(__func__, device, int(KX_NULL_DEVICE),
                           [&](const std::shared_ptr<CKXDevice> &d) { return ptz(d, json, false); });
}

extern "C" KXWRAP_API int kx_new_ptz_control(kx_device_handle device, const char *json)
{
    return onDeviceRequest(__func__, device, int(KX_NULL_DEVICE),
                           [&](const std::shared_ptr<CKXDevice> &d) { return ptz(d, json, true); });
}
