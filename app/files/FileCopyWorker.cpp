/*
 * Does the blocking file work for its caller's thread: each slot runs one job to its end and then
 * emits a single answer listing the files that failed. Both copy slots go through copyOne, which
 * writes straight to a free name but replaces an existing file by way of a temporary one. A
 * failure is logged and collected, so the remaining files of a job are still handled.
 */
#include "FileCopyWorker.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>

#include <cstdio>

#include "settings/KXDebugLog.h"

bool FileCopyWorker::copyOne(const QString &from, const QString &to, bool replace)
{
    if (!QFileInfo(from).isFile()) {
        KXDebugLog::write("copy: no file %s", qPrintable(from));
        return false;
    }
    // A free name needs no temporary file. QFile::copy refuses an existing target, so replacing
    // has to take the longer way below.
    if (!QFileInfo::exists(to))
        return QFile::copy(from, to);
    if (!replace)
        return false;
    // Through a new file beside the target: the old target stays whole until the copy is complete, and a
    // file copied onto itself is not lost.
    QTemporaryFile temporary(QFileInfo(to).absolutePath() + QStringLiteral("/.kxcopy-XXXXXX"));
    // Created in the target's own folder, so the rename at the end stays within one file system.
    if (!temporary.open())
        return false;
    QFile source(from);
    if (!source.open(QIODevice::ReadOnly))
        return false;
    char buffer[65536];
    for (qint64 n; (n = source.read(buffer, sizeof buffer)) > 0;)
        if (temporary.write(buffer, n) != n)
            return false;
    // The loop ends on 0 as well as on a read error (-1); atEnd tells them apart. The flush brings
    // out write errors still hidden in the buffer, before the old target is given up.
    if (!source.atEnd() || !temporary.flush())
        return false;
    // A temporary file starts with access for its owner only, so it takes over the source's
    // permissions.
    temporary.setPermissions(source.permissions());
    // QFile::rename would refuse a target that exists.
    if (std::rename(QFile::encodeName(temporary.fileName()).constData(), QFile::encodeName(to).constData()) !=
        0)
        return false;
    // Until here each early return lets the destructor delete the partial file. After the rename
    // that name is gone, so there is nothing left to remove.
    temporary.setAutoRemove(false);
    return true;
}

void FileCopyWorker::doRemove(const QStringList &remove, bool ft_record)
{
    QStringList failed;
    for (const QString &file : remove) {
        bool removed = QFile::remove(file);
        if (ft_record) {
            const QString snapshot = FileSearch::getRecordSnapName(file, false);
            // A record without a snapshot counts as removed; a snapshot that stays behind makes
            // the record count as failed, even if the record itself is gone.
            if (QFileInfo::exists(snapshot) && !QFile::remove(snapshot))
                removed = false;
        }
        if (!removed) {
            KXDebugLog::write("cannot remove %s", qPrintable(file));
            failed << file;
        }
    }
    emit removeWorkFinished(failed);
}

void FileCopyWorker::doCopy(const QString &from, const QString &to, bool replace)
{
    QStringList failed;
    if (!copyOne(from, to, replace)) {
        KXDebugLog::write("cannot copy %s to %s", qPrintable(from), qPrintable(to));
        failed << from;
    }
    emit workFinished(failed);
}

void FileCopyWorker::doCopFileToDir(const QStringList &from, const QString &to, const QStringList &replace)
{
    QStringList failed;
    const QDir folder(to);
    for (const QString &file : from) {
        const QString target = folder.absoluteFilePath(QFileInfo(file).fileName());
        // The match is by whole path string, so replace must hold targets built the same way as
        // here.
        if (!copyOne(file, target, replace.contains(target))) {
            KXDebugLog::write("cannot copy %s into %s", qPrintable(file), qPrintable(to));
            failed << file;
        }
    }
    emit workFinished(failed);
}

void FileCopyWorker::doSearchFile(const KXFileSearch &search_)
{
    emit searchFinished(FileSearch::fileManagementSearchRespone(search_));
}
