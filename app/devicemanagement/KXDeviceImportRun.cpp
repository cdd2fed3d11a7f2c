/*
 * Runs an import as a chain of steps driven by signals. start takes a snapshot and launches the
 * worker, readDone follows the thread's end and hands the items to the group tree, storeDone
 * follows the tree's end, and end closes the dialog and emits finished. The worker and the GUI
 * thread meet in a shared Work object, whose atomics carry progress and the cancel flag. m_running
 * spans the whole chain, m_storing its last step. A cancel does not end the run itself: it sets
 * flags or asks the tree to stop, and the chain then runs out.
 */
#include "KXDeviceImportRun.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QThread>
#include <QTimer>
#include <QVBoxLayout>

#include <atomic>

#include "widgets/CXmlLanguage.h"
#include "widgets/Dialog_Base.h"
#include "settings/KXDebugLog.h"
#include "KXDeviceListFile.h"
#include "KXEquipmentModel.h"
#include "widgets/Model_MsgHelper.h"
#include "devices/kxTreeModel.h"

namespace {

enum Text : int
{
    kTextCancel = 28,
    kTextImport = 611,
    kTextImporting = 1410,  // Importing %1
    kTextImported = 1411,   // Devices imported: %1
    kTextLeftOut = 1412,    // Devices left out: %1
    kTextNotStored = 1413,  // The list was not saved.
};

constexpr int kPopupMs = 6000;
constexpr int kBarSteps = 1000;
// The bar's share of each step: reading the file, checking it, storing it.
constexpr double kReadShare = 0.4;
// With 1000 steps, reading ends at 400 and checking at 500; the other half of the bar is left to
// storing.
constexpr double kCheckShare = 0.1;
constexpr int kTickMs = 100;

} // namespace

// What the worker thread and the GUI thread share. The worker writes the results before it ends; the GUI
// thread reads them only after the thread's finished signal.
struct KXDeviceImportRun::Work
{
    QString path;
    std::atomic<bool> cancel{false};
    std::atomic<qint64> read{0};
    // Starts at 1 and is kept at 1 or above, as toCheck is, because updateBar divides by it.
    std::atomic<qint64> size{1};
    std::atomic<qint64> checked{0};
    std::atomic<qint64> toCheck{1};
    std::unique_ptr<KXDeviceListImport> import;
    QString error;
    bool readOk = false;
};

KXDeviceImportRun::KXDeviceImportRun(KXEquipmentModel *devices, kxTreeModel *groups, QObject *parent)
    : QObject(parent), m_devices(devices), m_groups(groups)
{
    // The close may come while the worker reads: it must not outlive the event loop.
    connect(qApp, &QCoreApplication::aboutToQuit, this, [this] {
        if (!m_running)
            return;
        // Sets the cancel flag before the wait below; without it the wait would last until the
        // whole file is read and checked.
        cancel();
        if (m_thread)
            m_thread->wait();
    });
}

KXDeviceImportRun::~KXDeviceImportRun()
{
    if (m_running)
        KXDebugLog::write("device list import stopped by the close");
    if (m_work)
        m_work->cancel = true;
    if (m_thread) {
        m_thread->wait();
        // Deleted directly, since the wait has returned. A non-null m_thread means readDone has
        // not run, and a queued call to it is dropped with this object.
        delete m_thread;
    }
    if (m_storing && m_groups)
        m_groups->cancelImport();
    closeDialog();
}

