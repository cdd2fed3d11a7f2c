/*
 * Builds the objects a live grid runs over, in the order in which they lean on each other:
 * extension table, service registry, group model, root group, and then whatever groups, devices
 * and channels the caller adds. The table and the locator pointer belong to the whole process, so
 * two LiveModels must not exist at once. Device entries are owned here and handed out as plain
 * pointers. An entry from addDevsimDevice goes on to logIn, while one from addDevice is ready for
 * the grid as it is.
 */
#include "support/LiveModels.h"

#include <QJsonArray>

#include "settings/DataBaseWrap.h"
#include "devices/DevMsgDistributor.h"
#include "shell/KXExtensionTable.h"
#include "support/DevsimDevice.h"
#include "support/EventSink.h"

namespace kxpreview_test {

QJsonObject loginAnswerWithAllRights()
{
    // Held in 64 bits so that it enters the JSON as 4294967295 and not as -1.
    const qint64 all = 0xFFFFFFFF;
    const QJsonArray words{all, all, all, all, all, all, all, all};
    QJsonObject answer;
    for (const char *key : {"PreviewChannel", "PlayBackChannel", "BackupChannel", "PtzControlChannel"})
        answer.insert(QLatin1String(key), all);
    for (const char *key : {"UserPreview", "UserPlayBack", "UserBackup", "UserPtzControl"})
        answer.insert(QLatin1String(key), 1);
    // The last key differs in case from the other three, and JSON keys are case-sensitive: keep
    // the spelling.
    for (const char *key :
         {"PreviewChannel_EX", "PlayBackChannel_EX", "BackupChannel_EX", "PtzControlChannel_Ex"})
        answer.insert(QLatin1String(key), words);
    return answer;
}

LiveModels::LiveModels()
{
    // The services the client registers at start for the live view, made the same way.
    KXExtensionTable &table = KXExtensionTable::instance();
    // Starts from an empty table, so that services left by an earlier user do not mix with these.
    table.clear();
    table.registerService(
        {QStringLiteral("kx_treeModel"), [](QObject *registry) { return new kxTreeModel(registry); }});
    table.registerService({QStringLiteral("kx_msgDistributor"), [](QObject *registry) {
                               return DevMsgDistributor::adoptOrMake(registry,
                                                                     &Model_ServiceLocator::getGroupModel);
                           }});
    Model_ServiceLocator::kx_nLoginType = 0;
    m_registry = std::make_unique<Model_ServiceLocator>();
    // The distributor's maker is handed the static getGroupModel, so the locator pointer is in
    // place before the services are made.
    Model_ServiceLocator::m_pthis = m_registry.get();
    m_registry->createUserServices();
    m_registry->createServices();
    m_model = Model_ServiceLocator::getGroupModel();
    // Without a model the root stays null, and addGroup and addChannel return null.
    if (!m_model)
        return;
    m_root = new kxGroupData;
    // This is the parent id that addGroup gives to its groups.
    m_root->setID(1);
    m_root->setTreeItemName(QStringLiteral("Root"));
    m_model->addGroup(m_root, false);
    m_model->initModel();
}

LiveModels::~LiveModels()
{
    // Entries are logged out while the registry and its services still exist; one without a device
    // object has nothing to end.
    for (const auto &device : m_devices) {
        if (device->m_pDev)
            device->logout();
    }
    DataBaseWrap::releaseDbWrap();
    m_registry.reset();
    Model_ServiceLocator::m_pthis = nullptr;
    Model_ServiceLocator::kx_nLoginType = 0;
    // The entries go after the registry, because channel items were given plain pointers to them.
    m_devices.clear();
    KXExtensionTable::instance().clear();
}

kxGroupData *LiveModels::addGroup(const QString &name)
{
    auto *group = new kxGroupData;
    group->setTreeItemType(kxItemData::Group);
    // Groups, devices and channels draw their ids from one counter that starts at 100, so they
    // clash neither with each other nor with the root's 1.
    group->setID(m_nextId++);
    group->setTreeItemName(name);
    group->setParentID(1);
    return m_model && m_model->addGroup(group, false) ? group : nullptr;
}

DeviceIteminfo *LiveModels::addDevice(const QString &name, int vendor)
{
    auto entry = std::make_unique<DeviceIteminfo>(false);
    entry->m_nDevID = m_nextId++;
    entry->m_strName = name;
    entry->m_nFactoryType = vendor;
    entry->m_jsonLoginRsp = loginAnswerWithAllRights();
    m_devices.push_back(std::move(entry));
    // The pointer stays good when the vector grows: growing moves the unique_ptr, not the entry.
    return m_devices.back().get();
}

DeviceIteminfo *LiveModels::addDevsimDevice(const QString &name, const kxdev_test::DevsimDevice &dev)
{
    DeviceIteminfo *entry = addDevice(name);
    entry->CreateConnection();
    entry->m_strAddress = QStringLiteral("127.0.0.1");
    entry->m_nPort = quint16(dev.port());
    entry->m_strUser = QStringLiteral("admin");
    entry->m_strPassword = dev.password;
    return entry;
}

bool LiveModels::logIn(DeviceIteminfo *entry)
{
    entry->login(false);
    // Waits for both signs, and gives up with false after waitFor's default of 30 seconds.
    return kxdev_test::waitFor([entry] { return entry->m_bOnline && entry->m_pDev; });
}

kxChannelData *LiveModels::addChannel(kxGroupData *group, DeviceIteminfo *device, int number, int status)
{
    auto *channel = new kxChannelData;
    channel->setTreeItemType(kxItemData::Channel);
    channel->setID(m_nextId++);
    // Channel numbers start at 0 and names at 1: number 0 of device Cam is named Cam_1.
    channel->setTreeItemName(QStringLiteral("%1_%2").arg(device->m_strName).arg(number + 1));
    channel->setGroupID(group->getID());
    channel->setDevID(device->m_nDevID);
    channel->setChNo(quint64(number));
    channel->setDevice(device);
    channel->m_nPreviewStatus = status;
    return m_model && m_model->addChannel(channel, false) ? channel : nullptr;
}

} // namespace kxpreview_test
