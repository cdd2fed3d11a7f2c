/*
 * Runs file jobs for the GUI while keeping it responsive. A search, delete or copy starts the
 * worker thread, emits a signal to the worker and then blocks in the waiting dialog's event loop;
 * the worker's answer arrives in that loop, where finishJob closes the dialog and stops the thread
 * before the result is passed on. A conversion uses the same dialog but no worker: the device's
 * reports are posted as events, and a report, the idle timer or a cancel ends it through
 * stopConverVideo. A non-null m_convertHandle marks a conversion in flight, and m_dialogKind must
 * be set before the dialog is shown.
 */
#include "FileManagementWork.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QThread>

#include "FileCopyWorker.h"
#include "devices/DeviceIteminfo.h"
#include "devices/kxChannelData.h"
#include "devices/kxGroupData.h"
#include "kxcommon/TimeScale.h"
#include "settings/KXDebugLog.h"
#include "settings/KXEventTypes.h"
#include "settings/QDevDataEvent.h"
#include "widgets/CXmlLanguage.h"
#include "widgets/Model_MsgHelper.h"

namespace {

constexpr int kTextConvertFailed = 634;
constexpr int kTextDeletedChannel = 635;
constexpr int kTextRemoved = 636;
constexpr int kTextSaveFailed = 481;
constexpr int kTextOperationFailed = 171;
constexpr int kPopupPicture = 1;
constexpr int kPopupRecord = 2;
constexpr int kPopupMs = 3000;
constexpr int kDialogPlain = 1;      // no close button
constexpr int kDialogCancelable = 0; // with a close button

QString suffixOf(const QString &path)
{
    const int dot = path.lastIndexOf(QLatin1Char('.'));
    return dot < 0 ? path : path.mid(dot);
}

// The first line of a failure, then the name of each file it concerns.
void showFailure(int textId, const QStringList &files)
{
    QString text = LoadStringFromID(textId);
    for (const QString &file : files)
        text += QLatin1Char('\n') + QFileInfo(file).fileName();
    // Without a message helper the text goes to the log, so a failure still leaves a trace.
    if (Model_MsgHelper *msg = Msg())
        msg->setMsg(text, 0, true);
    else
        KXDebugLog::write("%s", qPrintable(text));
}

} // namespace

FileManagementWork::FileManagementWork(QObject *parent) : QObject(parent)
{
    // The search request crosses threads in a queued signal, which can only store argument types
    // known to the meta-object system.
    qRegisterMetaType<KXFileSearch>("KXFileSearch");
    m_thread = new QThread(this);
    // Has no parent, because an object with a parent cannot be moved to another thread; the
    // destructor deletes it.
    m_worker = new FileCopyWorker;
    connect(m_worker, &FileCopyWorker::workFinished, this, &FileManagementWork::doCopyFinished);
    connect(m_worker, &FileCopyWorker::removeWorkFinished, this, &FileManagementWork::doRemoveFinished);
    connect(m_worker, &FileCopyWorker::searchFinished, this, &FileManagementWork::doSearchFinished);
    connect(this, &FileManagementWork::removeFile, m_worker, &FileCopyWorker::doRemove);
    connect(this, &FileManagementWork::addCopyFile, m_worker, &FileCopyWorker::doCopy);
    connect(this, &FileManagementWork::searchRequest, m_worker, &FileCopyWorker::doSearchFile);
    connect(this, &FileManagementWork::addCopyFileToDir, m_worker, &FileCopyWorker::doCopFileToDir);
    // The connections above choose between direct and queued delivery at each emit, so they cross
    // threads correctly although the move comes after them.
    m_worker->moveToThread(m_thread);
    m_convertIdle.setSingleShot(true);
    connect(&m_convertIdle, &QTimer::timeout, this, &FileManagementWork::onConvertIdle);
}

// The order matters: the worker is deleted only once its thread has ended, and the stopper is
// joined last because its function still writes m_stopping in this object.
FileManagementWork::~FileManagementWork()
{
    if (m_thread->isRunning()) {
        m_thread->quit();
        m_thread->wait();
    }
    delete m_worker;
    releaseConversion(false);
    if (m_stopper.joinable())
        m_stopper.join();
}