// Also refuses when a model is missing or the group tree is busy with an import, so a job begun
// elsewhere is not disturbed.
bool KXDeviceImportRun::start(const QString &path)
{
    if (m_running || !m_devices || !m_groups || m_groups->isImporting())
        return false;
    m_running = true;
    m_storing = false;
    m_cancelled = false;
    m_skipped.clear();
    m_work = std::make_shared<Work>();
    m_work->path = path;
    // The snapshot of what is configured is taken here, on the GUI thread that owns the lists.
    m_work->import = std::make_unique<KXDeviceListImport>(m_devices->deviceList(), m_groups->getAllGroup());
    // Has to come before the tick is started below, because the first call creates the timer.
    showDialog(path);

    // The worker captures this copy and not the run itself: it touches no member of the run and
    // keeps the shared data alive on its own.
    std::shared_ptr<Work> work = m_work;
    m_thread = QThread::create([work] {
        KXDeviceListFile::Contents contents;
        work->readOk = KXDeviceListFile::read(work->path, &contents, &work->error, &work->cancel,
                                              [&work](qint64 done, qint64 total) {
                                                  // An empty file has a total of 0, which would make
                                                  // the bar divide by zero.
                                                  work->size = qMax<qint64>(total, 1);
                                                  work->read = done;
                                              });
        if (!work->readOk || work->cancel)
            return;
        // The result can be ignored: analyse returns false only after a cancel, and readDone
        // recognises that by m_cancelled.
        work->import->analyse(contents, &work->cancel, [&work](qint64 done, qint64 total) {
            work->toCheck = qMax<qint64>(total, 1);
            work->checked = done;
        });
    });
    // The signal is emitted from the worker thread; as this object lives in the GUI thread,
    // readDone is queued and runs there.
    connect(m_thread, &QThread::finished, this, &KXDeviceImportRun::readDone);
    m_thread->start();
    m_tick->start();
    return true;
}

void KXDeviceImportRun::showDialog(const QString &path)
{
    auto *content = new QWidget;
    content->setObjectName(QStringLiteral("DeviceImportProgress"));
    auto *layout = new QVBoxLayout(content);
    layout->setContentsMargins(20, 16, 20, 16);
    layout->setSpacing(12);
    auto *label = new QLabel(LoadStringFromID(kTextImporting).arg(QFileInfo(path).fileName()), content);
    label->setObjectName(QStringLiteral("ImportFile"));
    label->setWordWrap(true);
    auto *bar = new QProgressBar(content);
    bar->setObjectName(QStringLiteral("ImportProgress"));
    bar->setRange(0, kBarSteps);
    bar->setValue(0);
    bar->setMinimumWidth(320);
    auto *cancelButton = new QPushButton(LoadStringFromID(kTextCancel), content);
    cancelButton->setObjectName(QStringLiteral("ImportCancel"));
    layout->addWidget(label);
    layout->addWidget(bar);
    layout->addWidget(cancelButton, 0, Qt::AlignRight);
    connect(cancelButton, &QPushButton::clicked, this, &KXDeviceImportRun::cancel);

    m_dialog = new Dialog_Base(content, LoadStringFromID(kTextImport));
    // A closed frame must not delete itself, because closeDialog still hides it and schedules its
    // deletion.
    m_dialog->setAttribute(Qt::WA_DeleteOnClose, false);
    m_dialog->setWindowModality(Qt::ApplicationModal);
    // The title bar's cross and Escape end the frame: that is a cancel.
    connect(m_dialog, &QDialog::finished, this, [this] {
        if (m_running)
            cancel();
    });
    m_bar = bar;
    m_dialog->show();
    m_dialog->raise();
    m_dialog->activateWindow();

    // The timer is made once and serves later runs too; connecting it again for each run would
    // call updateBar several times per tick.
    if (!m_tick) {
        m_tick = new QTimer(this);
        m_tick->setInterval(kTickMs);
        connect(m_tick, &QTimer::timeout, this, &KXDeviceImportRun::updateBar);
    }
}

void KXDeviceImportRun::closeDialog()
{
    if (m_tick)
        m_tick->stop();
    if (Dialog_Base *dialog = m_dialog) {
        m_dialog = nullptr;
        // Disconnected first: end calls this while m_running is still true, when a finished signal
        // from the frame would count as a cancel.
        dialog->disconnect(this);
        dialog->hide();
        dialog->deleteLater();
    }
}

void KXDeviceImportRun::updateBar()
{
    // While the tree stores, importProgress moves the bar; a tick would pull it back to the 500 of
    // the first two steps.
    if (!m_bar || !m_work || m_storing)
        return;
    const double read = double(m_work->read) / double(m_work->size);
    const double checked = double(m_work->checked) / double(m_work->toCheck);
    // With half the file read this gives 1000 * 0.4 * 0.5 = 200; with all of it read and half the
    // records checked, about 450.
    m_bar->setValue(int(kBarSteps * (kReadShare * qBound(0.0, read, 1.0) + kCheckShare * qBound(0.0, checked, 1.0))));
}

