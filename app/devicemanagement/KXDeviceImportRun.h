#pragma once

#include <QObject>
#include <QPointer>
#include <QProgressBar>
#include <QString>
#include <QStringList>

#include <memory>

#include "widgets/Dialog_Base.h"

class KXEquipmentModel;
class QLabel;
class QPushButton;
class QThread;
class QTimer;
class kxTreeModel;

/** One import of a device list file as the operator runs it. The file is read and checked on a worker
 *  thread, then the group tree's import job stores it on the database thread; meanwhile a progress dialog
 *  with a Cancel button shows and the event loop keeps running. The end is said in a pop-up: what was
 *  imported and which devices were left out and why, or why the file could not be read.
 *  GUI thread; one run at a time per table. */
class KXDeviceImportRun : public QObject
{
    Q_OBJECT
public:
    KXDeviceImportRun(KXEquipmentModel *devices, kxTreeModel *groups, QObject *parent = nullptr);
    /** Cancels what still runs and waits for the worker thread (it polls the cancel flag). */
    ~KXDeviceImportRun() override;

    /** Starts importing path; false when a run is still going. */
    bool start(const QString &path);
    bool isRunning() const { return m_running; }
    /** The file is read and checked; the group tree's job is storing it. */
    bool isStoring() const { return m_storing; }
    /** The run was cancelled and has not ended yet, or the last run ended by a cancel. */
    bool isCancelled() const { return m_cancelled; }
    /** Stops the run where it is: nothing of the file is stored. */
    void cancel();

    /** The progress dialog while it is shown, else null. */
    Dialog_Base *dialog() const { return m_dialog; }
    /** The devices named as left out by the last run ("name: reason"). */
    const QStringList &skipped() const { return m_skipped; }

signals:
    /** The run ended: stored says whether anything reached the database; a read failure, a cancel or a
     *  rolled-back job give false. */
    void finished(bool stored);

private:
    struct Work;
    void showDialog(const QString &path);
    void closeDialog();
    void readDone();
    void storeDone(bool stored);
    void updateBar();
    void end(bool stored, const QString &message, bool success);

    KXEquipmentModel *m_devices;
    kxTreeModel *m_groups;
    std::shared_ptr<Work> m_work;
    QThread *m_thread = nullptr;
    QTimer *m_tick = nullptr;
    QPointer<Dialog_Base> m_dialog;
    QPointer<QProgressBar> m_bar;
    QStringList m_skipped;
    int m_listedBefore = 0; ///< rows of the device list when the store began
    bool m_running = false;
    bool m_storing = false;
    bool m_cancelled = false;
};