void FileManagementWork::setSearchInType(bool deletedChannels)
{
    m_deletedChannels = deletedChannels;
}

void FileManagementWork::setGroupData(kxGroupData *group)
{
    m_group = group;
}

void FileManagementWork::setWaittingDlgPos(QPoint centre)
{
    m_dialogCentre = centre;
}

void FileManagementWork::setOverwriteQuestion(OverwriteQuestion question)
{
    m_overwrite = std::move(question);
}

void FileManagementWork::startJob()
{
    // Signals emitted to the worker before its event loop runs stay queued, so callers may emit
    // directly after this.
    m_thread->start(QThread::InheritPriority);
}

void FileManagementWork::finishJob()
{
    // The member is cleared before the dialog is closed, so code that runs during the closing
    // finds no dialog. A conversion uses only this half, since it does not start the thread.
    if (WaitingDialog *dialog = m_dialog) {
        m_dialog = nullptr;
        dialog->Stop();
        dialog->done(0); // ends its exec; startWaitting deletes it
    }
    if (m_thread->isRunning()) {
        // quit takes effect when the slot in progress returns, so wait lasts as long as that slot.
        // After a normal answer this is short, because the worker emits it as its last step.
        m_thread->quit();
        m_thread->wait();
    }
}

void FileManagementWork::startWaitting()
{
    if (m_dialog)
        return;
    // The guarded pointer turns null if the dialog is destroyed while exec runs, and the delete at
    // the end then does nothing.
    QPointer<WaitingDialog> dialog = new WaitingDialog(nullptr, m_dialogKind);
    m_dialog = dialog;
    if (m_dialogKind == kDialogCancelable)
        connect(dialog, &WaitingDialog::canselProcessReq, this, &FileManagementWork::onConvertCancelled);
    // move places the top left corner, so half the size is taken off: a 200 by 100 dialog centred
    // on (500, 400) goes to (400, 350).
    dialog->move(m_dialogCentre - QPoint(dialog->width() / 2, dialog->height() / 2));
    dialog->Start();
    dialog->exec();
    delete dialog.data(); // closing only schedules the deletion, and there may be no outer loop to run it
}

void FileManagementWork::stopWaitting()
{
    finishJob();
}

void FileManagementWork::searchFileWorker(const KXFileSearch &request)
{
    startJob();
    // Must come before startWaitting, which blocks. The answer is handled inside the dialog's
    // loop, so searchFinishedRequest has been emitted by the time this method returns.
    emit searchRequest(request);
    m_dialogKind = kDialogPlain;
    startWaitting();
}

void FileManagementWork::doSearchFinished(const QStringList &files)
{
    finishJob();
    emit searchFinishedRequest(files);
}

void FileManagementWork::removeFileWorker(const QStringList &files, bool records)
{
    startJob();
    emit removeFile(files, records);
    m_dialogKind = kDialogPlain;
    startWaitting();
}

void FileManagementWork::doRemoveFinished(const QStringList &failed)
{
    finishJob();
    emit removeFileFinished(failed);
    if (failed.isEmpty()) {
        if (Model_MsgHelper *msg = Msg())
            *msg << LoadStringFromID(kTextRemoved);
    } else {
        showFailure(kTextOperationFailed, failed);
    }
}

QStringList FileManagementWork::allowedReplacements(const QStringList &targets) const
{
    QStringList allowed;
    // The tests run in this order so that the question is put only for targets that exist, and an
    // unset question is not called, which would throw. With a.jpg absent and b.jpg present and
    // accepted, the result is b.jpg alone.
    for (const QString &target : targets)
        if (QFileInfo::exists(target) && m_overwrite && m_overwrite(target))
            allowed << target;
    return allowed;
}

