// The exported JSON API: handle checks, the typed reading of the request, one call into the device each.
#include <kxwrapper.h>

#include "CJsonRequest.h"
#include "CKXDevice.h"
#include "CallTrace.h"
#include "Capabilities.h"
#include "ShutdownSteps.h"

#include <kxcommon/Guarded.h>
#include <kxnet.h>
#include <kxplay.h>

#include <cstring>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace kxwrap {
namespace {

// Every exported function runs its body through here, directly or through the device helper. The
// failure value is what the caller gets when the body throws, and the name says where. An
// exception leaving this noexcept function would end the process instead of crossing the C
// interface.
template <typename R, typename F> R guarded(const char *where, R failure, F &&body) noexcept
{
    return kxcommon::guarded(&logFailure, where, failure, std::forward<F>(body));
}

// The P2P server block of the network client: two 128-byte address fields with their ports.
struct P2PServerBlock
{
    char mainAddress[128];
    uint32_t mainPort;
    char subAddress[128];
    uint32_t subPort;
    // Two address and port pairs take 2 * 132 = 264 bytes, which leaves 256 here. A new field must
    // be taken out of this array, or the size check below fails.
    uint8_t reserved[520 - 2 * 132];
};
static_assert(sizeof(P2PServerBlock) == 520, "the network client reads 520 bytes");

// The P2P check block: the ID field, the time limit and the service number.
struct P2PCheckBlock
{
    char id[64];
    uint32_t timeOut;
    uint32_t type;
    // Fills the block up to 64 + 4 + 4 + 184 = 256 bytes. No assertion guards this sum, so a
    // changed field needs this length changed with it.
    uint8_t reserved[184];
};

constexpr size_t kMaxP2PDirectory = 259;
const char kLogFileName[] = "/KXNetLog.txt";

// Copies text with its zero byte into a fixed field; false (nothing copied) when it does not fit.
template <size_t N> bool copyField(char (&field)[N], const std::string &text)
{
    // The terminating zero needs a place too: a field of 128 bytes takes 127 characters and
    // refuses 128.
    if (text.size() >= N)
        return false;
    std::memcpy(field, text.c_str(), text.size() + 1);
    return true;
}

// Shared by both log entries. The request is read and checked in full first, so a refused one
// neither deletes a log file nor reaches the network client.
int initLog(const char *json)
{
    CJsonRequest request;
    const bool parsed = request.parse(json);
    const std::string directory = request.text("directory");
    const int32_t maxSize = request.integer("max size");
    const bool p2pLog = request.flag("enable p2p log");
    if (!parsed || !request.valid())
        return KX_PARSE_JSON_ERROR;
    KXNetLogParam block{};
    // The complete path has to fit, file name included, so the longest usable directory is shorter
    // than the field by that name and the zero byte.
    if (!copyField(block.log_path, directory + kLogFileName))
        return KX_INVALID_ARGUMENT;
    block.gEnableP2PStatus = p2pLog ? 1 : 0;
    block.log_dir = directory.c_str();
    struct stat st
    {
    };
    // An oversized log is deleted before the network client is given its path. With a maximum of
    // 1000, a file of 1001 bytes goes and one of 1000 stays; a maximum of 0 keeps a file of any
    // size. Other things than regular files are left alone.
    if (maxSize != 0 && ::stat(block.log_path, &st) == 0 && S_ISREG(st.st_mode) &&
        st.st_size > static_cast<off_t>(maxSize))
        ::unlink(block.log_path);
    KXNetInitLog(&block);
    return KX_OK;
}

// The device of a call that takes one; the function's answer for a dead handle otherwise.
template <typename R, typename F> R onDevice(const char *where, kx_device_handle handle, R failure, F &&body)
{
    return guarded(where, failure, [&]() -> R {
        // This shared pointer keeps the device alive until the body returns, even when another
        // thread destroys the handle meanwhile.
        std::shared_ptr<CKXDevice> device = findDevice(handle);
        return device ? body(*device) : failure;
    });
}

// Common end of both exported logins. A missing parameter block gets the same answer as a dead
// handle, since the handle is read from the block.
int login(const device_login_param *param)
{
    if (!param)
        return KX_NULL_DEVICE;
    // The cast fixes the helper's result type to int, so the body's result comes back as a plain
    // int.
    return onDevice("kx_device_login", param->device, int(KX_NULL_DEVICE),
                    [&](CKXDevice &device) { return device.login(*param); });
}

// Answers both capability questions, which share one request form. A dead handle, an unreadable
// request and an exception all give 0, so the caller cannot tell them from a plain "no".
int capability(kx_device_handle handle, const char *json, bool authority)
{
    return onDevice(authority ? "kx_has_authority" : "kx_has_ability", handle, 0, [&](CKXDevice &device) {
        CJsonRequest request;
        const bool parsed = request.parse(json);
        const std::string term = request.text("term");
        const uint32_t channel = request.unsignedValue("channel");
        if (!parsed || !request.valid())
            return 0;
        // A copy taken under the connection's state lock, so a report arriving during the
        // evaluation cannot change the block halfway.
        const DevInfoBlock info = device.conn().devInfo();
        if (authority)
            return hasAuthority(info, term, channel);
        // A channel past 31 bits is no channel: it reads as a record of zeros.
        const int ch = channel > 0x7FFFFFFF ? -1 : int(channel);
        return hasAbility(info, device.conn().wholeStatus(), device.conn().channelStatusRecord(ch), term);
    });
}

} // namespace
} // namespace kxwrap

