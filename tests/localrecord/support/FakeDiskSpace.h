// Volumes as the test declares them: each folder prefix with its sizes and a volume number; a path gets
// the volume of its longest declared prefix.
#pragma once

#include <QMap>
#include <QMutex>
#include <QMutexLocker>
#include <QString>

#include "localrecord/KXDiskSpaceProvider.h"

namespace kxlocalrecord_test {

class FakeDiskSpace : public KXDiskSpaceProvider
{
public:
    void set(const QString &prefix, quint64 totalMB, quint64 freeMB, quint64 volume)
    {
        QMutexLocker lock(&m_mutex);
        m_volumes[prefix] = {totalMB, freeMB, volume};
    }
    void setFree(const QString &prefix, quint64 freeMB)
    {
        QMutexLocker lock(&m_mutex);
        m_volumes[prefix].freeMB = freeMB;
    }
    bool space(const QString &path, KXVolumeSpace *out) const override
    {
        QMutexLocker lock(&m_mutex);
        QString best;
        for (auto it = m_volumes.constBegin(); it != m_volumes.constEnd(); ++it) {
            const QString &prefix = it.key();
            const bool under =
                path == prefix ||
                path.startsWith(prefix.endsWith(QLatin1Char('/')) ? prefix : prefix + QLatin1Char('/'));
            if (under && prefix.size() > best.size())
                best = prefix;
        }
        if (best.isEmpty())
            return false;
        *out = m_volumes.value(best);
        return true;
    }

private:
    mutable QMutex m_mutex;
    QMap<QString, KXVolumeSpace> m_volumes;
};

} // namespace kxlocalrecord_test
