#include "DiskThreadWork.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "settings/KXDebugLog.h"

DiskThreadWork::DiskThreadWork(QObject *parent) : QObject(parent) {}

void DiskThreadWork::SaveDataSlot(QJsonObject record, QString path, diskCallback)
{
    const QByteArray text = QJsonDocument(record).toJson(QJsonDocument::Indented);
    // Created private from the start (face pictures, features and names); truncated, so a shorter record
    // over an older file leaves no tail behind; a link planted at the path is not followed.
    int fd = ::open(QFile::encodeName(path).constData(),
                    O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
    bool ok = false;
    if (fd >= 0 && ::fchmod(fd, 0600) != 0) {
        ::close(fd);
        fd = -1;
    }
    if (fd >= 0) {
        QFile file;
        ok = file.open(fd, QIODevice::WriteOnly, QFileDevice::AutoCloseHandle) &&
             file.write(text) == text.size() && file.flush();
        if (!file.isOpen())
            ::close(fd);
    }
    if (!ok)
        KXDebugLog::write("write json file failed");
    emit WriteFinished(path, ok);
}

void DiskThreadWork::GetDataSlot(QStringList paths, facePicCallback callback)
{
    QList<QJsonObject> records;
    for (const QString &path : qAsConst(paths)) {
        QFile file(path);
        if (!file.exists())
            continue;
        if (!file.open(QIODevice::ReadOnly)) {
            KXDebugLog::write("read json file failed:%s", qPrintable(file.errorString()));
            continue;
        }
        const QByteArray text = file.readAll();
        if (!text.isEmpty())
            records << QJsonDocument::fromJson(text).object();
    }
    if (callback && !records.isEmpty())
        callback(records);
}

void DiskThreadWork::delDiskSlot(QString folder)
{
    if (!folder.isEmpty() && QFileInfo(folder).isDir()) {
        QDir dir(folder);
        for (const QFileInfo &entry : dir.entryInfoList(QDir::Files | QDir::NoDotAndDotDot)) {
            // A link is removed itself; what it points to stays.
            if (entry.isFile() || entry.isSymLink())
                QFile::remove(entry.absoluteFilePath());
        }
        dir.rmdir(dir.absolutePath());
    }
    emit diskWorkFinished();
}