using namespace kxwrap;

// Reads and checks the whole request before the first call into a library, so a refused request
// changes nothing. Each setting is optional, and one that is absent leaves its library call out.
extern "C" KXWRAP_API int kx_sdk_wrapper_init(const char *json)
{
    return guarded(__func__, int(KX_PARSE_JSON_ERROR), [&]() -> int {
        CJsonRequest request;
        const bool parsed = request.parse(json);
        const std::string directory = request.text("pemra p2p directory");
        // Asked separately because a missing key and a given 0 must differ: 0 is passed on to the
        // player, a missing key is not.
        const bool hasDecodeNumber = request.has("max hardware decode num");
        const int32_t decodeNumber = request.integer("max hardware decode num");
        const std::string mainAddress = request.text("jw main server addr");
        const uint32_t mainPort = request.unsignedValue("jw main server port");
        const std::string subAddress = request.text("jw sub server addr");
        const uint32_t subPort = request.unsignedValue("jw sub server port");
        if (!parsed || !request.valid())
            return KX_PARSE_JSON_ERROR;
        P2PServerBlock servers{};
        const bool useMain = !mainAddress.empty() && mainPort != 0;
        // A sub server counts only beside a complete main server. A request with just a sub
        // address and port is accepted, but no server block is sent.
        const bool useSub = useMain && !subAddress.empty() && subPort != 0;
        // Lengths are tested here together with the copying. Servers that will not be used are not
        // copied, so their length does not matter.
        if (directory.size() > kMaxP2PDirectory ||
            (useMain && !copyField(servers.mainAddress, mainAddress)) ||
            (useSub && !copyField(servers.subAddress, subAddress)))
            return KX_INVALID_ARGUMENT;
        if (!directory.empty())
            KXNetInitPR2PPath(directory.c_str());
        if (hasDecodeNumber)
            KXPlaySetMaxHardwareDecodeNumber(decodeNumber);
        // The ports are filled in only now; an unused sub server stays all zeros in the block.
        if (useMain) {
            servers.mainPort = mainPort;
            if (useSub)
                servers.subPort = subPort;
            KXNetInitP2PServerInfo(&servers);
        }
        return KX_OK;
    });
}

extern "C" KXWRAP_API int kx_init_log(const char *json)
{
    return guarded(__func__, int(KX_PARSE_JSON_ERROR), [&] { return initLog(json); });
}

