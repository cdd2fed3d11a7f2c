#pragma once

#include <functional>

class QWidget;
class kxChannelData;

/** Makes the content of the channel settings dialog (rename and icon) for a channel; the channel settings
 *  subsystem registers it. The channel table shows the content in a dialog frame titled text 1173 and
 *  destroys it afterwards. Without a maker the table offers no modify button. Thread: GUI thread. */
using KXChannelModifyMaker = std::function<QWidget *(kxChannelData *channel, QWidget *parent)>;

void registerChannelModifyMaker(KXChannelModifyMaker maker);
/** The registered maker, or an empty function. */
const KXChannelModifyMaker &channelModifyMaker();
