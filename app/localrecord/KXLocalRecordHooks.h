#pragma once

#include <QString>

#include <functional>

class QObject;
class QWidget;

/** The player for record files and pictures opened from disk (content of a parentless dialog frame). */
struct KXLocalPlayerMaker
{
    std::function<QWidget *()> make;
    std::function<void(QWidget *player, const QString &path)> setFileName;
    std::function<void(QWidget *player)> closeRsp;
};

/** The repair of local records that a previous run left unfinished, started by the main window once the
 *  start-up loads are done. start runs it: onCount once with the number of records to repair (not when
 *  there are none) and onFinished when it is over (at once when there is nothing to repair), both on the
 *  GUI thread; onNumber after each repaired file, from any thread. */
struct KXRecordRepair
{
    std::function<void(QObject *context, std::function<void(int count)> onCount,
                       std::function<void(int number)> onNumber, std::function<void()> onFinished)>
        start;
};

/** The record folder, which the local record schedule page needs: recordDir reads the current record
 *  folder under the subsystem's own lock (empty when none is set); makePathDialog makes the dialog content
 *  that sets the record folders (ends its frame with 1 when the operator accepts). */
struct KXRecordFolderSource
{
    std::function<QString()> recordDir;
    std::function<QWidget *()> makePathDialog;
};

/** The workers that the main window starts in account-login mode, before its widgets: start starts the
 *  disk manager's scan and the record schedule and wires the recorder to its own models; it calls
 *  onDiskFull (on the GUI thread, context being the connections' context object) with the path of each
 *  record disk that fills up. The workers register themselves with registerWorker for the close. */
struct KXLocalRecordWorkers
{
    std::function<void(QObject *context, std::function<void(const QString &path)> onDiskFull)> start;
};

/** What the shell takes from the local record subsystem; an unset member is absent (no player, no repair,
 *  no record folder to ask for, no workers). */
struct KXLocalRecordHooks
{
    KXLocalPlayerMaker localPlayer;
    KXRecordRepair recordRepair;
    KXRecordFolderSource recordFolder;
    KXLocalRecordWorkers workers;
};
