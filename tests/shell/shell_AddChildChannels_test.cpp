// The tree view's "add the checked channels to the current group", stored through the real group-channel
// table and read back with sqlite3.
#include <QSortFilterProxyModel>
#include <QStandardItemModel>

#include <gtest/gtest.h>

#include "devices/DeviceIteminfo.h"
#include "devices/KXDeviceTrees.h"
#include "settings/KXEventTypes.h"
#include "shell/KXExtensionTable.h"
#include "devices/KxTreeView.h"
#include "settings/QDataBaseEvent.h"
#include "support/ShellFixture.h"
#include "devices/kxChannelData.h"
#include "devices/kxGroupData.h"

namespace {

// Drives the tree view's request to add checked channels and follows it through to the stored
// rows. The fixture registers two small model services, one for groups and one for devices, then
// has the registry create them and puts one group into the group model. A test adds device
// channels, makes a row current through a proxy and calls the view with a sink object. The sink
// collects the answer events that come back once the table has been written, so a test waits for
// it before it reads the table.
constexpr int kItemRole = Qt::UserRole + 7;

// A group tree over a standard item model whose rows carry their tree item.
class GroupTree : public QObject, public KXGroupTree
{
public:
    using QObject::QObject;
    // Also works for an index of the proxy, which passes the data of its source row on. An invalid
    // index has no data and gives a null pointer.
    kxItemData *objectPointFromIndex(const QModelIndex &index) const override
    {
        return static_cast<kxItemData *>(index.data(kItemRole).value<void *>());
    }
    QStandardItemModel model;
};

class DeviceTree : public QObject, public KXDeviceTree
{
public:
    using QObject::QObject;
    QList<kxChannelData *> allChannelItems() const override { return channels; }
    QList<kxChannelData *> channels;
};

class AnswerSink : public QObject
{
public:
    QList<int> operations;

protected:
    void customEvent(QEvent *event) override
    {
        // The class and the event number must both fit, so other events that reach the sink are
        // not counted as answers.
        if (auto *answer = dynamic_cast<QDataBaseEvent *>(event); answer && event->type() == kxEventType(KXEvDbGroupChannel))
            operations << answer->m_nOperation;
    }
};

class AddChildChannels : public kxtest::ShellTest
{
protected:
    void SetUp() override
    {
        kxtest::ShellTest::SetUp();
        // The factory notes the object it returns, which is how a test gets at a service that the
        // registry creates. Registration has to come before createServices().
        KXExtensionTable::instance().registerService({QStringLiteral("kx_treeModel"), [this](QObject *parent) {
                                                          m_groups = new GroupTree(parent);
                                                          return m_groups;
                                                      }});
        KXExtensionTable::instance().registerService({QStringLiteral("kx_RealdevtreeModel"),
                                                      [this](QObject *parent) {
                                                          m_devices = new DeviceTree(parent);
                                                          return m_devices;
                                                      }});
        registry()->createServices();
        ASSERT_NE(m_groups, nullptr);

        m_device.m_nAnalogChNum = 1;
        m_group.setID(7);
        m_group.setTreeItemName(QStringLiteral("Lobby"));
        m_group.setTreeItemType(kxItemData::Group);
        auto *row = new QStandardItem(QStringLiteral("Lobby"));
        // The row holds a bare pointer and does not own the group, which is a member of the
        // fixture.
        row->setData(QVariant::fromValue(static_cast<void *>(&m_group)), kItemRole);
        m_groups->model.appendRow(row);
    }

    // Makes a channel that belongs to m_owner and appends it to the device tree's list. A check
    // value of 2 stands for checked and 0 for not checked.
    kxChannelData *deviceChannel(quint64 device, quint64 number, int check)
    {
        auto *channel = new kxChannelData(&m_owner);
        channel->m_nDeviceID = device;
        channel->m_nChannelNo = number;
        channel->m_nDevTreeCheck = check;
        channel->m_strDevName = QStringLiteral("Gate%1").arg(device);
        channel->setDevice(&m_device);
        m_devices->channels << channel;
        return channel;
    }