extern "C" KXWRAP_API int kx_sdk_wrapper_uninit(const char *)
{
    return guarded(__func__, int(KX_OK), []() -> int {
        runShutdownSteps();
        return KX_OK;
    });
}

extern "C" KXWRAP_API int kx_init_log_ex(const init_log_ex_param *param)
{
    return guarded(__func__, int(KX_FAILED), [&]() -> int {
        if (!param)
            return KX_FAILED;
        // Set before the JSON is looked at, so the new trace callback stays in place even when the
        // text is null and the call answers KX_FAILED.
        setTraceCallback(param->callback);
        return param->json ? initLog(param->json) : KX_FAILED;
    });
}

extern "C" KXWRAP_API kx_device_handle kx_create_device(void)
{
    return guarded(__func__, kx_device_handle(nullptr),
                   [] { return addDevice(std::make_shared<CKXDevice>()); });
}

// The handle is released first and the device logged out second. The explicit logout matters
// because another running call may still share the device and delay its destructor. A handle that
// yields no device is also answered with KX_OK.
extern "C" KXWRAP_API int kx_destroy_device(kx_device_handle handle)
{
    return guarded(__func__, int(KX_OK), [&] {
        if (std::shared_ptr<CKXDevice> device = releaseDevice(handle))
            device->logout();
        return int(KX_OK);
    });
}

extern "C" KXWRAP_API int kx_device_login(kx_device_handle device, const char *json,
                                          kx_status_callback status_callback,
                                          kx_json_alarm_callback json_alarm_callback, void *user)
{
    // Starts zeroed, so fields of the block that this shorter form does not offer stay null or 0.
    device_login_param param{};
    param.device = device;
    param.json = json;
    param.status_callback = status_callback;
    param.json_alarm_callback = json_alarm_callback;
    param.user = user;
    return login(&param);
}

extern "C" KXWRAP_API int kx_device_login_ex(const device_login_param *param)
{
    return login(param);
}

// Ends the login only; the handle remains registered until it is destroyed.
extern "C" KXWRAP_API int kx_device_logout(kx_device_handle handle)
{
    return onDevice(__func__, handle, int(KX_NULL_DEVICE), [](CKXDevice &device) { return device.logout(); });
}

extern "C" KXWRAP_API int kx_reset_connection(kx_device_handle handle)
{
    return onDevice(__func__, handle, int(KX_NULL_DEVICE), [](CKXDevice &device) {
        device.reset_connection();
        return int(KX_OK);
    });
}

extern "C" KXWRAP_API int kx_send_simple_command(kx_device_handle handle, const simple_command_param *param)
{
    return onDevice(__func__, handle, int(KX_NULL_DEVICE), [&](CKXDevice &device) -> int {
        if (!param)
            return KX_INVALID_ARGUMENT;
        // The network client sends as many bytes as the structure's own length word claims.
        if (param->data && param->data_length) {
            uint32_t claimed = 0;
            // Fewer than four bytes cannot hold the length word that is read next.
            if (param->data_length < 4)
                return KX_INVALID_ARGUMENT;
            // Copied rather than read through a cast pointer, because the caller's buffer may have
            // any alignment. With 12 bytes given, a claimed 12 passes and a claimed 16 is refused,
            // as it would make the client read past the buffer.
            std::memcpy(&claimed, param->data, 4);
            if (claimed > param->data_length)
                return KX_INVALID_ARGUMENT;
        }
        return device.send_simple_command(*param);
    });
}

extern "C" KXWRAP_API int kx_cms_register_callback(kx_device_handle handle,
                                                   const cms_register_callback_param *param)
{
    return onDevice(__func__, handle, int(KX_NULL_SESSION), [&](CKXDevice &device) -> int {
        if (!param)
            return KX_NULL_SESSION;
        device.setMessage35Callback(param->callback, param->user);
        return KX_OK;
    });
}

