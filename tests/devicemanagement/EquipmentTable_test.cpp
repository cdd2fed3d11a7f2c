// The devices model as the device table's model: its columns and roles, sorting, the header's check
// state, free names for found devices, the clash checks, and a modify that stores before it changes
// anything; over a database filled by kxdb-tool and checked with sqlite3.
#include <QAbstractItemModelTester>
#include <QSignalSpy>

#include "widgets/CXmlLanguage.h"
#include "devices/DeviceIteminfo.h"
#include "support/DeviceModelFixture.h"
#include "devicemanagement/KXDeviceRecordFields.h"
#include "devicemanagement/KXEquipmentModel.h"

namespace kxtest {
namespace {

// Drives KXEquipmentModel without a view, through the calls a table and its header would make. The
// fixture writes three devices to the database, loads them and opens the model; the tests then
// change the model or the listed DeviceIteminfo objects and read the outcome back through item
// data, signals, return values or SQL. Sorting moves rows, so devices are mostly looked up by name
// and held by pointer, not by row number. The database has to be filled before load(), and load()
// has to run before InitModel().
constexpr int kSaveFailedText = 17;

// The three devices are chosen so that name, address, type, protocol and online state each give
// another ascending order; a sort by the wrong field then shows up in the names.
class EquipmentTable : public DeviceModelTest
{
protected:
    // Three devices: Bravo 10.0.0.10, Alpha 9.1.1.1 (online), Charlie 10.0.0.9, with the protocol and type
    // texts in yet another order.
    void SetUp() override
    {
        DeviceModelTest::SetUp();
        InitXmlLanguage(QStringLiteral(KX_SOURCE_DIR "/res/Language/ENU.xml"));
        const struct
        {
            const char *name, *address, *type, *protocol;
            int port;
        } devices[] = {{"Bravo", "10.0.0.10", "NVR", "B", 9001},
                       {"Alpha", "9.1.1.1", "IPC", "C", 9002},
                       {"Charlie", "10.0.0.9", "DVR", "A", 9003}};
        for (const auto &d : devices) {
            ASSERT_EQ(addDevice(QLatin1String(d.name), 1, d.port), 0);
            // addDevice is given only a name, a number and a port here, so the other columns are
            // set by SQL, before load() reads them. The four-argument arg() fills all markers in
            // one pass, so a percent sign inside a value would not be filled again.
            sql(QStringLiteral(
                    "UPDATE TDevice SET Address = '%1', EquipmentType = '%2', AgreementType = '%3' "
                    "WHERE Name = '%4'")
                    .arg(QLatin1String(d.address), QLatin1String(d.type), QLatin1String(d.protocol),
                         QLatin1String(d.name)));
        }
        ASSERT_NO_FATAL_FAILURE(load());
        m_devices->InitModel();
        // Row 0 has to be Alpha, which is first by name and also by numeric address, as 9 is below
        // 10.
        ASSERT_TRUE(m_devices->setData(m_devices->index(0, 0), true, KXEquipmentModel::kRoleOnline));
    }

    void TearDown() override
    {
        UnInitXmlLanguage();
        DeviceModelTest::TearDown();
    }

    QStringList shownNames() const
    {
        QStringList names;
        for (int row = 0; row < m_devices->rowCount(); ++row)
            names << m_devices->index(row, KXEquipmentModel::kColName).data().toString();
        return names;
    }

    // The pointer stays good when sorting moves the row; nullptr when no listed device has the
    // name.
    DeviceIteminfo *byName(const QString &name) const
    {
        for (DeviceIteminfo *device : m_devices->deviceList())
            if (device->m_strName == name)
                return device;
        return nullptr;
    }

    int rowOf(const QString &name) const { return shownNames().indexOf(name); }

