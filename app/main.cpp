// kxclient: the desktop client. Start-up only: the subsystems built so far register what they add to the
// shell, and the shell runs the process.
#include "KXClientStartup.h"
#include "KXEquipmentModel.h"
#include "KXEventTypes.h"
#include "KXExtensionTable.h"
#include "Model_ServiceLocator.h"
#include "kxDevWrap.h"
#include "kxRealDevTreeModel.h"

namespace {

// The devices model loads the stored devices at start-up; the real-device tree is built from it once
// every load is done (behind the group tree's build), and deletions of devices reach both trees.
void registerDevicesAndRealDeviceTree(KXExtensionTable &table)
{
    table.registerService({QStringLiteral("kx_equipmentModel"),
                           [](QObject *registry) { return new KXEquipmentModel(registry); }});
    table.registerService({QStringLiteral("kx_RealdevtreeModel"), [](QObject *registry) {
                               KXEquipmentModel *devices = Model_ServiceLocator::getDevicesModel();
                               kxTreeModel *groups = Model_ServiceLocator::getGroupModel();
                               auto *tree = new kxRealDevTreeModel(devices, groups, registry);
                               if (devices)
                                   devices->setTrees(groups, tree);
                               return tree;
                           }});
    table.registerStartupLoad({QStringLiteral("devices"),
                               [](QObject *receiver) {
                                   if (KXEquipmentModel *devices = Model_ServiceLocator::getDevicesModel())
                                       devices->InitData(receiver);
                               },
                               {KXEvDbDevice},
                               [](int) {
                                   if (KXEquipmentModel *devices = Model_ServiceLocator::getDevicesModel())
                                       devices->InitListParam();
                               }});
    table.registerAfterLoadStep({QStringLiteral("real-device tree"), [] {
                                     if (kxRealDevTreeModel *tree = Model_ServiceLocator::getRealDevModel())
                                         tree->initDeviceModel();
                                 }});
}

} // namespace

int main(int argc, char **argv)
{
    return kxClientMain(argc, argv, [](KXExtensionTable &table) {
        // The parameter-request worker: the close stops it, and the closing screen waits for its thread.
        table.registerWorker({QStringLiteral("device parameters"), &kxDevWrap::stop, &kxDevWrap::isRunning});
        registerDevicesAndRealDeviceTree(table);
    });
}
