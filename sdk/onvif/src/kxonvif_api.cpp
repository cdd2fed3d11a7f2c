// The exported functions: argument checks, the live object by handle, the call, the result.
#include <kxonvif.h>

#include "OnvifLog.h"
#include "SearchDev.h"

#include <kxcommon/Guarded.h>
#include <kxcommon/HandleTable.h>

#include <atomic>

namespace kxonvif {

namespace {

void logFailure(const char *where, const char *cause)
{
    onvifLog(LogCategory::MsgStatus, "%s failed: %s", where, cause);
}

kxcommon::CHandleTable<SearchDev, KXOnvifSearchHandle> &searches()
{
    static kxcommon::CHandleTable<SearchDev, KXOnvifSearchHandle> table;
    return table;
}

std::atomic<int> g_searchConnectSeconds{0}, g_searchSendSeconds{0}, g_searchReceiveSeconds{0};

} // namespace

} // namespace kxonvif

using namespace kxonvif;

extern "C" KXONVIF_API KXOnvifSearchHandle KXOnvifSearchDevStart(const KXNetSearchDevParam *param)
{
    return kxcommon::guarded(logFailure, "KXOnvifSearchDevStart", KXOnvifSearchHandle(nullptr), [&] {
        if (!param)
            return KXOnvifSearchHandle(nullptr);
        std::shared_ptr<SearchDev> search = SearchDev::start_Search(
            *param, g_searchConnectSeconds.load(), g_searchSendSeconds.load(), g_searchReceiveSeconds.load());
        return search ? searches().add(std::move(search)) : KXOnvifSearchHandle(nullptr);
    });
}

extern "C" KXONVIF_API void KXOnvifSearchDevStop(KXOnvifSearchHandle *search)
{
    kxcommon::guardedVoid(logFailure, "KXOnvifSearchDevStop", [&] {
        if (!search || !*search)
            return;
        std::shared_ptr<SearchDev> live = searches().remove(*search);
        *search = nullptr;
        SearchDev::stop_Search(live);
    });
}

extern "C" KXONVIF_API int KXOnvifSetSeachTimeout(int connectSeconds, int sendSeconds, int receiveSeconds)
{
    g_searchConnectSeconds = connectSeconds;
    g_searchSendSeconds = sendSeconds;
    g_searchReceiveSeconds = receiveSeconds;
    return 1;
}
