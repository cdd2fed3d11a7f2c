// What the subsystems built so far add to the shell: kxclient and its test build register the same.
#include "KXClientExtensions.h"

#include "alarms/KXAlarmsHooks.h"
#include "channelsettings/KXChannelSettingsRegistration.h"
#include "devices/KXDevicesHooks.h"
#include "emap/KXEmapRegistration.h"
#include "face/KXFaceRegistration.h"
#include "files/KXFilesRegistration.h"
#include "localplayback/KXLocalPlaybackRegistration.h"
#include "localrecord/KXLocalRecordRegistration.h"
#include "logs/KXLogsHooks.h"
#include "playback/KXPlaybackPage.h"
#include "preview/KXLiveViewPage.h"
#include "shell/KXExtensionTable.h"
#include "users/KXUsersHooks.h"
#include "views/KXViewsRegistration.h"
#include "web/KXWebHooks.h"

void registerClientExtensions(KXExtensionTable &table)
{
    // Start-up loads are queued in registration order: the alarms' linkage load goes first, so that its map
    // is filled before the device and group answers arrive.
    registerAlarms(table);
    // The rest have no order between them; each entry orders its own loads, steps and workers.
    registerDevices(table);
    registerLiveView(table);
    registerPlayback(table);
    registerUsers(table);
    registerLogs(table);
    registerLocalRecord(table);
    registerLocalPlayback(table);
    registerWeb(table);
    registerFiles(table);
    registerFace(table);
    registerViews(table);
    registerChannelSettings();
    // The e-map loads are queued last: their hot spots mark the group tree's channels, read before them.
    registerEmap(table);
}