    // Sets the whole state: rows not named are unchecked, so nothing is left over from an earlier
    // call.
    void setChecked(const QStringList &names)
    {
        for (int row = 0; row < m_devices->rowCount(); ++row) {
            const bool checked = names.contains(shownNames().at(row));
            ASSERT_TRUE(m_devices->setData(m_devices->index(row, 0), checked ? Qt::Checked : Qt::Unchecked,
                                           Qt::CheckStateRole));
        }
    }
};

TEST_F(EquipmentTable, ShowsElevenColumnsWithTheRolesOfTheDelegate)
{
    ASSERT_EQ(m_devices->columnCount(), 11);
    ASSERT_EQ(m_devices->rowCount(), 3);
    EXPECT_EQ(m_devices->headerData(0, Qt::Horizontal).toString(), QStringLiteral(" "));
    EXPECT_EQ(m_devices->headerData(2, Qt::Horizontal).toString(), LoadStringFromID(746));
    EXPECT_EQ(m_devices->headerData(10, Qt::Horizontal).toString(), LoadStringFromID(817));
    EXPECT_FALSE(m_devices->headerData(2, Qt::Vertical).isValid());
    DeviceIteminfo *alpha = byName(QStringLiteral("Alpha"));
    ASSERT_NE(alpha, nullptr);
    // Written straight into the listed object, past setData: the next data() call must already
    // show the values.
    alpha->m_strP2PID = QStringLiteral("CHA0123456789");
    alpha->m_bHasP2PID = true;
    alpha->m_nConnectStatus = 7;
    alpha->m_nUpgradeState = 1;
    alpha->m_nFactoryType = 3;
    const int row = rowOf(QStringLiteral("Alpha"));
    auto cell = [&](int column, int role = Qt::DisplayRole) {
        return m_devices->index(row, column).data(role);
    };
    EXPECT_EQ(cell(1).toInt(), row + 1);
    EXPECT_EQ(cell(3).toString(), QStringLiteral("9.1.1.1"));
    EXPECT_EQ(cell(4).toString(), QStringLiteral("IPC"));
    EXPECT_EQ(cell(7).toUInt(), 9002u);
    EXPECT_EQ(cell(8).toUInt(), 1u);
    EXPECT_FALSE(cell(9).isValid()) << "the delegate draws the QR button";
    EXPECT_EQ(m_devices->index(rowOf(QStringLiteral("Bravo")), 9).data().toString(), QString())
        << "an empty text without a P2P ID";
    // 132 is Qt::AlignCenter: AlignHCenter 4 plus AlignVCenter 128.
    EXPECT_EQ(cell(5, Qt::TextAlignmentRole).toInt(), 132);
    EXPECT_EQ(cell(0, Qt::CheckStateRole).toInt(), Qt::Unchecked);
    EXPECT_FALSE(cell(1, Qt::CheckStateRole).isValid());
    EXPECT_TRUE(cell(6, KXEquipmentModel::kRoleOnline).toBool());
    EXPECT_TRUE(cell(6, KXEquipmentModel::kRoleHasP2PId).toBool());
    EXPECT_EQ(cell(6, KXEquipmentModel::kRoleLoginStatus).toInt(), 7);
    EXPECT_EQ(cell(10, KXEquipmentModel::kRoleUpgrade).toInt(), 1);
    EXPECT_EQ(cell(10, KXEquipmentModel::kRoleVendor).toInt(), 3);
    // m_nUpgradeState is still 1 here; the role alone turns to 0, because of the device type.
    alpha->m_nDevType = DeviceIteminfo::kIpCameraType;
    EXPECT_EQ(cell(10, KXEquipmentModel::kRoleUpgrade).toInt(), 0) << "never for an IP camera";
    // 49 is selectable 1 plus user-checkable 16 plus enabled 32; column 5 lacks the 16, so it
    // offers no check box.
    EXPECT_EQ(int(m_devices->flags(m_devices->index(row, 0))), 49);
    EXPECT_EQ(int(m_devices->flags(m_devices->index(row, 5))), 33);
    EXPECT_EQ(int(m_devices->flags(QModelIndex())), 0);
    EXPECT_FALSE(m_devices->index(row, 2).data(Qt::DecorationRole).isValid());
}

TEST_F(EquipmentTable, SortsByColumnsTwoToSixOnly)
{
    struct Case
    {
        const char *why;
        int column;
        Qt::SortOrder order;
        QStringList names;
    };
    const Case cases[] = {
        {"names", 2, Qt::AscendingOrder, {"Alpha", "Bravo", "Charlie"}},
        {"names down", 2, Qt::DescendingOrder, {"Charlie", "Bravo", "Alpha"}},
        {"addresses as numbers", 3, Qt::AscendingOrder, {"Alpha", "Charlie", "Bravo"}},
        {"addresses down", 3, Qt::DescendingOrder, {"Bravo", "Charlie", "Alpha"}},
        {"device types", 4, Qt::AscendingOrder, {"Charlie", "Alpha", "Bravo"}},
        {"protocols", 5, Qt::AscendingOrder, {"Charlie", "Bravo", "Alpha"}},
        {"offline first, each by name", 6, Qt::AscendingOrder, {"Bravo", "Charlie", "Alpha"}},
        {"online first going down", 6, Qt::DescendingOrder, {"Alpha", "Charlie", "Bravo"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.why);
        m_devices->sort(c.column, c.order);
        EXPECT_EQ(shownNames(), c.names);
        EXPECT_EQ(m_devices->getCurrentSortColumn(), c.column);
        EXPECT_EQ(m_devices->getCurrentSortOrder(), int(c.order));
    }

    // A known accepted state, so that a refused sort, asked for in descending order, would be
    // noticed if it changed the rows, the column or the direction.
    m_devices->sort(3, Qt::AscendingOrder);
    const QStringList byAddress = shownNames();
    QSignalSpy resets(m_devices.get(), &QAbstractItemModel::modelReset);
    for (int column : {0, 1, 7, 8, 9, 10, -1, 11}) {
        SCOPED_TRACE(column);
        m_devices->sort(column, Qt::DescendingOrder);
        EXPECT_EQ(shownNames(), byAddress);
        EXPECT_EQ(m_devices->getCurrentSortColumn(), 3);
        EXPECT_EQ(m_devices->getCurrentSortOrder(), int(Qt::AscendingOrder));
    }
    EXPECT_EQ(resets.count(), 0);
    // The next opening of the table sorts by the last accepted column.
    m_devices->sort(2, Qt::DescendingOrder);
    // Column 8 is refused and leaves column 2 descending as the remembered sort, which InitModel()
    // then applies.
    m_devices->sort(8, Qt::AscendingOrder);
    m_devices->InitModel();
    EXPECT_EQ(shownNames(), (QStringList{"Charlie", "Bravo", "Alpha"}));
}

TEST_F(EquipmentTable, TellsTheHeaderHowManyRowsAreChecked)
{
    struct Case
    {
        const char *why;
        QStringList checked;
        int state;
    };
    // The numbers match Qt::CheckState: 0 unchecked, 1 partially checked, 2 checked.
    const Case cases[] = {
        {"none", {}, 0},
        {"one of three", {"Bravo"}, 1},
        {"two of three", {"Alpha", "Charlie"}, 1},
        {"all", {"Alpha", "Bravo", "Charlie"}, 2},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.why);
        QSignalSpy header(m_devices.get(), &KXEquipmentModel::checkStateToHeaderView);
        setChecked(c.checked);
        // The first case writes Unchecked over rows that are unchecked already, and a signal is
        // still expected. The rows are written one at a time, so only the last signal tells the
        // final state.
        ASSERT_FALSE(header.isEmpty());
        EXPECT_EQ(header.last().at(0).toInt(), c.state);
        EXPECT_EQ(m_devices->headerCheckState(), c.state);
        header.clear();
        m_devices->SetDeviceInfo(0);
        ASSERT_EQ(header.count(), 1);
        EXPECT_EQ(header.last().at(0).toInt(), c.state) << "a reset recomputes it";
    }

    // The header's box checks or unchecks every row; its "some" names no row state and changes nothing.
    setChecked({"Bravo"});
    m_devices->onCheckStateChange(1);
    EXPECT_EQ(m_devices->headerCheckState(), 1);
    EXPECT_EQ(byName(QStringLiteral("Alpha"))->m_nCheckState, int(Qt::Unchecked));
    m_devices->onCheckStateChange(2);
    EXPECT_EQ(m_devices->headerCheckState(), 2);
    m_devices->onCheckStateChange(0);
    EXPECT_EQ(m_devices->headerCheckState(), 0);

    // An empty list shows an unchecked box.
    setChecked({"Alpha"});
    // Row 0 each time, as the rows below move up after a deletion. Alpha was checked beforehand,
    // so the state has to fall back to 0 once the checked row is gone.
    for (int i = 0; i < 3; ++i)
        m_devices->deleteDeviceInfo(0);
    EXPECT_EQ(m_devices->rowCount(), 0);
    EXPECT_EQ(m_devices->headerCheckState(), 0);
    EXPECT_FALSE(m_devices->setData(m_devices->index(0, 0), Qt::Checked, Qt::CheckStateRole));
}

TEST_F(EquipmentTable, FoundDevicesGetFreeNamesAcrossBatches)
{
    ASSERT_EQ(addDevice(QStringLiteral("Cam"), 1, 9010), 0);
    ASSERT_NO_FATAL_FAILURE(load());
    struct Case
    {
        const char *why;
        QStringList found;
        QStringList names;
    };
    const Case batches[] = {
        {"three named like a configured one", {"Cam", "Cam", "Cam"}, {"Cam(1)", "Cam(2)", "Cam(3)"}},
        {"the next batch skips the reserved ones", {"Cam"}, {"Cam(4)"}},
        {"a free name stays", {"Porch", "Alpha"}, {"Porch", "Alpha(1)"}},
    };
    for (const Case &c : batches) {
        SCOPED_TRACE(c.why);
        QStringList names;
        // Each answer is reserved at once. Without that, the three Cams of the first batch would
        // all be given Cam(1), and the next batch could not start at Cam(4).
        for (const QString &name : c.found)
            names << m_devices->getNewDevName(name, name);
        EXPECT_EQ(names, c.names);
    }
}

TEST_F(EquipmentTable, ClashChecksNeverReportTheDeviceItself)
{
    DeviceIteminfo *alpha = byName(QStringLiteral("Alpha"));
    DeviceIteminfo *bravo = byName(QStringLiteral("Bravo"));
    ASSERT_TRUE(alpha && bravo);
    bravo->m_strP2PID = QStringLiteral("CHA0001");
    // Signed, because -1 stands for a device that is not listed yet and so can match no listed ID.
    const qint64 a = qint64(alpha->m_nDevID), b = qint64(bravo->m_nDevID), adding = -1;
    struct Case
    {
        const char *why;
        int got, expected;
    };
    const Case cases[] = {
        {"own name while modifying", m_devices->checkDevice(a, QStringLiteral("Alpha")), 0},
        {"another's name while modifying", m_devices->checkDevice(a, QStringLiteral("Bravo")), 1},
        {"a name while adding", m_devices->checkDevice(adding, QStringLiteral("Alpha")), 1},
        {"a free name", m_devices->checkDevice(adding, QStringLiteral("Delta")), 0},
        {"names are case-sensitive", m_devices->checkDevice(adding, QStringLiteral("alpha")), 0},
        {"own address and port", m_devices->checkDevice(a, QStringLiteral("9.1.1.1"), 9002), 0},
        {"another's address and port", m_devices->checkDevice(b, QStringLiteral("9.1.1.1"), 9002), 1},
        {"same address, other port", m_devices->checkDevice(adding, QStringLiteral("9.1.1.1"), 9003), 0},
        {"own P2P ID", m_devices->checkP2PID(b, QStringLiteral("CHA0001")), 0},
        {"another's P2P ID", m_devices->checkP2PID(a, QStringLiteral("CHA0001")), 1},
        {"added state by address alone", int(m_devices->getDeviceAddStatus(QString(), "10.0.0.9", 9003)), 1},
        {"added state: the P2P ID wins", int(m_devices->getDeviceAddStatus("CHA0001", "1.2.3.4", 1)), 1},
        {"not added", int(m_devices->getDeviceAddStatus(QString(), "10.0.0.9", 9001)), 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.why);
        EXPECT_EQ(c.got, c.expected);
    }
}

TEST_F(EquipmentTable, AModifyIsStoredBeforeTheListedDeviceChanges)
{
    DeviceIteminfo *charlie = byName(QStringLiteral("Charlie"));
    ASSERT_NE(charlie, nullptr);
    const quint64 id = charlie->m_nDevID;
    DeviceIteminfo edited;
    // The edited copy has to start from the listed device: the end of this test shows a copy made
    // from Alpha being refused for another row.
    kxCopyEditableFields(*charlie, edited);
    edited.m_strName = QStringLiteral("Delta");
    edited.m_strAddress = QStringLiteral("10.0.0.99");
    edited.m_strPassword = QStringLiteral("n3w");
    // A login reported more channels while the dialog was open: the store keeps what the login learnt.
    charlie->m_nChannelNum = 6;

    // The store fails: the listed device keeps every value, and the operator is told.
    ASSERT_FALSE(LoadStringFromID(kSaveFailedText).isEmpty());
    // In SQLite a trigger that raises ABORT makes an UPDATE of a TDevice row fail while SELECT
    // still works, so the row can be read afterwards. It stays in force until it is dropped below.
    sql(QStringLiteral(
        "CREATE TRIGGER refuse BEFORE UPDATE ON TDevice BEGIN SELECT RAISE(ABORT, 'no'); END"));
    EXPECT_FALSE(m_devices->ModifyDeviceInfo(rowOf(QStringLiteral("Charlie")), &edited));
    EXPECT_EQ(charlie->m_strName, QStringLiteral("Charlie"));
    EXPECT_EQ(charlie->m_strAddress, QStringLiteral("10.0.0.9"));
    EXPECT_EQ(charlie->m_strPassword, QStringLiteral("s3cret"));
    EXPECT_EQ(m_devices->nameMap().value(QStringLiteral("Charlie")), id);
    EXPECT_FALSE(m_devices->nameMap().contains(QStringLiteral("Delta")));
    EXPECT_EQ(lastPopupText(), LoadStringFromID(kSaveFailedText));
    EXPECT_EQ(sql(QStringLiteral("SELECT Name || ' ' || Address FROM TDevice WHERE ID = %1").arg(id)),
              QStringLiteral("Charlie 10.0.0.9"));

    // Stored: the listed device takes the values, the maps follow and the table re-sorts.
    sql(QStringLiteral("DROP TRIGGER refuse"));
    m_devices->sort(2, Qt::AscendingOrder);
    EXPECT_TRUE(m_devices->ModifyDeviceInfo(rowOf(QStringLiteral("Charlie")), &edited));
    EXPECT_EQ(charlie->m_strName, QStringLiteral("Delta"));
    EXPECT_EQ(charlie->m_strPassword, QStringLiteral("n3w"));
    // Same pointer as before: the listed object is updated in place, not replaced, so pointers to
    // it stay good.
    EXPECT_EQ(m_devices->getDevItemByID(id), charlie);
    EXPECT_EQ(m_devices->nameMap().value(QStringLiteral("Delta")), id);
    EXPECT_EQ(m_devices->getNewDevName(QStringLiteral("Charlie"), QStringLiteral("Charlie")),
              QStringLiteral("Charlie(1)"))
        << "the previous name stays taken for found devices";
    EXPECT_EQ(shownNames(), (QStringList{"Alpha", "Bravo", "Delta"}));
    // edited was copied before the channel count became 6, so the 6 in the stored row comes from
    // the listed device.
    EXPECT_EQ(
        sql(QStringLiteral("SELECT Name || ' ' || Address || ' ' || ChannelNum FROM TDevice WHERE ID = %1")
                .arg(id)),
        QStringLiteral("Delta 10.0.0.99 6"));
    EXPECT_EQ(charlie->m_nChannelNum, 6);

    // A copy of another device, or a row outside the table, stores nothing.
    DeviceIteminfo stranger;
    kxCopyEditableFields(*byName(QStringLiteral("Alpha")), stranger);
    stranger.m_strName = QStringLiteral("Echo");
    EXPECT_FALSE(m_devices->ModifyDeviceInfo(rowOf(QStringLiteral("Delta")), &stranger));
    EXPECT_FALSE(m_devices->ModifyDeviceInfo(7, &edited));
    EXPECT_EQ(sql(QStringLiteral("SELECT count(*) FROM TDevice WHERE Name = 'Echo'")), QStringLiteral("0"));
}

TEST_F(EquipmentTable, KeepsTheItemModelContract)
{
    // Declared before the tester, so it is there for the tester's first warning and is destroyed
    // after it.
    ModelTesterWarnings warnings;
    // In Warning mode a broken model rule is logged and does not stop the test; it counts through
    // the take() at the end.
    QAbstractItemModelTester tester(m_devices.get(), QAbstractItemModelTester::FailureReportingMode::Warning);
    m_devices->sort(3, Qt::DescendingOrder);
    setChecked({"Alpha"});
    m_devices->onCheckStateChange(2);
    ASSERT_TRUE(m_devices->setData(m_devices->index(1, 6), true, KXEquipmentModel::kRoleOnline));
    m_devices->sendDevConnectStatus(byName(QStringLiteral("Bravo"))->m_nDevID);
    auto *extra = new DeviceIteminfo(true, nullptr);
    extra->m_strName = QStringLiteral("Extra");
    extra->m_nDevID = 999;
    extra->m_bVirtual = true; // never logs in
    m_devices->addDeviceInfo(extra);
    EXPECT_EQ(m_devices->rowCount(), 4);
    m_devices->deleteDeviceInfo(0);
    // Unticks the rows that onCheckStateChange(2) had ticked; otherwise deletepartInfo, which
    // removes the checked rows, would take those too. 3 + 1 - 1 leaves three rows, and without
    // Extra two.
    setChecked({"Extra"});
    m_devices->deletepartInfo(m_devices.get());
    EXPECT_EQ(m_devices->rowCount(), 2);
    drainDatabase();
    // Read last, after the database is drained, so that warnings from the deletions count as well.
    EXPECT_EQ(warnings.take(), QStringList());
}

} // namespace
} // namespace kxtest