    // A view over the group tree through a proxy, its current row the group.
    std::unique_ptr<KxTreeView> viewOnGroup()
    {
        auto view = std::make_unique<KxTreeView>();
        m_proxy.setSourceModel(&m_groups->model);
        view->setModel(&m_proxy);
        view->setProxyModel(&m_proxy);
        // The view shows the proxy, so its current index must be one of the proxy's and not one of
        // the source model's.
        view->setCurrentIndex(m_proxy.index(0, 0));
        return view;
    }

    GroupTree *m_groups = nullptr;
    DeviceTree *m_devices = nullptr;
    QObject m_owner;
    DeviceIteminfo m_device;
    kxGroupData m_group;
    QSortFilterProxyModel m_proxy;
};

// Of the channels 3/0, 3/1 and 4/0 the first is already held by the group and the last is not
// checked, which leaves 3/1 as the one row to be stored. A channel counts as held by its device
// and channel number: the group's object and the device tree's object are different ones.
TEST_F(AddChildChannels, QueuesOnlyNewCheckedChannels)
{
    kxChannelData held;
    held.m_nDeviceID = 3;
    held.m_nChannelNo = 0;
    m_group.appendChild(&held);
    deviceChannel(3, 0, 2); // checked but already in the group
    deviceChannel(3, 1, 2); // checked and new
    deviceChannel(4, 0, 0); // not checked
    auto view = viewOnGroup();
    AnswerSink sink;
    int waits = 0;
    QObject::connect(view.get(), &KxTreeView::StartWaitForDialg, [&waits] { ++waits; });
    view->addChildChannels(&sink);
    EXPECT_EQ(waits, 1);
    // The answer arrives as an event after addChildChannels() has returned; reading the table
    // earlier could find it still empty.
    ASSERT_TRUE(kxtest::waitUntil([&sink] { return !sink.operations.isEmpty(); }, 10000));
    EXPECT_EQ(sink.operations, QList<int>{KXDbOpBatchAdd});
    // The numbers after the name are group 7, device 3 and channel 1.
    EXPECT_EQ(sql(QStringLiteral("SELECT Name, GroupID, DeviceID, NO FROM TGroupChannel")),
              QStringLiteral("T11621_Gate3|7|3|1"));
    ASSERT_EQ(view->newChannels().size(), 1);
    EXPECT_EQ(view->newChannels()[0]->m_strGroupName, QStringLiteral("Lobby"));
    // The held channel is a local object and the group outlives it, so it has to be taken out
    // before the test ends.
    m_group.removeChild(&held);
}

// Makes three calls that must all be refused: with no checked channel, with no current row, and
// with a channel row as the current one.
TEST_F(AddChildChannels, DoesNothingWithoutANewCheckedChannelOrAGroupRow)
{
    deviceChannel(3, 0, 0);
    auto view = viewOnGroup();
    AnswerSink sink;
    int waits = 0;
    QObject::connect(view.get(), &KxTreeView::StartWaitForDialg, [&waits] { ++waits; });
    view->addChildChannels(&sink);
    view->setCurrentIndex(QModelIndex());
    // From here on a checked, new channel exists, so the next two calls can be refused only
    // because of the current row.
    deviceChannel(3, 1, 2);
    view->addChildChannels(&sink);

    kxChannelData channelRow;
    channelRow.setTreeItemType(kxItemData::Channel);
    auto *row = new QStandardItem(QStringLiteral("a channel"));
    row->setData(QVariant::fromValue(static_cast<void *>(&channelRow)), kItemRole);
    m_groups->model.appendRow(row);
    // The proxy neither sorts nor filters, so the appended channel row is its row 1.
    view->setCurrentIndex(m_proxy.index(1, 0));
    view->addChildChannels(&sink);

    EXPECT_EQ(waits, 0);
    EXPECT_EQ(sql(QStringLiteral("SELECT COUNT(*) FROM TGroupChannel")), QStringLiteral("0"));
}

} // namespace
