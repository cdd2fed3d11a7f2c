// A snapshot taken by the device itself and written by the network client into a local file.
#include "CJsonRequest.h"
#include "RequestGuard.h"

#include <kxnet.h>

#include <cstring>

using namespace kxwrap;

extern "C" KXWRAP_API int kx_capture_picture_from_device(kx_device_handle device, const char *json)
{
    return onDeviceRequest(__func__, device, int(KX_NULL_DEVICE), [&](const std::shared_ptr<CKXDevice> &d) {
        const std::string tag = d->conn().tag();
        CJsonRequest request;
        const bool parsed = request.parse(json);
        const uint32_t channel = request.unsignedValue("channel");
        const std::string path = request.text("picture name");
        if (!parsed || !request.valid()) {
            traceLine("[%s] call <capture_from_device> error:kx_parse_json_error\n", tag.c_str());
            return int(KX_PARSE_JSON_ERROR);
        }
        const KXNetConnectionHandle net = d->conn().netHandle();
        if (!net) {
            traceLine("[%s ch:%d] call <capture_from_device> error:kx_need_login_first\n", tag.c_str(), int(channel));
            return int(KX_NEED_LOGIN);
        }
        KXNetDevCaptureParam block{};
        // A cut path would name another file than the one asked for.
        if (path.empty() || path.size() >= sizeof block.path)
            return int(KX_INVALID_ARGUMENT);
        block.channel = channel;
        std::memcpy(block.path, path.c_str(), path.size() + 1);
        block.capture_word = 8;
        return KXNetCapture(net, &block) ? int(KX_OK) : int(KX_FAILED);
    });
}
