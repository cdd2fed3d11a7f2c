#pragma once

#include <QString>
#include <QStringList>

#include <functional>

/** What an opener of the firmware upgrade dialog asks for: the dialog's variant and its content. */
struct KXDeviceUpdateRequest
{
    bool ftp = false;   ///< the FTP variant of the dialog, else the HTTP one
    bool info = false;  ///< one information text (infoText) instead of the four lines
    QStringList labels; ///< device type, old version, new version, note
    QString infoText;
};

/** Shows the firmware upgrade dialog for the request in a dialog frame titled with text 568 and runs it
 *  modally. Device management registers it; without one no dialog opens. Thread: GUI thread. */
using KXDeviceUpdateDialogMaker = std::function<void(const KXDeviceUpdateRequest &request)>;

void registerDeviceUpdateDialogMaker(KXDeviceUpdateDialogMaker maker);
/** The registered maker, or an empty function. */
const KXDeviceUpdateDialogMaker &deviceUpdateDialogMaker();
