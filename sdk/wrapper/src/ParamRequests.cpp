// Parameter-page requests of the JSON API; the pages and their table are in params/.
#include "ParamPageTable.h"
#include "RequestGuard.h"

using namespace kxwrap;

extern "C" KXWRAP_API int kx_query_param(kx_device_handle device, const char *request, char *answer,
                                         int answer_size)
{
    return onDeviceRequest(__func__, device, int(KX_NULL_DEVICE), [&](const std::shared_ptr<CKXDevice> &d) {
        return queryParam(d, request, answer, answer_size);
    });
}

extern "C" KXWRAP_API int kx_set_param(kx_device_handle device, const char *request, const char *data)
{
    return onDeviceRequest(__func__, device, int(KX_NULL_DEVICE),
                           [&](const std::shared_ptr<CKXDevice> &d) { return setParam(d, request, data); });
}
