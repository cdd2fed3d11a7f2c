// PTZ commands of the live-view page: each signal of the PTZ panel becomes one JSON request for the camera
// of the grid's selected cell, handed unchanged to the vendor dispatch.
#include "KXPreview.h"
#include "ui_KXPreview.h"

#include "widgets/CXmlLanguage.h"
#include "devices/DeviceIteminfo.h"
#include "devices/KXChannelRights.h"
#include "widgets/KXKitServices.h"
#include "logs/KXLog.h"
#include "KXPtzRequest.h"
#include "KXVideoScreen.h"
#include "widgets/Model_MsgHelper.h"
#include "PTZControlWidget.h"
#include "PreviewVideoFrame.h"
#include "devices/devBase.h"
#include "devices/kxChannelData.h"

namespace {

constexpr int kTextNoPtzRight = 183;
constexpr int kResultNoRight = -18;

void showText(int id)
{
    if (Model_MsgHelper *helper = KXKitServices::getMsgHelper())
        *helper << LoadStringFromID(id);
}

void logPtz(kxChannelData *channel)
{
    if (KXLog *log = KXLog::instance())
        log->PtzCtr(channel);
}

// The camera a command goes to: the selected cell's channel and its logged-in device object.
struct PtzTarget
{
    kxChannelData *channel = nullptr;
    devBase *device = nullptr;
};

// No device when nothing is to be sent; a channel without the right also shows text 183.
PtzTarget ptzTarget(KXVideoScreen *grid)
{
    PtzTarget target;
    PreviewVideoFrame *cell = grid ? grid->selectedVideo() : nullptr;
    kxChannelData *channel = cell ? cell->getChannel() : nullptr;
    if (!channel)
        return target;
    if (!KXChannelRights::allows(KXChannelRight::PTZCtrl, channel)) {
        showText(kTextNoPtzRight);
        return target;
    }
    DeviceIteminfo *entry = channel->getDevice();
    // A device logged out meanwhile has no device object to send with.
    if (!entry || !entry->m_pDev)
        return target;
    target.channel = channel;
    target.device = entry->m_pDev;
    return target;
}

// Movement and cruise: the device's refusal of the user shows text 183, an accepted start is logged.
void sendAndLog(const PtzTarget &target, const QString &request, bool start)
{
    const int result = target.device->ptzOperator(request);
    if (result == kResultNoRight)
        showText(kTextNoPtzRight);
    else if (result == 0 && start)
        logPtz(target.channel);
}

} // namespace

void KXPreview::ptzNormalRes(int Type, bool flag, int Speed)
{
    const PtzTarget target = ptzTarget(m_pVideoScreen);
    if (!target.device)
        return;
    const QString request = KXPtzRequest::normal(target.channel->getChNo(), Type, flag, Speed);
    if (!request.isEmpty())
        sendAndLog(target, request, flag);
}

void KXPreview::ptzCruiseRes(int Type, bool flag, int Intervals)
{
    const PtzTarget target = ptzTarget(m_pVideoScreen);
    if (target.device)
        sendAndLog(target, KXPtzRequest::cruise(target.channel->getChNo(), Type, flag, Intervals), flag);
}

void KXPreview::ptzPresetRes(int row, int op)
{
    const PtzTarget target = ptzTarget(m_pVideoScreen);
    if (!target.device)
        return;
    const QString request = KXPtzRequest::preset(target.channel->getChNo(), row, op);
    if (request.isEmpty())
        return;
    // The panel keeps its own preset table: it is told the change whatever the device answered.
    target.device->ptzOperator(request);
    if (op == KXPtzRequest::kPresetSet)
        ui->m_pPtzControl->presetEditSuccess();
    else if (op == KXPtzRequest::kPresetClear)
        ui->m_pPtzControl->presetDeleteSuccess();
    else
        logPtz(target.channel);
}
