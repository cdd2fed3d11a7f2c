/*
 * Hands two factory lambdas to the live view and device management code; each builds its dialog
 * when called, and the rename maker yields a null pointer for a null channel.
 */
#include "KXChannelSettingsRegistration.h"

#include "PreviewVideoSetting.h"
#include "devicemanagement/KXChannelModifyDialog.h"
#include "views/KXViews.h"
#include "widget_channel_modify.h"

void registerChannelSettings()
{
    KXViews::setPreviewVideoSettingMaker([](devBase *device, kxChannelData *channel) -> QWidget * {
        auto *dialog = new PreviewVideoSetting;
        dialog->setChannel(device, channel);
        return dialog;
    });
    registerChannelModifyMaker([](kxChannelData *channel, QWidget *parent) -> QWidget * {
        return channel ? new widget_channel_modify(channel, parent) : nullptr;
    });
}
