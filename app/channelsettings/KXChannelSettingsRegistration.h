#pragma once

/** Registers the channel settings dialogs with their openers: the image, on-screen-display and light
 *  settings with the live view's cells, the rename and icon dialog with the channel table of device
 *  management. */
void registerChannelSettings();
