#include "onvif/onvif_translators.h"

#include "CJsonRequest.h"
#include "LanSearch.h"
#include "ShutdownSteps.h"

#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace kxwrap {

struct OnvifSearchContext
{
    kx_json_callback callback;
    void *user;
};

namespace {

struct PtzRow
{
    const char *operation;
    unsigned command;
};
const PtzRow kMoves[] = {{"up", 1},         {"down", 2},        {"left", 3},        {"right", 4},
                         {"up left", 5},    {"up right", 6},    {"down left", 7},   {"down right", 8},
                         {"zoom in", 11},   {"zoom out", 12},   {"focus near", 13}, {"focus far", 14},
                         {"iris open", 15}, {"iris close", 16}, {"auto scan", 21},  {"scan line", 51}};
const PtzRow kPresets[] = {{"set", 91}, {"clear", 92}, {"call", 93}};

template <size_t N> unsigned commandOf(const PtzRow (&rows)[N], const std::string &operation)
{
    for (const PtzRow &row : rows)
        if (operation == row.operation)
            return row.command;
    return 0;
}

// Whether path names a file this process can create or overwrite.
bool writableFile(const std::string &path)
{
    struct stat st
    {
    };
    if (::stat(path.c_str(), &st) == 0)
        return S_ISREG(st.st_mode) && ::access(path.c_str(), W_OK) == 0;
    const size_t slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    return ::stat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode) &&
           ::access(folder.c_str(), W_OK | X_OK) == 0;
}

void searchResult(const SearchDevRsp *record, void *user)
{
    auto *context = static_cast<OnvifSearchContext *>(user);
    if (!context)
        return;
    if (!record) {
        if (context->callback)
            context->callback(nullptr, context->user);
        return;
    }
    if (!context->callback)
        return;
    Json::Value json = searchResultJson(*record);
    json.removeMember("analogy channel number");
    context->callback(writeJson(json).c_str(), context->user);
}

} // namespace

std::mutex onvif_search_modify::s_lock;
KXOnvifSearchHandle onvif_search_modify::search_device_handle_ = nullptr;
std::unique_ptr<OnvifSearchContext> onvif_search_modify::s_context;

int onvif_ptz_control_impl::operator()(const char *json, KXOnvifDeviceHandle client) const
{
    CJsonRequest request;
    if (!request.parse(json))
        return KX_PARSE_JSON_ERROR;
    const std::string type = request.text("ptz type");
    // Read unsigned as the own devices read it: a channel past 31 bits is a negative one, nothing is sent.
    const int32_t channel = int32_t(request.unsignedValue("channel"));
    const std::string operation = request.text("operation");
    PTZControlReq block{};
    unsigned command = 0;
    if (type == "normal") {
        const int32_t speed = request.integer("speed");
        command = commandOf(kMoves, operation);
        block.stop_or_preset = request.text("flag") == "stop" ? 1 : 0;
        block.speed = uint32_t(speed);
    } else if (type == "preset") {
        const int32_t index = request.integer("index");
        command = commandOf(kPresets, operation);
        // The request counts presets from 0, the client from 1.
        block.stop_or_preset = uint32_t(index + 1);
    }
    if (!request.valid())
        return KX_PARSE_JSON_ERROR;
    if (!command || !client || channel < 0)
        return KX_PTZ_PARAM_ERROR;
    block.channel = uint32_t(channel);
    return KXOnvifPTZControl(client, command, &block) ? KX_OK : KX_FAILED;
}

int onvif_capture_from_device::operator()(const char *json, KXOnvifDeviceHandle client)
{
    CJsonRequest request;
    if (!request.parse(json))
        return KX_PARSE_JSON_ERROR;
    const uint32_t channel = request.unsignedValue("channel");
    const std::string picture = request.text("picture name");
    if (!request.valid())
        return KX_PARSE_JSON_ERROR;
    if (!client)
        return KX_NEED_LOGIN;
    KXNetDevCaptureParam block{};
    // A cut path would name another file than the one asked for.
    if (picture.empty() || picture.size() >= sizeof block.path)
        return KX_INVALID_ARGUMENT;
    // The camera's picture is written after this call has returned: a file that cannot be written is
    // refused now, as the own devices' capture refuses it.
    if (!writableFile(picture))
        return KX_FAILED;
    block.channel = channel;
    std::memcpy(block.path, picture.data(), picture.size());
    block.capture_word = 8;
    m_lastAnswer = KXOnvifAsyncCapture(client, &block);
    return m_lastAnswer ? KX_OK : KX_FAILED;
}

int onvif_search_modify::search_device_start(const char *, kx_json_callback callback, void *user)
{
    if (!callback || !user)
        return KX_FAILED;
    // Only one search is controlled at a time: the running one stops first (its end mark frees it).
    search_device_stop();
    // The wrapper's shutdown stops it too, so that no result follows the clean-up.
    addShutdownStep(&onvif_search_modify::search_device_stop);
    std::lock_guard<std::mutex> lock(s_lock);
    s_context = std::make_unique<OnvifSearchContext>(OnvifSearchContext{callback, user});
    KXNetSearchDevParam param{};
    param.callback = &searchResult;
    param.user_param = s_context.get();
    search_device_handle_ = KXOnvifSearchDevStart(&param);
    return KX_OK;
}

void onvif_search_modify::search_device_stop()
{
    std::lock_guard<std::mutex> lock(s_lock);
    // No result or end mark comes once the stop returns: the context can go.
    if (search_device_handle_)
        KXOnvifSearchDevStop(&search_device_handle_);
    s_context.reset();
}

} // namespace kxwrap
