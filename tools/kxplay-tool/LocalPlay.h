// What the local-file commands (playfile, syncplay) share: their options and the run that plays record
// files through local play instances, in a window (one cell per instance) or without one.
#pragma once
#include <string>
#include <vector>

namespace kxplaytool {

struct LocalPlayOptions
{
    std::vector<std::string> files;
    int playMode = 1;        // from --speed: 1 normal, 16..19 faster, 4..7 slower
    double seekSeconds = -1; // --seek: seconds from the begin of the files; < 0 none
    int step = 0;            // --step: frames to show one by one, then end
    std::string screenshot;  // --screenshot: picture file of what is shown at --at seconds
    double atSeconds = 0;
    bool noWindow = false; // print each shown picture instead of showing it
};

/** Reads the options after the command name; false for anything unknown or out of range. */
bool parseLocalPlayOptions(int argc, char **argv, size_t minFiles, LocalPlayOptions &o);

/** Plays o.files as one time line (sync false: one local play instance with the files as a list) or
 *  side by side on a common time line (sync true: one instance per file in a sync group).
 *  Returns the process exit code. */
int runLocalPlay(const LocalPlayOptions &o, bool sync);

} // namespace kxplaytool
