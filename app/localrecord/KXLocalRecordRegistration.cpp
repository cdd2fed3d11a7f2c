#include "KXLocalRecordRegistration.h"

#include <QCoreApplication>
#include <QMutexLocker>
#include <QSqlQuery>

#include "KXLocalRecordFileInfosMng.h"
#include "LocalRecShowModel.h"
#include "devices/kxTreeModel.h"
#include "kxLocalDiskMng.h"
#include "kxLocalRecDiskModel.h"
#include "kxLocalSetRecPath.h"
#include "localrecordscheduleModelMng.h"
#include "repairRecFile.h"
#include "settings/KXDebugLine.h"
#include "settings/KXEventTypes.h"
#include "settings/QDataBaseEvent.h"
#include "shell/KXExtensionTable.h"
#include "shell/Model_ServiceLocator.h"

namespace {

// The same definitions as the shipped schema's, for databases made before these tables existed.
void repairLocalRecordTables(QSqlQuery *query)
{
    if (!query)
        return;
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
        if (!query->exec(QString::fromLatin1(statement)))
            KXDebugLine() << "local record table repair failed:" << statement;
    }
}

template <class T> QString nameOf()
{
    return QString::fromLatin1(kxServiceName(static_cast<const T *>(nullptr)));
}

} // namespace

void registerLocalRecord(KXExtensionTable &table)
{
    table.registerSchemaRepair({QStringLiteral("local record tables"), &repairLocalRecordTables});
    table.registerService({nameOf<KXLocalRecordFileInfosMng>(),
                           [](QObject *registry) { return new KXLocalRecordFileInfosMng(registry); }});
    table.registerService({nameOf<localrecordscheduleModelMng>(),
                           [](QObject *registry) { return new localrecordscheduleModelMng(registry); }});
    table.registerStartupLoad(
        {QStringLiteral("local record schedules"),
         [](QObject *receiver) {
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
                                     tree->initTreeForRecordStategyIDs(store->getLocalRecordPlans());
                                     if (LocalRecShowModel *list = LocalRecShowModel::getRecShowModel())
                                         list->Initdata(tree->getmChannel());
                                 }});

    KXLocalRecordHooks hooks = table.localRecordHooks();
    hooks.workers.start = [](QObject *context, std::function<void(const QString &path)> onDiskFull) {
        kxLocalDiskMng *manager = kxLocalDiskMng::getInstance();
        if (onDiskFull)
            QObject::connect(manager, &kxLocalDiskMng::diskFullReq, context, std::move(onDiskFull),
                             Qt::QueuedConnection);
        manager->initDiskMng();
    };
    hooks.recordRepair.start = [](QObject *context, std::function<void(int count)> onCount,
                                  std::function<void(int number)> onNumber,
                                  std::function<void()> onFinished) {
        auto *repairer = new repairRecFile(context);
        if (onCount)
            QObject::connect(repairer, &repairRecFile::repairNullFsCount, repairer, std::move(onCount));
        if (onNumber)
            QObject::connect(repairer, &repairRecFile::repairCurNullFsNumber, repairer, std::move(onNumber),
                             Qt::DirectConnection);
        QObject::connect(repairer, &repairRecFile::sendRepairFishToUI, repairer,
                         [repairer, finished = std::move(onFinished)] {
                             repairer->deleteLater();
                             if (finished)
                                 finished();
                         });
        repairer->repairLocalRecFiles();
    };
    hooks.recordFolder.recordDir = [] {
        kxLocalDiskMng *manager = kxLocalDiskMng::getInstance();
        QMutexLocker lock(&kxLocalRecDiskModel::s_localSaveMutex);
        return manager->getRecrodDir();
    };
    hooks.recordFolder.makePathDialog = []() -> QWidget * { return new kxLocalSetRecPath; };
    table.registerLocalRecordHooks(hooks);
    table.registerWorker({QStringLiteral("disk manager"),
                          [] {
                              if (kxLocalDiskMng *manager = kxLocalDiskMng::existingInstance())
                                  manager->stopWork();
                          },
                          [] {
                              kxLocalDiskMng *manager = kxLocalDiskMng::existingInstance();
                              return manager && manager->isRunning();
                          }});
}