void FileManagementWork::copyFileWorker(const QStringList &list, bool records)
{
    m_records = records;
    // The list needs at least one file and a target; a shorter one ends here without copyFinished.
    if (list.size() < 2)
        return;
    const QString first = list.first();
    const QString last = list.last();
    // Saving 12_x.rf as y.mp4 converts, while saving it as y.rf copies. With three or more entries
    // the last one is a folder, so suffixes are not compared.
    if (records && list.size() == 2 && needConver(first, last)) {
        if (m_deletedChannels) {
            showFailure(kTextDeletedChannel, {});
            emit copyFinished({first});
            return;
        }
        // Kept for the end of the conversion, which shows this path on success and removes the
        // file there on failure.
        m_targetPath = last;
        if (!startConverVideo(first, last)) {
            failConversion(first);
            return;
        }
        m_dialogKind = kDialogCancelable;
        startWaitting();
        return;
    }
    m_dialogKind = kDialogPlain;
    startJob();
    if (list.size() == 2) {
        m_targetPath = last;
        // The question is answered while the arguments are built, so the worker gets the job only
        // afterwards. A refusal is still sent: the worker then fails on the existing target and
        // reports it like other failures.
        emit addCopyFile(first, last, !allowedReplacements({last}).isEmpty());
    } else {
        const QStringList files = list.mid(0, list.size() - 1);
        const QDir folder(last);
        QStringList targets;
        // Built exactly as doCopFileToDir builds its targets, because the worker looks them up in
        // the replace list by string.
        for (const QString &file : files)
            targets << folder.absoluteFilePath(QFileInfo(file).fileName());
        // The success popup takes one path, so the first target stands for the whole batch.
        m_targetPath = targets.first();
        emit addCopyFileToDir(files, last, allowedReplacements(targets));
    }
    startWaitting();
}

void FileManagementWork::doCopyFinished(const QStringList &failed)
{
    finishJob();
    showCopyResult(failed);
    emit copyFinished(failed);
}

void FileManagementWork::showCopyResult(const QStringList &failed)
{
    if (!failed.isEmpty()) {
        showFailure(kTextSaveFailed, failed);
        return;
    }
    if (Model_MsgHelper *msg = Msg())
        msg->Popup(m_targetPath, m_records ? kPopupRecord : kPopupPicture, true, false, kPopupMs, true);
}

bool FileManagementWork::needConver(const QString &a, const QString &b)
{
    return suffixOf(a) != suffixOf(b);
}

unsigned int FileManagementWork::getChannelIDByName(const QString &path)
{
    const QFileInfo file(path);
    if (!file.exists())
        return 0;
    bool number = false;
    // The id is what precedes the first underscore of the base name: 12_x.rf gives 12, while
    // cam_12.rf gives 0 because "cam" is no number.
    const unsigned int id = file.baseName().split(QLatin1Char('_')).first().toUInt(&number);
    return number ? id : 0;
}

bool FileManagementWork::startConverVideo(const QString &source, const QString &target)
{
    // Cleared first, so that converting() is false after each failing return below.
    m_convertDevice = nullptr;
    m_convertHandle = nullptr;
    joinStopper();
    // While an earlier session is still being stopped, a new one is refused rather than making the
    // GUI wait for it.
    if (m_stopping) {
        KXDebugLog::write("conversion refused: the previous one has not let go yet");
        return false;
    }
    const unsigned int id = getChannelIDByName(source);
    kxChannelData *channel =
        m_group ? qobject_cast<kxChannelData *>(m_group->getChilByID(quint64(id))) : nullptr;
    // A missing group, channel, entry or device object all end in a null device and the one
    // failure below.
    DeviceIteminfo *entry = channel ? channel->getDevice() : nullptr;
    devBase *device = entry ? entry->m_pDev : nullptr;
    if (!device) {
        KXDebugLog::write("no device object converts %s", qPrintable(source));
        return false;
    }
    QJsonObject request;
    request.insert(QStringLiteral("source file"), source);
    request.insert(QStringLiteral("target file"), target);
    const QString text = QString::fromUtf8(QJsonDocument(request).toJson(QJsonDocument::Indented));
    // A report that comes before the handle is stored does no harm: convertReport only posts it,
    // and it is handled once control is back in the event loop.
    kx_session_handle handle = device->startConvertFile(text, &FileManagementWork::convertReport, this);
    if (!handle)
        return false;
    m_convertDevice = device;
    m_convertHandle = handle;
    m_convertSource = source;
    // The first report is awaited under the same limit as the gaps between later ones.
    m_convertIdle.start(int(kxcommon::scaledMs(kConvertIdleMs)));
    return true;
}

