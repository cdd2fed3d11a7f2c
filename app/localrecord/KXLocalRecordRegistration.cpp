/*
 * Connects local recording to the rest of the program. Registration itself runs no recording; it
 * installs the object that answers the device tree and leaves callbacks in the extension table for
 * the schema repair, the startup load, the hooks and the worker stops. When the workers start,
 * control goes through the disk manager to startRecorder, which gives the model its folder, starts
 * the recorder's thread and hands the close sequence a stop job. The callbacks look their objects
 * up at each call and check for null, since a recorder may not be made yet or may be gone at exit.
 */
#include "KXLocalRecordRegistration.h"

#include <QCoreApplication>
#include <QMutexLocker>
#include <QSqlQuery>

#include "KXLocalRecord.h"
#include "KXLocalRecordFileInfosMng.h"
#include "KXLocalRecordOperator.h"
#include "KXLocalRecorderState.h"
#include "LocalRecOperatModel.h"
#include "LocalRecShowModel.h"
#include "devices/kxTreeModel.h"
#include "kxDiskWorkThreadWrap.h"
#include "kxLocalDiskMng.h"
#include "kxLocalRecDiskModel.h"
#include "kxLocalSetRecPath.h"
#include "localrecordscheduleModelMng.h"
#include "repairRecFile.h"
#include "settings/KXDebugLine.h"
#include "settings/KXEventTypes.h"
#include "settings/QDataBaseEvent.h"
#include "shell/KXCloseSequence.h"
#include "shell/KXExtensionTable.h"
#include "shell/Model_ServiceLocator.h"

namespace {

// The same definitions as the shipped schema's, for databases made before these tables existed.
void repairLocalRecordTables(QSqlQuery *query)
{
    if (!query)
        return;
    // IF NOT EXISTS lets the repair run on a database that already has the tables without changing
    // them; a table with the same name is left as it is, since no columns are compared. The index
    // comes last because it needs its table. It is not UNIQUE, so the database does not itself
    // keep a channel to one row.
    static const char *const kStatements[] = {
        "CREATE TABLE IF NOT EXISTS TLocalRecordStrategy (ID INTEGER PRIMARY KEY AUTOINCREMENT, Name TEXT "
        "NOT NULL "
        "DEFAULT '', LocalRecordStreamType INTEGER NOT NULL DEFAULT 1, RecordType INTEGER NOT NULL DEFAULT "
        "0, "
        "TemplateType INTEGER NOT NULL DEFAULT 0, SundayPlan TEXT NOT NULL DEFAULT '', MondayPlan TEXT NOT "
        "NULL "
        "DEFAULT '', TuesdayPlan TEXT NOT NULL DEFAULT '', WednesdayPlan TEXT NOT NULL DEFAULT '', "
        "ThursdayPlan "
        "TEXT NOT NULL DEFAULT '', FridayPlan TEXT NOT NULL DEFAULT '', SaturdayPlan TEXT NOT NULL DEFAULT "
        "'', "
        "switchFileTime INTEGER NOT NULL DEFAULT 30)",
        "CREATE TABLE IF NOT EXISTS TLocalRecordSchedule (ChannelID INTEGER NOT NULL, StrategyID INTEGER NOT "
        "NULL "
        "DEFAULT -1, IsChecked INTEGER NOT NULL DEFAULT 0, IsStart INTEGER NOT NULL DEFAULT 0)",
        "CREATE INDEX IF NOT EXISTS TLocalRecordSchedule_ChannelID ON TLocalRecordSchedule(ChannelID)",
    };
    for (const char *statement : kStatements) {
        // A failed statement is logged and the loop goes on, so the caller learns of a failure
        // only from the log.
        if (!query->exec(QString::fromLatin1(statement)))
            KXDebugLine() << "local record table repair failed:" << statement;
    }
}

// What the device tree asks of local recording, answered by the recorder and its model.
class RecorderSeam : public KXLocalRecord
{
public:
    void InsertNewRow(kxChannelData *channel, int kind) override
    {
        // Null once the program's exit destroyed the recorder; a late call from the tree then does
        // nothing.
        if (KXLocalRecordOperator *recorder = KXLocalRecordOperator::getLocalRecOperator())
            recorder->InsertNewRow(channel, kind);
    }
    void stopRecordForDelChannel(kxChannelData *channel) override
    {
        if (KXLocalRecordOperator *recorder = KXLocalRecordOperator::getLocalRecOperator())
            recorder->stopRecordForDelChannel(channel);
    }
    QList<KXLocalRecordPlan> getLocalRecordPlans() override
    {
        auto *store = Model_ServiceLocator::service<localrecordscheduleModelMng>();
        return store ? store->getLocalRecordPlans() : QList<KXLocalRecordPlan>();
    }
    void reloadModels() override
    {
        if (LocalRecOperatModel *model = LocalRecOperatModel::getLocalReModel())
            model->Initdata();
    }
};

// Starts the record schedule over the current record folder; the close waits for its last files.
void startRecorder()
{
    KXLocalRecordOperator *recorder = KXLocalRecordOperator::getLocalRecOperator();
    LocalRecOperatModel *model = LocalRecOperatModel::getLocalReModel();
    if (!recorder || !model)
        return;
    // Copied out under the disk lock, so that the next block needs only the model's.
    QString folder;
    {
        QMutexLocker lock(&kxLocalRecDiskModel::s_localSaveMutex);
        folder = kxLocalDiskMng::getInstance()->getRecrodDir();
    }
    {
        // The two locks are never held together.
        QMutexLocker lock(model->mutex());
        // Fills only an empty folder, so a path the model was given earlier stays.
        if (model->recordDir().isEmpty())
            model->setRecordDir(folder);
    }
    // Must follow the folder assignment, because the worker makes its first pass at once.
    recorder->RecordScheRun();
    KXCloseSequence::registerRecorderStop([](std::function<void()> done) {
        // Looked up again when the close runs, not captured, because either object may be gone by
        // then.
        LocalRecOperatModel *model = LocalRecOperatModel::getLocalReModel();
        KXLocalRecordOperator *recorder = KXLocalRecordOperator::getLocalRecOperator();
        // Without a running worker there is no thread end to wait for, so done is called at once
        // and the close goes on.
        if (!model || !recorder || !recorder->worker() || !recorder->worker()->isThreadRun()) {
            done();
            return;
        }
        // The context object of the connection: once it is deleted, a later recThreadStop no
        // longer reaches done. The queued connection runs done from the event loop of this
        // object's thread, whichever thread emits.
        auto *once = new QObject(model);
        QObject::connect(
            model, &LocalRecOperatModel::recThreadStop, once,
            [once, done] {
                once->deleteLater();
                done();
            },
            Qt::QueuedConnection);
        // Asked for only after the connection stands, so that the signal cannot come too early to
        // be seen.
        model->StopCheckedRecord(true);
    });
}

template <class T> QString nameOf()
{
    // The null pointer only carries the type T into the call; no object of T is needed.
    return QString::fromLatin1(kxServiceName(static_cast<const T *>(nullptr)));
}

} // namespace

