// The group tree's face-device branch over the devices model: a node per device whose capabilities offer
// face operations, its face libraries below it, built once and taken down whole.
#include <QAbstractItemModelTester>
#include <QJsonArray>
#include <QJsonObject>

#include "devices/DeviceIteminfo.h"
#include "support/DeviceModelFixture.h"
#include "devices/KXDevParamWrap.h"
#include "devices/kxChannelData.h"
#include "devices/kxGroupData.h"
#include "devices/kxTreeModel.h"

namespace {

using kxtest::DeviceModelTest;

// ControlBitArray[0] bits of the login answer: face alarms (6) and face operations (7).
constexpr int kFaceAlarmBit = 1 << 6;
constexpr int kFaceOperatorBit = 1 << 7;

class FaceDevices : public DeviceModelTest
{
protected:
    struct Device
    {
        const char *name;
        int controlBits; // ControlBitArray[0] of its login answer
        bool online;
        QList<QPair<qint64, QString>> faceGroups; // as the face service files them: by id
    };

    // Stores the devices, loads the model and gives each record the capabilities and face groups of its row.
    void givenDevices(const QList<Device> &devices)
    {
        int port = 9001;
        for (const Device &d : devices)
            ASSERT_EQ(addDevice(QLatin1String(d.name), 1, port++), 0);
        ASSERT_NO_FATAL_FAILURE(load());
        m_groups->setDeviceList(m_devices.get());
        for (const Device &d : devices) {
            DeviceIteminfo *record = m_devices->getDevItemByID(deviceId(QLatin1String(d.name)));
            ASSERT_NE(record, nullptr);
            record->m_pParamWrap->init(3, QJsonObject{{"ControlBitArray", QJsonArray{d.controlBits}}}, 0);
            record->m_bOnline = d.online;
            for (const auto &group : d.faceGroups)
                record->m_mapFaceGroups.insert(
                    group.first, QJsonObject{{"Id", group.first}, {"Name", group.second}, {"Policy", 0}});
        }
    }

    // The invisible root's rows: "name" for the root group, "name[status](library#number, ...)" for face
    // device nodes, each library checked for its kind, device and online mark.
    QStringList branch() const
    {
        QStringList out;
        for (int row = 0; row < m_groups->rowCount(); ++row) {
            const QModelIndex index = m_groups->index(row, 0);
            auto *node = qobject_cast<kxGroupData *>(m_groups->objectPointFromIndex(index));
            if (!node || node->getTreeItemType() != kxItemData::FaceDevice) {
                out << index.data().toString();
                continue;
            }
            QStringList libraries;
            for (int child = 0; child < m_groups->rowCount(index); ++child) {
                auto *library = qobject_cast<kxChannelData *>(
                    m_groups->objectPointFromIndex(m_groups->index(child, 0, index)));
                const bool sound = library && library->getTreeItemType() == kxItemData::FaceLibrary &&
                                   library->getDevID() == node->getID() && library->isOnline();
                libraries << (sound ? QStringLiteral("%1#%2").arg(library->itemName()).arg(library->getChNo())
                                    : QStringLiteral("?"));
            }
            const bool nodeSound = node->isFaceDev() && node->getParentID() == 0 &&
                                   m_groups->getFaceDevNode(node->getID()) == node &&
                                   node->getID() == deviceId(node->itemName());
            out << QStringLiteral("%1[%2%3](%4)")
                       .arg(node->itemName(), node->getGroupStatus() == kxGroupData::Online ? "on" : "off",
                            nodeSound ? "" : "?", libraries.join(QStringLiteral(", ")));
        }
        return out;
    }
};

TEST_F(FaceDevices, ANodePerFaceCapableDeviceWithItsLibraries)
{
    kxtest::ModelTesterWarnings warnings;
    ASSERT_NO_FATAL_FAILURE(givenDevices({
        {"Yard", kFaceOperatorBit, true, {{2, "visitors"}, {1, "staff"}}},
        {"Gate", kFaceAlarmBit, true, {{1, "staff"}}}, // alarms only: no face operations
        {"Dock", kFaceOperatorBit | kFaceAlarmBit, false, {}},
        {"Attic", 0, true, {}},
    }));
    QAbstractItemModelTester tester(m_groups.get(), QAbstractItemModelTester::FailureReportingMode::Warning);
    const QStringList before = rows(*m_groups, QModelIndex());

    m_groups->initFaceDevModel();
    // The root group keeps row 0: adding a group without parent and the import place below it.
    const QStringList built{"root", "Dock[off](Snapped faces#0)",
                            "Yard[on](Snapped faces#0, staff#1, visitors#2)"};
    EXPECT_EQ(branch(), built);
    EXPECT_EQ(m_groups->getFaceDevNode(deviceId("Gate")), nullptr);
    EXPECT_EQ(m_groups->getFaceDevNode(deviceId("Attic")), nullptr);

    // A device that has its node keeps it as it is.
    m_devices->getDevItemByID(deviceId("Dock"))
        ->m_mapFaceGroups.insert(7, QJsonObject{{"Id", 7}, {"Name", "vip"}});
    m_groups->initFaceDevModel();
    EXPECT_EQ(branch(), built);

    m_groups->delFaceDevModel();
    EXPECT_EQ(rows(*m_groups, QModelIndex()), before);
    EXPECT_EQ(m_groups->getFaceDevNode(deviceId("Yard")), nullptr);

    m_groups->initFaceDevModel();
    EXPECT_EQ(branch(), QStringList({"root", "Dock[off](Snapped faces#0, vip#7)",
                                     "Yard[on](Snapped faces#0, staff#1, visitors#2)"}));
    EXPECT_EQ(warnings.take(), QStringList());
}

} // namespace