void FileManagementWork::convertReport(const char *text, void *user)
{
    // Posting works from whichever thread the callback runs on and moves the handling to this
    // object's thread. The event queue takes ownership of the event.
    if (user)
        QCoreApplication::postEvent(static_cast<FileManagementWork *>(user),
                                    new QDevDataEvent(KXEvFileConvert, text, user));
}

void FileManagementWork::customEvent(QEvent *event)
{
    if (event->type() != QEvent::Type(KXEvFileConvert)) {
        QObject::customEvent(event);
        return;
    }
    if (!converting())
        return; // a report of a conversion that has ended already
    const auto *report = static_cast<QDevDataEvent *>(event);
    const QJsonObject json = QJsonDocument::fromJson(QByteArray(report->m_pData, report->m_nLen)).object();
    // A report without a progress value reads as 0 and counts as a sign of life. So 40 restarts
    // the idle timer, 100 ends in success, and -1 or text that is no JSON object ends in failure.
    const int progress = json.value(QStringLiteral("progress")).toInt();
    if (json.isEmpty() || progress < 0) {
        KXDebugLog::write("conversion of %s failed: report %s", qPrintable(m_convertSource), report->m_pData);
        stopConverVideo(false);
    } else if (progress >= 100)
        stopConverVideo(true);
    else
        m_convertIdle.start(int(kxcommon::scaledMs(kConvertIdleMs)));
}

void FileManagementWork::onConvertIdle()
{
    if (!converting())
        return;
    KXDebugLog::write("conversion of %s stopped reporting: given up", qPrintable(m_convertSource));
    stopConverVideo(false);
}

void FileManagementWork::onConvertCancelled()
{
    if (!converting())
        return;
    KXDebugLog::write("conversion of %s cancelled", qPrintable(m_convertSource));
    stopConverVideo(false);
}

void FileManagementWork::stopConverVideo(bool ok)
{
    finishJob();
    m_convertIdle.stop();
    // Copied because releaseConversion clears the member, and the failure signal below still needs
    // the name.
    const QString source = m_convertSource;
    // A session that reported its end lets go at once; one that stalled may hold its stop for long.
    // A failed one leaves no part of a file under the name the operator chose.
    releaseConversion(!ok, ok ? QString() : m_targetPath);
    if (ok) {
        if (Model_MsgHelper *msg = Msg())
            msg->Popup(m_targetPath, kPopupRecord, true, false, kPopupMs, true);
        emit copyFinished({});
    } else {
        failConversion(source);
    }
}

void FileManagementWork::failConversion(const QString &source)
{
    showFailure(kTextConvertFailed, {});
    emit copyFinished({source});
}

void FileManagementWork::releaseConversion(bool mayStall, const QString &dropTarget)
{
    devBase *device = m_convertDevice;
    kx_session_handle handle = m_convertHandle;
    // Cleared before the stop, so that converting() is false at once and reports still in the
    // event queue are dropped.
    m_convertDevice = nullptr;
    m_convertHandle = nullptr;
    m_convertSource.clear();
    if (!device || !handle)
        return;
    joinStopper();
    // With an earlier stop still running, this one is carried out here and blocks the caller.
    if (!mayStall || m_stopping) {
        device->stopConvertFile(handle);
        // Only after the stop has returned, since the session may write to the file until then.
        if (!dropTarget.isEmpty())
            QFile::remove(dropTarget);
        return;
    }
    // The session's reports are silenced at the start of its stop; what may block is waiting for a
    // reader or writer stuck in the file system. The operator gets control back at once.
    m_stopping = true;
    m_stopper = std::thread([this, device, handle, dropTarget] {
        device->stopConvertFile(handle);
        if (!dropTarget.isEmpty())
            QFile::remove(dropTarget);
        // Lowered as the last step, so a join that sees it lowered waits only for the thread to
        // return.
        m_stopping = false;
    });
}

void FileManagementWork::joinStopper()
{
    // A stopper still at work is left alone, so this does not hold up the GUI thread.
    if (m_stopper.joinable() && !m_stopping)
        m_stopper.join();
}
