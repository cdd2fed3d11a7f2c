#pragma once

#include <QString>

/** Process-wide start-up values.
 *  Each accessor returns a pointer to one value, created empty (or 0) on the first call under a mutex of its
 *  own and destroyed at process exit; after that the accessor returns null. Start-up writes the values
 *  through the pointers before the settings are first asked for.
 *  Thread: any. */
class GlobalArg
{
public:
    static QString *companyName();
    /** Complete base name of the running executable, letter case kept. */
    static QString *programName();
    /** Program folder joined with programName in lower case and ".ini". */
    static QString *settingConfigPath();
    /** Program folder joined with "statusConfig.ini". */
    static QString *statusConfigPath();
    /** Program folder joined with "window.png". */
    static QString *windowIconPath();
    /** Number of playback windows offered (16 after start-up). */
    static int *supportPlayBackWnd();

    /** Fills programName, the three paths and supportPlayBackWnd for an executable named programName that
     *  lies in programFolder. */
    static void initForProgram(const QString &programFolder, const QString &programName);
};
