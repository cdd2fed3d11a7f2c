#pragma once

#include <QString>

/** What the save paths and the disk manager ask of the volume that holds a folder. */
struct KXVolumeSpace
{
    quint64 totalMB = 0;
    quint64 freeMB = 0; ///< what an unprivileged writer can still use
    quint64 volume = 0; ///< identity of the volume (st_dev): equal for folders on the same one
};

/** Asks volumes for their size and free space. The system one asks the path itself, or its nearest
 *  existing parent when the path does not exist yet; tests give their own.
 *  Thread: any (implementations keep no state or lock their own). */
class KXDiskSpaceProvider
{
public:
    virtual ~KXDiskSpaceProvider() = default;
    /** Fills out for the volume of path. Returns false when it cannot be asked (out unchanged). */
    virtual bool space(const QString &path, KXVolumeSpace *out) const = 0;

    /** The provider over statvfs and stat. */
    static const KXDiskSpaceProvider &system();
};
