// Asynchronous JSON requests: the caller's block goes to the network client as it is, the answers straight
// to the caller's callback. The handle is the network client's request id.
#include "RequestGuard.h"

#include <kxnet.h>

using namespace kxwrap;

namespace {

void *handleOf(uint32_t id)
{
    return reinterpret_cast<void *>(uintptr_t(id));
}

// The caller's block as the network client takes it, but for the callback, which is the request's own.
template <typename Param> KXNetParamJsonParam blockOf(const Param &param)
{
    KXNetParamJsonParam block{};
    block.main_type = param.message_type;
    block.param = param.payload;
    block.param_size = param.payload_length;
    block.user_param = param.user;
    block.final_flag = param.flag;
    return block;
}

} // namespace

extern "C" KXWRAP_API void *kx_start_async_query_json(kx_device_handle device, const async_query_json_param *param)
{
    return onDeviceRequest(__func__, device, static_cast<void *>(nullptr),
                           [&](const std::shared_ptr<CKXDevice> &d) -> void * {
                               if (!param)
                                   return nullptr;
                               KXNetParamJsonParam block = blockOf(*param);
                               block.callback.query = param->callback;
                               return handleOf(KXNetAsyncStartQueryParamJson(d->conn().netHandle(), &block));
                           });
}

extern "C" KXWRAP_API void *kx_start_async_set_json(kx_device_handle device, const async_set_json_param *param)
{
    return onDeviceRequest(__func__, device, static_cast<void *>(nullptr),
                           [&](const std::shared_ptr<CKXDevice> &d) -> void * {
                               if (!param)
                                   return nullptr;
                               KXNetParamJsonParam block = blockOf(*param);
                               if (param->message_type == 429)
                                   block.callback.set = param->callback.set;
                               else
                                   block.callback.other = param->callback.other;
                               return handleOf(KXNetAsyncStartSetParamJson(d->conn().netHandle(), &block));
                           });
}

extern "C" KXWRAP_API int kx_stop_async_json(kx_device_handle device, void *request)
{
    if (!request)
        return KX_NULL_SESSION;
    return onDeviceRequest(__func__, device, int(KX_NULL_SESSION), [&](const std::shared_ptr<CKXDevice> &d) {
        const KXNetConnectionHandle net = d->conn().netHandle();
        if (!net)
            return int(KX_FAILED);
        // Queries and sets share the id space of the connection's requests.
        const uint32_t id = uint32_t(reinterpret_cast<uintptr_t>(request));
        KXNetAsyncStopQueryParamJson(net, id);
        KXNetAsyncStopSetParamJson(net, id);
        return int(KX_OK);
    });
}