extern "C" KXWRAP_API int kx_get_login_rsp(kx_device_handle handle, char *buffer, int buffer_size)
{
    return onDevice(__func__, handle, int(KX_NULL_DEVICE), [&](CKXDevice &device) -> int {
        if (!buffer)
            return KX_NULL_DEVICE;
        const std::string text = device.get_login_rsp();
        // The text needs room for its zero byte: 100 characters require a buffer of 101. Both
        // sides are compared as signed 64-bit values, so a negative size is refused instead of
        // turning into a huge one. An empty answer gives the same result, so a larger buffer does
        // not always help.
        if (text.empty() || int64_t(text.size()) >= int64_t(buffer_size))
            return KX_BUFFER_TOO_SMALL;
        std::memcpy(buffer, text.c_str(), text.size() + 1);
        return KX_OK;
    });
}

extern "C" KXWRAP_API int kx_get_device_type(kx_device_handle handle)
{
    // The -1 stands for a dead handle or an exception. A device that has not logged in yet is read
    // from its zero-filled block.
    return onDevice(__func__, handle, -1,
                    [](CKXDevice &device) { return DevInfoView(device.conn().devInfo()).kind(); });
}

extern "C" KXWRAP_API int kx_get_channel_number(kx_device_handle handle)
{
    return onDevice(__func__, handle, -1,
                    [](CKXDevice &device) { return int(loginValue(device.conn().devInfo(), "ChannelNum")); });
}

extern "C" KXWRAP_API int kx_get_analogy_channel_number(kx_device_handle handle)
{
    return onDevice(__func__, handle, -1, [](CKXDevice &device) {
        return int(loginValue(device.conn().devInfo(), "AnalogChNum"));
    });
}

extern "C" KXWRAP_API int kx_has_authority(kx_device_handle device, const char *json)
{
    return capability(device, json, true);
}

extern "C" KXWRAP_API int kx_has_ability(kx_device_handle device, const char *json)
{
    return capability(device, json, false);
}

extern "C" KXWRAP_API int kx_check_p2p_status(const char *json, kx_json_callback callback, void *user)
{
    return guarded(__func__, int(KX_PARSE_JSON_ERROR), [&]() -> int {
        CJsonRequest request;
        const bool parsed = request.parse(json);
        const std::string id = request.text("p2p id");
        const std::string type = request.text("p2p type");
        const uint32_t timeOut = request.unsignedValue("time out");
        if (!parsed || !request.valid())
            return KX_PARSE_JSON_ERROR;
        P2PCheckBlock check{};
        // All parts of the request are required, the callback too, and the ID may have at most 63
        // characters.
        if (id.empty() || !callback || timeOut == 0 || type.empty() || !copyField(check.id, id))
            return KX_INVALID_ARGUMENT;
        check.timeOut = timeOut;
        // A type name that is not known is not refused; it becomes number 0.
        check.type = p2pTypeNumber(type);
        int32_t answer[64];
        std::memset(answer, 0, sizeof answer);
        answer[0] = -1;
        if (KXNetCheckP2POnlineStatus(&check) != 0)
            return KX_FAILED;
        Json::Value status(Json::objectValue);
        status["status"] = answer[0];
        // Runs on the calling thread before this function returns. The text is a temporary, so the
        // callback must copy what it wants to keep.
        callback(writeJson(status).c_str(), user);
        return KX_OK;
    });
}

extern "C" KXWRAP_API int kx_register_p2p_process_callback(kx_json_callback callback, void *user)
{
    return guarded(__func__, int(KX_FAILED), [&] {
        // Callback and user pointer go straight to the network client; the wrapper neither stores
        // nor wraps them.
        return KXNetRegisterP2PProcessCallback(callback, user) == 0 ? int(KX_OK) : int(KX_FAILED);
    });
}

extern "C" KXWRAP_API int kx_destroy_p2p_resource_enter_background(void)
{
    return guarded(__func__, int(KX_OK), [] {
        KXNetP2PEnterBackgroundDestroy();
        return int(KX_OK);
    });
}
