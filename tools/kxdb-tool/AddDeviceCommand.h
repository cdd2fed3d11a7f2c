#pragma once

#include <QStringList>

/** kxdb-tool add-device DATABASE --name NAME --address HOST --port PORT --user USER --password-file FILE
 *  --channels N: stores an own device with its group and channels, replacing every device of that name
 *  (with its group and channels) first. The password is read from the file (first line), never from the
 *  command line. Returns the exit code: 0 stored, 1 not stored, 2 bad arguments. */
int runAddDeviceCommand(const QStringList &arguments);

/** kxdb-tool remove-device DATABASE --name NAME: removes every device of that name with its group and
 *  channels. Returns the exit code: 0 removed (or none there), 1 not removed, 2 bad arguments. */
int runRemoveDeviceCommand(const QStringList &arguments);