void KXDeviceImportRun::cancel()
{
    if (!m_running || m_cancelled)
        return;
    KXDebugLog::write("device list import cancelled");
    // Two flags are set: m_cancelled tells the GUI side how the run ended and stays until the next
    // start, the one in Work stops the worker.
    m_cancelled = true;
    if (m_work)
        m_work->cancel = true;
    // A store in progress rolls back; its end comes through importFinished.
    if (m_storing && m_groups)
        m_groups->cancelImport();
}

void KXDeviceImportRun::readDone()
{
    // Held to the end of the function: end resets m_work and only then reads its message, which
    // may be a reference to this object's error text.
    std::shared_ptr<Work> work = m_work;
    m_thread->deleteLater();
    m_thread = nullptr;
    // Tested before readOk, because a cancelled read fails as well and its error text would
    // otherwise pop up.
    if (m_cancelled) {
        end(false, QString(), false);
        return;
    }
    if (!work->readOk) {
        KXDebugLog::write("device list import: %s", qUtf8Printable(work->error));
        end(false, work->error, false);
        return;
    }
    KXDeviceListImport &import = *work->import;
    m_skipped = import.skipped();
    for (const QString &left : qAsConst(m_skipped))
        KXDebugLog::write("device list import: left out %s", qUtf8Printable(left));
    import.makeItems();
    // What the job stores is what joins the list (a device whose group the file lacks is not stored).
    m_listedBefore = m_devices->deviceList().size();
    // Set, like the connections below, before handOver, so that a report made during that call is
    // not missed.
    m_storing = true;
    connect(m_groups, &kxTreeModel::importProgress, this, [this](int done, int total) {
        // 60 of 120 items stored gives 1000 * (0.5 + 0.5 * 0.5) = 750.
        if (m_bar && total > 0)
            m_bar->setValue(int(kBarSteps * (kReadShare + kCheckShare +
                                             (1.0 - kReadShare - kCheckShare) * double(done) / double(total))));
    });
    connect(m_groups, &kxTreeModel::importFinished, this, &KXDeviceImportRun::storeDone);
    // When the tree does not take the job there is no end of a job to wait for, so the run is
    // ended here.
    if (!import.handOver(*m_groups)) {
        m_storing = false;
        m_groups->disconnect(this);
        end(false, LoadStringFromID(kTextNotStored), false);
    }
}

void KXDeviceImportRun::storeDone(bool stored)
{
    m_storing = false;
    // Each run connects these signals anew; left in place, they would call the handlers twice in
    // the next run.
    m_groups->disconnect(this);
    if (m_cancelled) {
        end(false, QString(), false);
        return;
    }
    if (!stored) {
        end(false, LoadStringFromID(kTextNotStored), false);
        return;
    }
    // The pop-up holds about four lines: the counts and the first device left out; the log has them all.
    QString message = LoadStringFromID(kTextImported).arg(m_devices->deviceList().size() - m_listedBefore);
    if (!m_skipped.isEmpty()) {
        message += QLatin1Char('\n') + LoadStringFromID(kTextLeftOut).arg(m_skipped.size()) + QLatin1Char('\n') +
                   m_skipped.first();
        // With three devices left out the text shows the first one followed by " (+2)".
        if (m_skipped.size() > 1)
            message += QStringLiteral(" (+%1)").arg(m_skipped.size() - 1);
    }
    // The pop-up counts as a success only when no device was left out, while finished reports true
    // in both cases.
    end(true, message, m_skipped.isEmpty());
}

// The running state and the shared data are gone before finished is emitted, so a slot may start
// the next run at once. An empty message ends the run without a pop-up, as after a cancel.
void KXDeviceImportRun::end(bool stored, const QString &message, bool success)
{
    closeDialog();
    m_running = false;
    m_work.reset();
    if (!message.isEmpty()) {
        if (Model_MsgHelper *msg = Msg())
            msg->Popup(message, 0, success, false, kPopupMs, true);
    }
    emit finished(stored);
}
