#pragma once

#include <QPointer>
#include <QString>
#include <QStringList>

#include <functional>

#include "DeviceIteminfo.h"

/** What an opener of the firmware upgrade dialog asks for: the dialog's variant and its content. */
struct KXDeviceUpdateRequest
{
    bool ftp = false;   ///< the FTP variant of the dialog, else the HTTP one
    bool info = false;  ///< one information text (infoText) instead of the four lines
    QStringList labels; ///< device type, old version, new version, note
    QString infoText;
    /** Called when the operator accepts the offer, with the upgrade kind: true FTP (the device gets
     *  command 320), false HTTP (361); a refused offer calls nothing. Empty for an information-only
     *  dialog. */
    std::function<void(bool confirm)> answer;
    /** The device whose updateProcessBar carries the upgrade's progress while the dialog is open; null
     *  when none is shown. */
    QPointer<DeviceIteminfo> progress;
};

/** Shows the firmware upgrade dialog for the request in a dialog frame titled with text 568 and runs it
 *  modally. Device management registers it; without one no dialog opens. Thread: GUI thread. */
using KXDeviceUpdateDialogMaker = std::function<void(const KXDeviceUpdateRequest &request)>;

void registerDeviceUpdateDialogMaker(KXDeviceUpdateDialogMaker maker);
/** The registered maker, or an empty function. */
const KXDeviceUpdateDialogMaker &deviceUpdateDialogMaker();
