// Session "upgrade": a firmware file sent to the device, or through it to the cameras of some channels,
// with the transfer's reports passed on as status JSON.
#include "CJsonRequest.h"
#include "ClientSession.h"

#include <cctype>
#include <sstream>

namespace kxwrap {
namespace {

constexpr int kKindUpgrade = 11;
// Channels 0-31 go into the channel word, channel c above into word c / 32 of the eight further words,
// whose word 0 the network client never reads: 255 is the last channel there is room for.
constexpr uint32_t kLastChannel = 255;

struct FileType
{
    const char *text;
    uint32_t code;
};
const FileType kFileTypes[] = {{"normal", 3}, {"talso ipc", 4}, {"kestrova ipc", 5}, {"98c", 6}, {"srp6", 7}};

const char *statusText(uint32_t status)
{
    switch (status) {
    case 390:
        return "upgrade close";
    case 391:
        return "upgrade ok";
    case 392:
        return "read file error";
    case 393:
        return "invalid file";
    case 394:
        return "percent";
    case 395:
        return "version error";
    case 396:
        return "upgrading";
    case 397:
        return "version same";
    case 398:
        return "language error";
    case 399:
        return "user interface";
    case 402:
        return "ipc upgrade error";
    case 764:
        return "write flash progress";
    default:
        return "unknown error";
    }
}

// "1 5 33": each piece a decimal channel of the words; false for anything else. The client's pages end
// every channel with a blank ("1 5 33 "), so one blank at the end closes the list.
bool channelWords(std::string text, KXNetRemoteUpgradeParam &block)
{
    if (text.size() > 1 && text.back() == ' ')
        text.pop_back();
    size_t pos = 0;
    while (pos <= text.size()) {
        const size_t end = std::min(text.find(' ', pos), text.size());
        const std::string piece = text.substr(pos, end - pos);
        if (piece.empty() || piece.size() > 3)
            return false;
        for (char c : piece)
            if (!std::isdigit(static_cast<unsigned char>(c)))
                return false;
        const uint32_t channel = uint32_t(std::stoul(piece));
        if (channel > kLastChannel)
            return false;
        if (channel < 32)
            block.chn_mask |= 1u << channel;
        else
            block.chn_mask_ex[channel / 32] |= 1u << (channel % 32);
        pos = end + 1;
    }
    return true;
}

class upgrade : public client_session<KXNetRemoteUpgradeHandle, kx_upgrade_callback>
{
public:
    upgrade(const std::shared_ptr<CKXDevice> &device, kx_upgrade_callback callback, void *user)
        : client_session(device, kKindUpgrade, "upgrade", KXNetStopRemoteUpgrade, callback, user)
    {}
    ~upgrade() override { stop(); }

    int start(const char *json)
    {
        CJsonRequest request;
        const bool parsed = request.parse(json);
        const std::string file = request.text("file name");
        const std::string type = request.text("file type");
        const std::string channels = request.text("channel");
        const int32_t sleep = request.integer("sleep time");
        if (!parsed || !request.valid()) {
            traceLine("[%s] call <upgrade start> error:kx_parse_json_error\n", tag().c_str());
            return KX_PARSE_JSON_ERROR;
        }
        KXNetRemoteUpgradeParam block{};
        for (const FileType &t : kFileTypes)
            if (type == t.text)
                block.kind = t.code;
        if (block.kind == 0)
            return KX_FAILED;
        if (file.empty())
            return KX_INVALID_ARGUMENT;
        if ((block.kind == 4 || block.kind == 5) && (channels == "all" || !channelWords(channels, block)))
            return KX_INVALID_ARGUMENT;
        block.file_path = file.c_str();
        block.callback = onReport;
        block.user_param = this;
        block.delay = uint32_t(sleep);
        return startLocked([&] { return KXNetStartRemoteUpgradeEx(m_net, &block); }) ? KX_OK : KX_FAILED;
    }

private:
    static void onReport(uint32_t status, uintptr_t param, void *user)
    {
        auto *self = static_cast<upgrade *>(user);
        if (!self)
            return;
        Json::Value v(Json::objectValue);
        v["status"] = statusText(status);
        if (status == 394)
            v["percent"] = Json::UInt64(param);
        // The camera's record is left as the device sent it: its own finished flag ends that camera.
        if (status == 402 && param)
            v["channel"] = reinterpret_cast<const KXNetUpgradeChannelProgress *>(param)->channel;
        const std::string text = writeJson(v);
        self->toUser([&](kx_upgrade_callback callback, void *u) { callback(text.c_str(), nullptr, u); });
    }
};

} // namespace
} // namespace kxwrap

using namespace kxwrap;

extern "C" KXWRAP_API kx_session_handle kx_start_upgrade(kx_device_handle device, const char *json,
                                                         kx_upgrade_callback callback, void *user)
{
    return startDeviceSession(__func__, device, [&](const std::shared_ptr<CKXDevice> &d) {
        auto session = std::make_shared<upgrade>(d, callback, user);
        return session->start(json) == KX_OK ? session : nullptr;
    });
}

extern "C" KXWRAP_API int kx_stop_upgrade(kx_session_handle session)
{
    return stopDeviceSessionCall(__func__, session);
}
