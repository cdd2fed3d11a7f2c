#pragma once

#include <QString>

/** Marks of the start-up stages, for the start-up benchmark: when the environment variable
 *  KX_STARTUP_TIMES names a file, each mark appends one line to it:
 *    <stage> <process CPU ms so far> <wall ms since the first mark> <resident KiB now>
 *  The CPU figure counts every thread from the process's start, the loader's work before main included.
 *  Without the variable a mark does nothing. GUI thread only. */
class KXStartupTimes
{
public:
    /** Appends the line of a stage that has just ended. */
    static void mark(const char *stage);
    /** The file marks go to: the variable's value, empty when unset. */
    static QString file();
};
