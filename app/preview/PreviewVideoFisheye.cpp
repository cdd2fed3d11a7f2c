// The live cell's fisheye window and the fisheye test the control bar offers it by.
#include "PreviewVideo.h"

#include <QPointer>

#include "widgets/CXmlLanguage.h"
#include "devices/DeviceIteminfo.h"
#include "widgets/Dialog_Base.h"
#include "FisheyeWidget.h"
#include "devices/KXDevParamWrap.h"
#include "widgets/KXKitServices.h"
#include "widgets/Model_MsgHelper.h"
#include "shell/Model_ServiceLocator.h"
#include "devices/kxChannelData.h"

namespace {

constexpr int kTextFisheye = 88;
constexpr int kTextNotOwnDevice = 1147;
constexpr int kOwnVendor = 0;

} // namespace

bool PreviewVideo::isFisheyeChannel(const kxChannelData *channel)
{
    const DeviceIteminfo *entry = channel ? channel->getDevice() : nullptr;
    return entry && entry->m_pParamWrap && entry->m_pParamWrap->isSupportFisheye(channel->getChNo());
}

void PreviewVideo::openFisheye()
{
    kxChannelData *channel = m_pChannel;
    if (!channel)
        return;
    if (Model_ServiceLocator::getChFactoryType(channel) != kOwnVendor) {
        if (Model_MsgHelper *helper = KXKitServices::getMsgHelper())
            *helper << LoadStringFromID(kTextNotOwnDevice);
        return;
    }
    const bool soundWasOn = isSoundOn();
    channel->setStreamType(MainStream);
    auto *window = new FisheyeWidget(channel, nullptr);
    window->setBtnStatus(m_fishStatus);
    stopVideo(true);

    // The frame owns the window from here on and destroys it with itself.
    Dialog_Base dialog(window, LoadStringFromID(kTextFisheye), nullptr, true);
    dialog.setMaxOrMinEnable(true);
    dialog.activateWindow();
    dialog.raise();
    QPointer<PreviewVideo> self(this);
    dialog.exec();

    window->stopPreview();
    // The grid may have gone while the dialog ran.
    if (!self)
        return;
    window->getBtnStatus(m_fishStatus);
    startPreview();
    if (soundWasOn)
        openSound();
}
