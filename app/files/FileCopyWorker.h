#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

#include "shell/FileSearch.h"

/** The blocking file work of the file page, on the file worker's thread: search, copy, delete. Every slot
 *  answers with exactly one signal, which names the files that failed (an empty list: all done).
 *  Holds no data; everything arrives and leaves as copied signal arguments. Thread: the worker thread. */
class FileCopyWorker : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    /** Copies from onto to. An existing to is replaced only when replace is set (through a temporary file
     *  in the same folder, so a failed copy leaves it as it was); otherwise that copy fails. */
    static bool copyOne(const QString &from, const QString &to, bool replace);

public slots:
    /** Removes the files; with ft_record also each record's snapshot picture (".png") when there is one.
     *  Answers removeWorkFinished with every file that could not be removed. */
    void doRemove(const QStringList &remove, bool ft_record);
    /** Copies one file to a name. Answers workFinished with from when it failed. */
    void doCopy(const QString &from, const QString &to, bool replace);
    /** Copies every entry of from into the folder to, each under its own name; the names in replace may
     *  overwrite a file of that name there. Answers workFinished with the files that failed. */
    void doCopFileToDir(const QStringList &from, const QString &to, const QStringList &replace);
    /** Answers searchFinished with FileSearch::fileManagementSearchRespone(search_). */
    void doSearchFile(const KXFileSearch &search_);

signals:
    void workFinished(const QStringList &failed);
    void removeWorkFinished(const QStringList &failed);
    void searchFinished(const QStringList &files);
};
