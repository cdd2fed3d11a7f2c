#include "support/GridFixture.h"

#include <QApplication>
#include <QJsonArray>

#include "DataBaseWrap.h"
#include "KXExtensionTable.h"
#include "KXVideoScreenLayout.h"
#include "Model_MsgHelper.h"
#include "PreviewVideoFrame.h"
#include "Widget_Popup.h"
#include "support/Eventually.h"

namespace kxpreview_test {

bool eventually(const std::function<bool()> &done, int deadlineMs)
{
    return kxtest::eventually(
        [&] {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            return done();
        },
        std::chrono::milliseconds(deadlineMs));
}

QJsonObject loginAnswerWithAllRights()
{
    const qint64 all = 0xFFFFFFFF;
    const QJsonArray words{all, all, all, all, all, all, all, all};
    QJsonObject answer;
    for (const char *key : {"PreviewChannel", "PlayBackChannel", "BackupChannel", "PtzControlChannel"})
        answer.insert(QLatin1String(key), all);
    for (const char *key : {"UserPreview", "UserPlayBack", "UserBackup", "UserPtzControl"})
        answer.insert(QLatin1String(key), 1);
    for (const char *key : {"PreviewChannel_EX", "PlayBackChannel_EX", "BackupChannel_EX", "PtzControlChannel_Ex"})
        answer.insert(QLatin1String(key), words);
    return answer;
}

void GridTest::SetUp()
{
    KXExtensionTable::instance().clear();
    KXExtensionTable::instance().registerService(
        {QStringLiteral("kx_treeModel"), [](QObject *registry) { return new kxTreeModel(registry); }});
    Model_ServiceLocator::kx_nLoginType = 0;
    m_registry = std::make_unique<Model_ServiceLocator>();
    Model_ServiceLocator::m_pthis = m_registry.get();
    m_registry->createUserServices();
    m_registry->createServices();
    m_model = Model_ServiceLocator::getGroupModel();
    ASSERT_NE(m_model, nullptr);
    m_root = new kxGroupData;
    m_root->setID(1);
    m_root->setTreeItemName(QStringLiteral("Root"));
    m_model->addGroup(m_root, false);
    m_model->initModel();
}

void GridTest::TearDown()
{
    // A device that logged in stores through the database thread; it ends while the application runs (left
    // to the exit handler, it waits for a thread whose events no longer arrive, and the run hangs).
    DataBaseWrap::releaseDbWrap();
    m_registry.reset();
    Model_ServiceLocator::m_pthis = nullptr;
    Model_ServiceLocator::kx_nLoginType = 0;
    m_devices.clear();
    KXExtensionTable::instance().clear();
}

DeviceIteminfo *GridTest::addDevice(const QString &name, int vendor)
{
    auto entry = std::make_unique<DeviceIteminfo>(false);
    entry->m_nDevID = m_nextId++;
    entry->m_strName = name;
    entry->m_nFactoryType = vendor;
    // The grid only sees devices that logged in: an own device keeps the rights its login answer gave.
    entry->m_jsonLoginRsp = loginAnswerWithAllRights();
    m_devices.push_back(std::move(entry));
    return m_devices.back().get();
}

kxGroupData *GridTest::addGroup(const QString &name)
{
    auto *group = new kxGroupData;
    group->setTreeItemType(kxItemData::Group);
    group->setID(m_nextId++);
    group->setTreeItemName(name);
    group->setParentID(1);
    EXPECT_TRUE(m_model->addGroup(group, false));
    return group;
}

kxChannelData *GridTest::addChannel(kxGroupData *group, DeviceIteminfo *device, int number, int status)
{
    auto *channel = new kxChannelData;
    channel->setTreeItemType(kxItemData::Channel);
    channel->setID(m_nextId++);
    channel->setTreeItemName(QStringLiteral("%1_%2").arg(device->m_strName).arg(number + 1));
    channel->setGroupID(group->getID());
    channel->setDevID(device->m_nDevID);
    channel->setChNo(quint64(number));
    channel->setDevice(device);
    channel->m_nPreviewStatus = status;
    EXPECT_TRUE(m_model->addChannel(channel, false));
    return channel;
}

QList<kxChannelData *> GridTest::addChannels(kxGroupData *group, int count, int status)
{
    DeviceIteminfo *device = addDevice(QStringLiteral("dev%1").arg(m_devices.size() + 1));
    QList<kxChannelData *> channels;
    for (int i = 0; i < count; ++i)
        channels << addChannel(group, device, i, status);
    return channels;
}

std::unique_ptr<KXVideoScreen> GridTest::makeGrid()
{
    auto grid = std::make_unique<KXVideoScreen>();
    grid->setLayout(*KXVideoScreenLayoutManager::instance()->getLayout(1));
    grid->resize(800, 600);
    grid->show();
    return grid;
}

QList<int> GridTest::usedCells(const KXVideoScreen &grid)
{
    QList<int> used;
    for (int i = 0; i < grid.cellCount(); ++i) {
        if (KXVideoScreen::channelOf(grid.cellAt(i)))
            used << i;
    }
    return used;
}

QList<quint64> GridTest::cellChannels(const KXVideoScreen &grid)
{
    QList<quint64> ids;
    for (int i = 0; i < grid.cellCount(); ++i) {
        const kxChannelData *channel = KXVideoScreen::channelOf(grid.cellAt(i));
        ids << (channel ? channel->getID() : 0);
    }
    return ids;
}

QString GridTest::lastPopupText()
{
    Model_MsgHelper *helper = Msg();
    return helper && helper->lastPopup() ? helper->lastPopup()->text() : QString();
}

} // namespace kxpreview_test