void registerLocalRecord(KXExtensionTable &table)
{
    // Static because only its address is handed over, which has to stay valid after this function
    // returns.
    static RecorderSeam seam;
    KXLocalRecord::setInstance(&seam);
    KXLocalRecorderState &state = KXLocalRecorderState::instance();
    state.isRecord = [] {
        // The existing recorder only: a question about the state must not make one. isRecord takes
        // the model's mutex, so the answer may wait for a pass that holds it.
        KXLocalRecordOperator *recorder = KXLocalRecordOperator::existingInstance();
        return recorder && recorder->isRecord();
    };
    state.recordingChannels = [] {
        LocalRecOperatModel *model = LocalRecOperatModel::existingModel();
        return model ? model->getRecordChs() : 0;
    };
    table.registerSchemaRepair({QStringLiteral("local record tables"), &repairLocalRecordTables});
    table.registerService({nameOf<KXLocalRecordFileInfosMng>(),
                           [](QObject *registry) { return new KXLocalRecordFileInfosMng(registry); }});
    table.registerService({nameOf<localrecordscheduleModelMng>(),
                           [](QObject *registry) { return new localrecordscheduleModelMng(registry); }});
    table.registerStartupLoad(
        {QStringLiteral("local record schedules"),
         [](QObject *receiver) {
             // Both branches lead to an answer for receiver: the store's own load, or an event of
             // the type listed below the lambda. postEvent takes ownership of that event, so it is
             // made with new.
             if (auto *store = Model_ServiceLocator::service<localrecordscheduleModelMng>())
                 store->init(receiver);
             else // the load is done all the same: there is nothing to read
                 QCoreApplication::postEvent(
                     receiver, new QDataBaseEvent(KXEvDbLocalRecordSchedule, KXDbOpQuery, false, receiver));
         },
         {KXEvDbLocalRecordSchedule},
         {}});
    // The channels exist only once the tree is built, after every load; the recording list follows their
    // plan marks.
    table.registerAfterLoadStep({QStringLiteral("local record plan marks"), [] {
                                     auto *store =
                                         Model_ServiceLocator::service<localrecordscheduleModelMng>();
                                     kxTreeModel *tree = Model_ServiceLocator::getGroupModel();
                                     if (!store || !tree)
                                         return;
                                     // Marks the channels before the list reads them; in the other
                                     // order the list would be filled from unmarked channels.
                                     tree->initTreeForRecordStategyIDs(store->getLocalRecordPlans());
                                     if (LocalRecShowModel *list = LocalRecShowModel::getRecShowModel())
                                         list->Initdata(tree->getmChannel());
                                 }});

    // A copy of the hooks already in the table: members not set here keep their values when the
    // whole set is registered again below, and a member set after that call would be lost.
    KXLocalRecordHooks hooks = table.localRecordHooks();
    hooks.workers.start = [](QObject *context, std::function<void(const QString &path)> onDiskFull) {
        kxLocalDiskMng *manager = kxLocalDiskMng::getInstance();
        // Connected before initDiskMng, so that a full disk found while it runs is reported too.
        // The handler runs in context's thread and is dropped when context is destroyed.
        if (onDiskFull)
            QObject::connect(manager, &kxLocalDiskMng::diskFullReq, context, std::move(onDiskFull),
                             Qt::QueuedConnection);
        // Comes first because startRecorder reads the record folder from the manager.
        manager->initDiskMng();
        startRecorder();
    };
    hooks.recordRepair.start = [](QObject *context, std::function<void(int count)> onCount,
                                  std::function<void(int number)> onNumber,
                                  std::function<void()> onFinished) {
        auto *repairer = new repairRecFile(context);
        if (onCount)
            QObject::connect(repairer, &repairRecFile::repairNullFsCount, repairer, std::move(onCount));
        // Direct, so onNumber runs inside the emit on whichever thread emits and has to be fit for
        // that; onCount above runs in the repairer's thread.
        if (onNumber)
            QObject::connect(repairer, &repairRecFile::repairCurNullFsNumber, repairer, std::move(onNumber),
                             Qt::DirectConnection);
        // deleteLater only schedules the deletion, so finished can still be called after it. The
        // repairer is the receiver of its own connections, and the callbacks go with it.
        QObject::connect(repairer, &repairRecFile::sendRepairFishToUI, repairer,
                         [repairer, finished = std::move(onFinished)] {
                             repairer->deleteLater();
                             if (finished)
                                 finished();
                         });
        // Last, so that every callback is connected before the first signal.
        repairer->repairLocalRecFiles();
    };
    hooks.recordFolder.recordDir = [] {
        kxLocalDiskMng *manager = kxLocalDiskMng::getInstance();
        // The returned string is built before the lock is released.
        QMutexLocker lock(&kxLocalRecDiskModel::s_localSaveMutex);
        return manager->getRecrodDir();
    };
    // Each call makes a new dialog without a parent, which the caller then owns.
    hooks.recordFolder.makePathDialog = []() -> QWidget * { return new kxLocalSetRecPath; };
    table.registerLocalRecordHooks(hooks);
    table.registerWorker({QStringLiteral("local recorder"),
                          [] {
                              // An orderly end closes every file, also when the close skipped the
                              // recorder's own stop.
                              KXLocalRecordOperator *recorder = KXLocalRecordOperator::existingInstance();
                              LocalRecOperatModel *model = LocalRecOperatModel::existingModel();
                              // worker is null until RecordScheRun, so a recorder that never ran
                              // is not stopped. The test does not ask whether the thread still
                              // runs.
                              if (model && recorder && recorder->worker())
                                  model->StopCheckedRecord(true);
                          },
                          [] {
                              KXLocalRecordOperator *recorder = KXLocalRecordOperator::existingInstance();
                              return recorder && recorder->worker() && recorder->worker()->isThreadRun();
                          }});
    table.registerWorker({QStringLiteral("disk manager"),
                          [] {
                              if (kxLocalDiskMng *manager = kxLocalDiskMng::existingInstance())
                                  manager->stopWork();
                          },
                          [] {
                              kxLocalDiskMng *manager = kxLocalDiskMng::existingInstance();
                              // A missing manager counts as not running.
                              return manager && manager->isRunning();
                          }});
}
