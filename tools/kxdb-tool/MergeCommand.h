#pragma once

#include <QStringList>

/** kxdb-tool merge CURRENT.ini OLD.ini CURRENT.db OLD.db: folds an earlier installation's settings file
 *  and database into the current ones, as start-up does, and prints the rows merged per table. The old
 *  files are kept. Returns the exit code: 0 merged, 1 not merged (after a failed database merge nothing
 *  was written), 2 usage. */
int runMergeCommand(const QStringList &arguments);
