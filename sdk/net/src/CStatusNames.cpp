/*
 * Translates status numbers into their identifier texts through a constant table that is searched
 * from top to bottom. The table is built at compile time by a macro that takes number and text
 * from the same token, so the two cannot drift apart. Nothing is allocated or changed at run time,
 * which lets several threads look names up at once without a lock.
 */
#include "CStatusNames.h"

#include <kxnet.h>

namespace kxnet {
namespace {

struct StatusName
{
    uint32_t status;
    const char *name;
};

// The # operator takes the argument as spelled, so the text is the identifier even if that
// identifier is itself a macro. The cast gives every entry the same unsigned type and avoids a
// narrowing error in the braces when a constant is signed.
#define KX_STATUS(name)                                                                                      \
    {                                                                                                        \
        uint32_t(name), #name                                                                                \
    }
// If two identifiers share a number, the earlier entry supplies the name, so the order of the rows
// matters for such pairs. A new status needs a row here, or its number is logged as unknown.
constexpr StatusName kStatusNames[] = {
    KX_STATUS(KXNetMsgConnectStart),
    KX_STATUS(KXNetMsgConnectSuccess),
    KX_STATUS(KXNetMsgConnectFail),
    KX_STATUS(KXNetMsgConnectClosed),
    KX_STATUS(KXNetMsgConnectStop),
    KX_STATUS(KXNetMsgLoginRequest),
    KX_STATUS(KXNetMsgLoginSuccess),
    KX_STATUS(KXNetMsgLoginUserLogined),
    KX_STATUS(KXNetMsgLoginNoUserName),
    KX_STATUS(KXNetMsgLoginPasswordError),
    KX_STATUS(KXNetMsgLoginFail),
    KX_STATUS(KXNetMsgLoginNoRight),
    KX_STATUS(KXNetMsgIpFilter),
    KX_STATUS(KXNetMsgOverMaxUser),
    KX_STATUS(KXNetMsgLoginUserDisable),
    KX_STATUS(KXNetMsgLoginForceChangePWD),
    KX_STATUS(KXNetMsgLoginForceCloseBrowser),
    KX_STATUS(KXNetMsgLoginForbidIP),
    KX_STATUS(KXNetMsgAdminIsLogin),
    KX_STATUS(KXNetTypeP2P),
    KX_STATUS(KXNetTypeP2PRelay),
    KX_STATUS(KXNetTypeP2PLAN),
    KX_STATUS(KXNetMsgPushParamSent),
    KX_STATUS(KXNetMsgPushParamFail),
    KX_STATUS(KXNetMsgSavePasswordSent),
    KX_STATUS(KXNetMsgSavePasswordFail),
    KX_STATUS(KXNetMsgResolvedPort),
    KX_STATUS(KXNetMsgPreviewWaitLogin),
    KX_STATUS(KXNetMsgPreviewOpenStream),
    KX_STATUS(KXNetMsgPreviewOpenStreamSuccess),
    KX_STATUS(KXNetMsgPreviewOpenStreamFail),
    KX_STATUS(KXNetMsgPreviewStreamClosed),
    KX_STATUS(KXNetMsgPreviewMaxPrevNumErr),
    KX_STATUS(KXNetMsgPreviewNetworkFrameArrive),
    KX_STATUS(KXNetMsgNoPreviewAuth),
    KX_STATUS(KXNetMsgDownloadRecordClosed),
    KX_STATUS(KXNetMsgDownloadRecordOK),
    KX_STATUS(KXNetMsgDownloadRecordNoFile),
    KX_STATUS(KXNetMsgDownloadRecordFail),
    KX_STATUS(KXNetMsgDownloadRecordStoreFail),
    KX_STATUS(KXNetMsgDownloadRecordPercent),
    KX_STATUS(KXNetMsgRecordPlayClosed),
    KX_STATUS(KXNetMsgRecordPlayNoData),
    KX_STATUS(KXNetMsgRecordPlayWaitLogin),
    KX_STATUS(KXNetMsgRecordPlayOpenStream),
    KX_STATUS(KXNetMsgRecordPlayOpenStreamSuccess),
    KX_STATUS(KXNetMsgRecordPlayOpenStreamFail),
    KX_STATUS(KXNetMsgRecordPlayDevicePlayback),
    KX_STATUS(KXNetMsgRecordPlayHDDFormat),
    KX_STATUS(KXNetMsgNoBandWidth),
    KX_STATUS(KXNetMsgRecordPlayIFrameEnd),
    KX_STATUS(KXNetMsgNoPlaybackAuth),
    KX_STATUS(KXNetMsgIsModifyHdd),
    KX_STATUS(KXMetMsgPreviewActivateFaile),
    KX_STATUS(KXNetMsgRecordPlayNetworkFrameArrive),
    KX_STATUS(KXNetMsgDualtalkClosed),
    KX_STATUS(KXNetEDualtalkBusy),
    KX_STATUS(KXNetMsgRemoteUpgradeClosed),
    KX_STATUS(KXNetMsgRemoteUpgradeOK),
    KX_STATUS(KXNetMsgRemoteUpgradeReadFileFail),
    KX_STATUS(KXNetMsgRemoteUpgradeInvalidFile),
    KX_STATUS(KXNetMsgRemoteUpgradePercent),
    KX_STATUS(KXNetMsgRemoteUpgradeVerError),
    KX_STATUS(KXNetMsgRemoteUpgrading),
    KX_STATUS(KXNetMsgRemoteUpgradeVerSame),
    KX_STATUS(KXNetMsgRemoteUpgradeLanguageError),
    KX_STATUS(KXNetMsgRemoteInUserInterface),
    KX_STATUS(KXNetMsgRemoteUpgradeIPCPercent),
    KX_STATUS(MsgRemoteUpgradeWriteFlashInProgress),
};
#undef KX_STATUS

} // namespace

const char *statusName(uint32_t status)
{
    for (const StatusName &s : kStatusNames)
        if (s.status == status)
            return s.name;
    // The result is a string literal on each path: it is not null, lives as long as the program
    // and must not be freed by the caller.
    return "unknown";
}

} // namespace kxnet
