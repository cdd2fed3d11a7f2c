#include "KXCloseSequence.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cstring>
#include <spawn.h>
#include <sys/types.h>

#include "settings/DataBaseWrap.h"
#include "KXExtensionTable.h"
#include "logs/KXLog.h"
#include "KXWindowsStatus.h"
#include "KxCloseFlash.h"
#include "MainWindow.h"
#include "Model_ServiceLocator.h"
#include "TitleBar.h"
#include "devices/kxTreeModel.h"

extern char **environ;

namespace {

KXCloseSequence::RecorderStop &recorderStop()
{
    static KXCloseSequence::RecorderStop stop;
    return stop;
}

bool accountMode()
{
    return Model_ServiceLocator::kx_nLoginType == 0;
}

// The database thread ends only after the job it runs, and the workers' stops may wait for it: a
// device-list import would hold them (and the close) until its last row.
void cancelGroupImport()
{
    if (kxTreeModel *groups = Model_ServiceLocator::getGroupModel())
        groups->cancelImport();
}

void deleteUrgentAlarmDialog()
{
    delete KXWindBase::Alarmdialog;
    KXWindBase::Alarmdialog = nullptr;
}

} // namespace

void KXCloseSequence::stopDatabase(bool writePending)
{
    cancelGroupImport();
    DataBaseWrap *db = DataBaseWrap::getDbWrap();
    if (!db)
        return;
    if (writePending)
        db->stopWaitSql(nullptr);
    else
        db->stopSqlnoWait();
}

void KXCloseSequence::registerRecorderStop(RecorderStop stop)
{
    recorderStop() = std::move(stop);
}

KXCloseSequence::KXCloseSequence(MainWindow *window) : QObject(window), m_window(window)
{
    connect(window, &KXWindBase::closeWindowRequest, this, &KXCloseSequence::closeWindowRespone);
    if (window->titleBar())
        connect(window->titleBar(), &TitleBar::logoutRequested, this, &KXCloseSequence::closeWindowRespone);
}

KXCloseSequence::~KXCloseSequence() = default;

void KXCloseSequence::stopWorkers()
{
    for (const KXWorkerEntry &worker : KXExtensionTable::instance().workers()) {
        if (worker.stop)
            worker.stop();
    }
}

void KXCloseSequence::closeWindowRespone()
{
    cancelGroupImport();
    if (!accountMode()) {
        deleteUrgentAlarmDialog();
        stopDatabase(false);
        stopWorkers();
        m_window->setCloseConfirm(false);
        // The request may come from inside the window's close event, where a further close() is dropped.
        QMetaObject::invokeMethod(m_window, &QWidget::close, Qt::QueuedConnection);
        return;
    }
    if (m_flash)
        return; // the close is under way
    // Before the workers stop: the device logout empties the live view's cells, whose grid is saved here.
    KXWindowsStatus::saveWindowsStatus(m_window);
    if (const RecorderStop &stop = recorderStop()) {
        QPointer<KXCloseSequence> self(this);
        stop([self] {
            if (self)
                self->quitMain();
        });
    } else {
        quitMain();
    }
    m_flash = std::make_unique<KxCloseFlash>(nullptr);
    connect(m_flash.get(), &KxCloseFlash::closeMain, this, &KXCloseSequence::finalClose);
    m_flash->show();
}

void KXCloseSequence::quitMain()
{
    deleteUrgentAlarmDialog();
    stopWorkers();
    // The log-off entry goes in before the database worker writes its last batch and stops: once the event
    // loop has ended there is no worker left to write it.
    if (KXLog *log = KXLog::instance())
        log->UserLogoff();
    stopDatabase(true);
}

void KXCloseSequence::finalClose()
{
    m_window->setCloseConfirm(false);
    for (KXWindBase *window : QList<KXWindBase *>(m_window->subWindows()))
        window->close();
    m_window->close();
}

bool KXCloseSequence::removeFaceCache(const QString &cache, const QString &dataFolder)
{
    if (cache.isEmpty() || dataFolder.isEmpty() || !QFileInfo(cache).isDir())
        return false;
    const QString root = QFileInfo(dataFolder).canonicalFilePath();
    const QString folder = QFileInfo(cache).canonicalFilePath();
    if (root.isEmpty() || folder.isEmpty() || folder == root || !folder.startsWith(root + QLatin1Char('/'))) {
        qWarning("face-picture cache %s lies outside the data folder; it is kept", qPrintable(cache));
        return false;
    }
    return QDir(folder).removeRecursively();
}

qint64 KXCloseSequence::restartProgram(const QString &program)
{
    const QByteArray path = QFile::encodeName(program);
    char *const argv[] = {const_cast<char *>(path.constData()), nullptr};
    pid_t pid = -1;
    const int error = posix_spawn(&pid, path.constData(), nullptr, nullptr, argv, environ);
    if (error != 0) {
        qWarning("restart: cannot start %s: %s", path.constData(), strerror(error));
        return -1;
    }
    return pid;
}
