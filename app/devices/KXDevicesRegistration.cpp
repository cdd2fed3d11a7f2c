// The devices subsystem in the shell: its models as services, their start-up loads and builds, the device
// logins, the device management page and the workers that the close stops.
#include "KXDevicesHooks.h"

#include "DevMsgDistributor.h"
#include "devicemanagement/KXDeviceUpdateWidget.h"
#include "devicemanagement/KXEquipmentModel.h"
#include "devicemanagement/KXEquipmentmanagement.h"
#include "settings/KXEventTypes.h"
#include "shell/KXExtensionTable.h"
#include "devicemanagement/KXOnlineDevicesModel.h"
#include "shell/Model_ServiceLocator.h"
#include "devicemanagement/Widget_Device_Add.h"
#include "kxDevWrap.h"
#include "kxRealDevTreeModel.h"
#include "kxTreeModel.h"
#include "kxgroupTable.h"

namespace {

// The alarm distributor, in both login modes; one made on first use is taken over by the registry.
void registerMsgDistributor(KXExtensionTable &table)
{
    table.registerService({QStringLiteral("kx_msgDistributor"), [](QObject *registry) {
                               return DevMsgDistributor::adoptOrMake(registry,
                                                                     &Model_ServiceLocator::getGroupModel);
                           }});
}

// The devices model: made after login in account-login mode, the stored devices read at start-up.
void registerDevicesModel(KXExtensionTable &table)
{
    table.registerService({QStringLiteral("kx_equipmentModel"),
                           [](QObject *registry) { return new KXEquipmentModel(registry); }});
    table.registerStartupLoad({QStringLiteral("devices"),
                               [](QObject *receiver) {
                                   if (KXEquipmentModel *devices = Model_ServiceLocator::getDevicesModel()) {
                                       devices->InitData(receiver);
                                       return;
                                   }
                                   // Device-login mode has no devices model: nothing to wait for.
                                   kxgroupTable::notifyUI(KXEvDbDevice, KXDbOpQuery, true, receiver, nullptr);
                               },
                               {KXEvDbDevice},
                               [](int) {
                                   if (KXEquipmentModel *devices = Model_ServiceLocator::getDevicesModel())
                                       devices->InitListParam();
                               }});
}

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

// The real-device tree: made from the devices model and the group tree (whose channels give its channels'
// online marks), so it is built after the group tree (register it behind that). Deleting devices reaches
// both trees.
void registerRealDeviceTree(KXExtensionTable &table)
{
    table.registerService({QStringLiteral("kx_RealdevtreeModel"), [](QObject *registry) {
                               KXEquipmentModel *devices = Model_ServiceLocator::getDevicesModel();
                               kxTreeModel *groups = Model_ServiceLocator::getGroupModel();
                               auto *tree = new kxRealDevTreeModel(devices, groups, registry);
                               if (devices)
                                   devices->setTrees(groups, tree);
                               if (groups)
                                   groups->setDeviceList(devices); // the face devices come from it
                               return tree;
                           }});
    table.registerAfterLoadStep({QStringLiteral("real-device tree"), [] {
                                     if (kxRealDevTreeModel *tree = Model_ServiceLocator::getRealDevModel())
                                         tree->initDeviceModel();
                                 }});
}

// The stored devices log in once the trees are built (their states land in them), and log out at the
// close before the parameter worker stops (register it behind the trees and before that worker).
void registerDeviceLogins(KXExtensionTable &table)
{
    table.registerAfterLoadStep({QStringLiteral("device logins"), [] {
                                     if (KXEquipmentModel *devices = Model_ServiceLocator::getDevicesModel())
                                         devices->LoginAllDevice();
                                 }});
    table.registerWorker({QStringLiteral("device logins"),
                          [] {
                              if (KXEquipmentModel *devices = Model_ServiceLocator::getDevicesModel())
                                  devices->LogoutAllDevice();
                          },
                          [] { return false; }});
}

// The device management page over the devices model and the group tree; a device's configuration page
// opens from it when one is registered.
void registerDeviceManagementPage(KXExtensionTable &table)
{
    table.registerPageMaker(KXPage::DeviceManagement, [](QWidget *parent) {
        const KXPageMaker remoteSetting = KXExtensionTable::instance().pageMaker(KXPage::RemoteSetting);
        return new KXEquipmentmanagement(Model_ServiceLocator::getDevicesModel(),
                                         Model_ServiceLocator::getGroupModel(), remoteSetting, parent);
    });
}

// The LAN search tab's results: one model for the whole run, kept between pages.
void registerOnlineModel(KXExtensionTable &table)
{
    table.registerService({QStringLiteral("kx_onlineModel"),
                           [](QObject *registry) { return new KXOnlineDevicesModel(registry); }});
}

} // namespace

void registerDevices(KXExtensionTable &table)
{
    registerDevicesModel(table);
    registerMsgDistributor(table);
    registerGroupTree(table);      // behind the devices model's load
    registerRealDeviceTree(table); // behind the group tree
    registerDeviceLogins(table);   // behind the trees
    registerDeviceManagementPage(table);
    registerOnlineModel(table);
    KXDeviceUpdateWidget::registerMaker();
    // The device-login parameters derive the login type of a typed device ID as the add dialog does.
    table.registerDevicesHooks({[](int &loginType, int &port, const QString &address) {
        bool isAddress = true;
        QString spare;
        Widget_Device_Add::setDeviceLoginType(isAddress, loginType, port, spare, address);
    }});
    // The parameter-request worker, behind the device logins (the close logs them out before it stops it);
    // the closing screen waits for its thread.
    table.registerWorker({QStringLiteral("device parameters"), &kxDevWrap::stop, &kxDevWrap::isRunning});
}
