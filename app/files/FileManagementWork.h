#pragma once

#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <atomic>
#include <functional>
#include <thread>

#include "devices/devBase.h"
#include "shell/FileSearch.h"
#include "widgets/WaitingDialog.h"

class kxGroupData;
class FileCopyWorker;
class QThread;

/** The file page's only entry to file work. Search, copy and delete run on a worker thread that lives only
 *  while one job runs, behind a modal waiting dialog; a record saved under another suffix is converted
 *  through the device object of its channel instead, with progress reports as event KXEvFileConvert.
 *  Every copy and delete reports its own result: the finish message names each file that failed, and a
 *  copy onto an existing file happens only when the overwrite question says so.
 *  A conversion ends as failed on an error report, after kConvertIdleMs without a report (scaled in tests),
 *  or when the operator cancels it in the waiting dialog.
 *  Thread: GUI thread only. */
class FileManagementWork : public QObject
{
    Q_OBJECT
public:
    /** Asked on the GUI thread for each copy target that exists already; true replaces it. */
    using OverwriteQuestion = std::function<bool(const QString &existingTarget)>;

    /** Longest wait between two reports of a running conversion, before the test time scale. */
    static constexpr int kConvertIdleMs = 30000;

    explicit FileManagementWork(QObject *parent = nullptr);
    /** Waits for a running job, stops a conversion in flight (waiting for a stalled one to let go). */
    ~FileManagementWork() override;

    /** True while the page searches the files of channels no longer in the tree: their records cannot be
     *  converted. */
    void setSearchInType(bool deletedChannels);
    /** The group whose direct child channels own the records that may be converted. */
    void setGroupData(kxGroupData *group);
    /** The global point the waiting dialog is centred on. */
    void setWaittingDlgPos(QPoint centre);
    /** The question for existing copy targets; without one such a copy fails. */
    void setOverwriteQuestion(OverwriteQuestion question);

    /** Searches on the worker thread; the files come as searchFinishedRequest. Blocks: in the waiting
     *  dialog's event loop until the answer. */
    void searchFileWorker(const KXFileSearch &request);
    /** Removes files (records with their snapshot pictures); then removeFileFinished and a message: 636
     *  when all went, else the files that did not. Blocks: as searchFileWorker. */
    void removeFileWorker(const QStringList &files, bool records);
    /** list: the files, then the target (a file name for one file, else a folder). One record to a name
     *  with another suffix is converted, anything else copied. Blocks: as searchFileWorker. */
    void copyFileWorker(const QStringList &list, bool records);

    /** Whether the suffixes (from the last ".", dot included; the whole path without one) differ,
     *  case-sensitively. */
    static bool needConver(const QString &a, const QString &b);
    /** Starts converting source into target through the device object of the source's channel. Returns
     *  whether a conversion session started. */
    bool startConverVideo(const QString &source, const QString &target);
    /** Ends the conversion in flight: closes the dialog, stops the session and tells the operator. */
    void stopConverVideo(bool ok);
    /** The channel id that begins a record file's name; 0 when the file is missing or the name has none. */
    static unsigned int getChannelIDByName(const QString &path);
    /** Shows the waiting dialog modally (once); returns when the job's answer closes it. */
    void startWaitting();
    /** Closes the waiting dialog and stops the worker thread. */
    void stopWaitting();

    /** Whether a conversion is in flight. */
    bool converting() const { return m_convertHandle != nullptr; }
    /** The waiting dialog while one is shown. */
    WaitingDialog *waitingDialog() const { return m_dialog; }
    /** The conversion report event: only used by the conversion callback. */
    static void convertReport(const char *text, void *user);

signals:
    void removeFile(const QStringList &files, bool records);
    void addCopyFile(const QString &from, const QString &to, bool replace);
    void searchRequest(const KXFileSearch &request);
    void addCopyFileToDir(const QStringList &files, const QString &folder, const QStringList &replace);
    /** The files a search found (also none). */
    void searchFinishedRequest(const QStringList &files);
    /** A delete has ended; failed names the files that are still there. */
    void removeFileFinished(const QStringList &failed);
    /** A copy or conversion has ended; failed names the files that were not written (for a conversion:
     *  its source). */
    void copyFinished(const QStringList &failed);

public slots:
    void doCopyFinished(const QStringList &failed);
    void doRemoveFinished(const QStringList &failed);
    void doSearchFinished(const QStringList &files);

protected:
    void customEvent(QEvent *event) override;

private:
    void startJob();
    void finishJob();
    /** Those of targets that exist already and that the question allows to replace. */
    QStringList allowedReplacements(const QStringList &targets) const;
    void showCopyResult(const QStringList &failed);
    void onConvertIdle();
    void onConvertCancelled();
    void failConversion(const QString &source);
    /** Stops the running session (on a thread of its own when it may stall) and then removes
     *  dropTarget when given: what a failed conversion wrote is no whole file. */
    void releaseConversion(bool mayStall, const QString &dropTarget = QString());
    void joinStopper();

    QThread *m_thread = nullptr;
    QPointer<WaitingDialog> m_dialog;
    int m_dialogKind = 1;
    FileCopyWorker *m_worker = nullptr;
    bool m_records = false;
    bool m_deletedChannels = false;
    QPoint m_dialogCentre;
    QString m_targetPath;
    devBase *m_convertDevice = nullptr;
    kx_session_handle m_convertHandle = nullptr;
    QPointer<kxGroupData> m_group;
    OverwriteQuestion m_overwrite;
    QString m_convertSource;
    QTimer m_convertIdle;
    // A session whose source or target stalls may take long to let go: it is stopped off the GUI thread.
    std::thread m_stopper;
    std::atomic<bool> m_stopping{false};
};
