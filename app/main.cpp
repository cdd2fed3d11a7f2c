// kxclient: the desktop client. Start-up only: the subsystems built so far register what they add to the
// shell, and the shell runs the process.
#include "KXClientStartup.h"
#include "KXEventTypes.h"
#include "KXExtensionTable.h"
#include "Model_ServiceLocator.h"
#include "kxDevWrap.h"
#include "kxTreeModel.h"
#include "kxgroupTable.h"

namespace {

// The group tree: made after login in account-login mode, its groups and channels read at start-up, the
// tree built once the devices are loaded (register it behind the devices model's load).
void registerGroupTree(KXExtensionTable &table)
{
    table.registerService(
        {QStringLiteral("kx_treeModel"), [](QObject *registry) { return new kxTreeModel(registry); }});
    table.registerStartupLoad({QStringLiteral("group tree"),
                               [](QObject *receiver) {
                                   if (kxTreeModel *model = Model_ServiceLocator::getGroupModel()) {
                                       model->InitData(receiver);
                                       return;
                                   }
                                   // Device-login mode has no group tree: nothing to wait for.
                                   for (int type : {KXEvDbGroup, KXEvDbGroupChannel})
                                       kxgroupTable::notifyUI(type, KXDbOpQuery, true, receiver, nullptr);
                               },
                               {KXEvDbGroup, KXEvDbGroupChannel},
                               [](int type) {
                                   if (kxTreeModel *model = Model_ServiceLocator::getGroupModel())
                                       model->copyLoadedRows(type);
                               }});
    table.registerAfterLoadStep({QStringLiteral("group tree"), [] {
                                     if (kxTreeModel *model = Model_ServiceLocator::getGroupModel())
                                         model->initModel();
                                 }});
}

} // namespace

int main(int argc, char **argv)
{
    return kxClientMain(argc, argv, [](KXExtensionTable &table) {
        // The parameter-request worker: the close stops it, and the closing screen waits for its thread.
        table.registerWorker({QStringLiteral("device parameters"), &kxDevWrap::stop, &kxDevWrap::isRunning});
        registerGroupTree(table);
    });
}
