#pragma once

#include <QString>

/** Files that hold the user's settings and secrets (the settings file, the database and their pristine
 *  copies): readable and writable by their owner only whatever the umask, and never left half made. */
class KXPrivateFile
{
public:
    /** Copies from to to through a temporary file beside to, which takes to's place only once every byte
     *  is written; the copy has mode 0600.
     *  Returns false with the system's words for the cause in *error; no temporary file is left then and
     *  to is as it was. */
    static bool copy(const QString &from, const QString &to, QString *error);
    /** Makes path an empty file of mode 0600 when nothing is there yet.
     *  Returns false with the cause in *error when it cannot. */
    static bool create(const QString &path, QString *error);
    /** Makes the folder path (its parent must exist) with mode 0700, or takes group and other access away
     *  from the folder already there.
     *  Returns false with the cause in *error when it can do neither. */
    static bool makeFolder(const QString &path, QString *error);
    /** Takes group and other access away from an existing file; a missing file is left alone.
     *  Returns false with the cause in *error when the mode cannot be changed. */
    static bool restrict(const QString &path, QString *error);
};
