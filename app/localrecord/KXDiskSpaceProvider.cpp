/*
 * Measures a volume with statvfs and identifies it with stat, climbing from a path that does not
 * exist yet to its nearest existing ancestor.
 */
#include "KXDiskSpaceProvider.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>
#include <sys/statvfs.h>

namespace {

class SystemDiskSpace : public KXDiskSpaceProvider
{
public:
    bool space(const QString &path, KXVolumeSpace *out) const override
    {
        if (path.isEmpty() || !out)
            return false;
        // A save folder that is not made yet will be made on the volume of its nearest existing parent.
        QString probe = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
        while (!QFileInfo::exists(probe)) {
            const QString parent = QFileInfo(probe).path();
            // The root is its own parent, so the climb ends there instead of looping.
            if (parent == probe)
                return false;
            probe = parent;
        }
        const QByteArray native = QFile::encodeName(probe);
        struct statvfs volume;
        struct stat node;
        if (statvfs(native.constData(), &volume) != 0 || stat(native.constData(), &node) != 0)
            return false;
        // Widening before the multiplication avoids overflow: 262144 blocks of 4096 bytes give
        // 1024 MB. Both calls have succeeded here, so a failure leaves out untouched.
        out->totalMB = (quint64(volume.f_blocks) * volume.f_frsize) >> 20;
        out->freeMB = (quint64(volume.f_bavail) * volume.f_frsize) >> 20;
        out->volume = quint64(node.st_dev);
        return true;
    }
};

} // namespace

const KXDiskSpaceProvider &KXDiskSpaceProvider::system()
{
    static const SystemDiskSpace provider;
    return provider;
}
