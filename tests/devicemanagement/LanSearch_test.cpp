// The LAN search tab's handling of search results, its results model and its dialogs, with the kit's test
// set-up and the English string table. The results come as the device layer posts them, to a search of
// vendor 1, which no device layer serves: nothing goes onto the network, and the search ends only by its
// quiet check. Then the whole search in a network namespace: devsims that take broadcasts, onvifsim's
// discovery, and the device table adding the ticked rows.
#include <gtest/gtest.h>

#include <QAbstractItemModelTester>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QElapsedTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <cstdlib>

#include <kxcommon/TimeScale.h>

#include "widgets/CXmlLanguage.h"
#include "devices/DeviceIteminfo.h"
#include "support/DeviceModelFixture.h"
#include "devicesdk/DeviceSdk.h"
#include "widgets/Dialog_Base.h"
#include "devicemanagement/KXEquipment.h"
#include "settings/KXEventTypes.h"
#include "devicemanagement/KXOnlineDevicesModel.h"
#include "devicemanagement/KXTextPair.h"
#include "support/KitWidgetsFixture.h"
#include "settings/QDevDataEvent.h"
#include "devicemanagement/Widget_Device_Online.h"
#include "devicemanagement/Widget_Device_Online_Add.h"
#include "devicemanagement/Widget_Device_Online_NetFilter.h"
#include "support/DevsimProcess.h"
#include "support/OnvifSim.h"
#include "devicemanagement/widget_device_modify_new.h"
#include "devicemanagement/widget_device_table.h"

namespace kxtest {
namespace {

// A position in the combo box rather than the vendor number; the first test confirms through
// m_protocolType that searching from this position runs as vendor 1.
constexpr int kVendorIndexFirstMaker = 1; // item data 1 of the protocol choice

// Gives each test a fresh model and tab. The tab is not handed the model, yet the results posted
// to the tab show up as rows in it, so the fixture keeps one order: the model is made first and
// destroyed last.
class LanSearchTab : public KitWidgetsTest
{
protected:
    void SetUp() override
    {
        KitWidgetsTest::SetUp();
        InitXmlLanguage(QStringLiteral(KX_SOURCE_DIR "/res/Language/ENU.xml"));
        // QSignalSpy copies signal arguments by their registered type. The pointer type is
        // registered under the spelling "DEV_INFO_S*" because the lookup goes by the name text,
        // not by the C++ type behind it.
        qRegisterMetaType<ResultType>();
        qRegisterMetaType<DevinceInfo *>("DEV_INFO_S*");
        model = std::make_unique<KXOnlineDevicesModel>();
        tab = std::make_unique<Widget_Device_Online>();
    }
    // Both objects go explicitly here. Left to the member destructors they would outlive
    // KitWidgetsTest::TearDown and so the set-up they were built on.
    void TearDown() override
    {
        tab.reset();
        model.reset();
        KitWidgetsTest::TearDown();
    }

    // A search that only the results posted here answer.
    void givenQuietSearch()
    {
        // A failed ASSERT only returns from this helper, so callers wrap it in
        // ASSERT_NO_FATAL_FAILURE to stop the test as well.
        tab->findChild<QComboBox *>(QStringLiteral("m_pComDevType"))->setCurrentIndex(kVendorIndexFirstMaker);
        tab->refresh();
        ASSERT_TRUE(tab->isSearching());
    }
    // One result as the device layer posts it, handled at once; an empty object posts the end mark.
    void whenResult(const QJsonObject &result, quintptr generation)
    {
        // The event gets a bare pointer into this local buffer. That holds because
        // sendPostedEvents below handles the event before the function returns; delivering it
        // later would need a buffer that lives longer.
        const QByteArray text = QJsonDocument(result).toJson(QJsonDocument::Compact);
        // The search generation travels as a number inside the void pointer and is never
        // dereferenced. A null text is what marks the end of a search.
        QCoreApplication::postEvent(
            tab.get(), new QDevDataEvent(KXEvLanSearchResult, result.isEmpty() ? nullptr : text.constData(),
                                         reinterpret_cast<void *>(generation)));
        // Delivers only the events waiting for the tab, synchronously, so a test can check the
        // model on its next line without running an event loop.
        QCoreApplication::sendPostedEvents(tab.get());
    }
    // Posts under the generation current at the time of the call. A test that wants an outdated
    // result must save the number before refresh() and use the other overload.
    void whenResult(const QJsonObject &result) { whenResult(result, tab->searchGeneration()); }
    QStringList rows() const
    {
        QStringList out;
        for (const KXEquipment *row : model->toList())
            out << QStringLiteral("%1 %2:%3 %4 [%5]")
                       .arg(row->m_name, row->m_ip)
                       .arg(row->m_mediaPort)
                       .arg(row->m_mac, row->m_p2pId);
        return out;
    }
    QString label(const char *name) const { return tab->findChild<QLabel *>(QLatin1String(name))->text(); }

    std::unique_ptr<KXOnlineDevicesModel> model;
    std::unique_ptr<Widget_Device_Online> tab;
};

// Builds one result with the keys the tab reads. Only the fields that decide about duplicates and
// naming vary; web port, network mode and channel number are the same for every device.
QJsonObject found(const char *ip, int port, const char *mac, const char *name, const char *p2pId = "")
{
    return {{"ip", ip},
            {"media port", port},
            {"web port", 80},
            {"mac addr", mac},
            {"device name", name},
            {"p2p id", p2pId},
            {"network mode", "static"},
            {"channel number", 4}};
}

// Posts results one by one and checks after each whether a row was added, then compares the full
// rows. Keeping a device and keeping its ID are separate questions: a malformed ID is blanked
// while the device stays.
TEST_F(LanSearchTab, KeepsOneRecordPerDeviceWithACleanP2PIdAndAName)
{
    ASSERT_NO_FATAL_FAILURE(givenQuietSearch());
    // The counter is static and carries on across tests, so the expected default names are
    // computed from its value now instead of being fixed numbers.
    const int firstDefault = Widget_Device_Online::s_nNullDeviceID;
    struct Case
    {
        const char *why;
        QJsonObject result;
        bool kept;
    };
    // The order matters, since each result is compared with those kept before it. The first device
    // blocks the second by address and port, the third by address and MAC, and the last by ID
    // alone, although its address and MAC are new. The fourth shares only the address, which is
    // not enough to drop it.
    const Case cases[] = {
        {"a device with an ID", found("10.0.0.5", 9000, "AA:01", "Cam", "ABCDEF12"), true},
        {"same address and port", found("10.0.0.5", 9000, "AA:02", "Other"), false},
        {"same address and MAC", found("10.0.0.5", 9001, "AA:01", "Other"), false},
        {"same address, another port and MAC", found("10.0.0.5", 9001, "AA:03", ""), true},
        {"an ID of six characters", found("10.0.0.6", 9000, "AA:04", "", "ABC123"), true},
        {"an ID with a dash", found("10.0.0.7", 9000, "AA:05", "Dash", "ABCD-EFGH"), true},
        {"the ID of a kept device", found("10.0.0.8", 9000, "AA:06", "Twin", "ABCDEF12"), false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.why);
        const int before = model->rowCount();
        whenResult(c.result);
        EXPECT_EQ(model->rowCount(), before + (c.kept ? 1 : 0));
    }
    EXPECT_EQ(rows(), (QStringList{
                          QStringLiteral("Cam 10.0.0.5:9000 AA:01 [ABCDEF12]"),
                          QStringLiteral("Device %1 10.0.0.5:9001 AA:03 []").arg(firstDefault),
                          QStringLiteral("Device %1 10.0.0.6:9000 AA:04 []").arg(firstDefault + 1),
                          QStringLiteral("Dash 10.0.0.7:9000 AA:05 []"),
                      }));
    ASSERT_EQ(tab->devInfoList().size(), 4u);
    // Compares pointers, not contents: row n must lead back to the very record at position n of
    // the tab's list.
    for (int row = 0; row < model->rowCount(); ++row)
        EXPECT_EQ(tab->recordOfRow(model->rowAt(row)), tab->devInfoList()[size_t(row)].get())
            << "each row keeps the record it was made from";
    EXPECT_EQ(model->rowAt(0)->m_protocolType, 1) << "the vendor of the search";

    QSignalSpy ended(tab.get(), &Widget_Device_Online::StopWaitForDialgRequest);
    whenResult({});
    EXPECT_EQ(ended.count(), 1);
    EXPECT_FALSE(tab->isSearching());
    EXPECT_EQ(label("m_pTotalNumLab"), QStringLiteral("4"));
}

// Covers both ways a result can come too late: with the number of a replaced search, and with the
// right number after that search has ended.
TEST_F(LanSearchTab, ResultsOfAnEarlierSearchStillQueuedAreDropped)
{
    ASSERT_NO_FATAL_FAILURE(givenQuietSearch());
    const quintptr first = tab->searchGeneration();
    whenResult(found("10.0.0.5", 9000, "AA:01", "First"));
    // Refreshing while the first search still runs replaces it: the generation changes and the row
    // already found is cleared.
    tab->refresh();
    const quintptr second = tab->searchGeneration();
    ASSERT_NE(second, first);
    EXPECT_EQ(model->rowCount(), 0) << "a new search starts empty";

    QSignalSpy ended(tab.get(), &Widget_Device_Online::StopWaitForDialgRequest);
    whenResult(found("10.0.0.6", 9000, "AA:02", "Stale"), first);
    // An outdated end mark must be ignored as well. Otherwise the leftovers of the first search
    // would close the second before its own devices had answered.
    whenResult({}, first);
    EXPECT_EQ(model->rowCount(), 0);
    EXPECT_TRUE(tab->isSearching()) << "the old end mark does not end the new search";
    EXPECT_EQ(ended.count(), 0);

    whenResult(found("10.0.0.7", 9000, "AA:03", "Second"));
    whenResult({});
    EXPECT_EQ(rows(), QStringList{QStringLiteral("Second 10.0.0.7:9000 AA:03 []")});
    EXPECT_EQ(ended.count(), 1);
    // This result carries the number of the search that has just ended, so the generation alone
    // would let it in; the end mark has to close the search to further results.
    whenResult(found("10.0.0.8", 9000, "AA:04", "Late"), second);
    EXPECT_EQ(model->rowCount(), 1) << "nothing after the end mark";
}

// The result is posted halfway through the quiet time. With a quiet time of 400 ms it arrives at
// 200; without deferral the search would end at 400, only 200 ms after the result, and the elapsed
// check would fail. With deferral the end comes at about 600.
TEST_F(LanSearchTab, AnUnansweredSearchEndsAfterTheQuietTimeAndEachResultDefersIt)
{
    ASSERT_NO_FATAL_FAILURE(givenQuietSearch());
    // Scaled like the other test times, so the limits below stay in proportion when the time scale
    // changes.
    const qint64 quietMs = qint64(kxcommon::scaledMs(Widget_Device_Online::kQuietSeconds * 1000));
    QSignalSpy ended(tab.get(), &Widget_Device_Online::StopWaitForDialgRequest);
    QElapsedTimer sinceResult;
    QTest::qWait(int(quietMs / 2));
    whenResult(found("10.0.0.5", 9000, "AA:01", "Cam"));
    sinceResult.start();
    // The factor of 20 is only an upper limit for a slow machine; wait() returns as soon as the
    // signal arrives.
    ASSERT_TRUE(ended.wait(int(quietMs * 20)));
    EXPECT_GE(sinceResult.elapsed(), quietMs) << "the result deferred the end";
    EXPECT_FALSE(tab->isSearching());
    EXPECT_EQ(model->rowCount(), 1);
    EXPECT_EQ(label("m_pTotalNumLab"), QStringLiteral("1"));
}

TEST_F(LanSearchTab, ModelInsertsRowsTellsTheHeaderAndCountsOnlyRowsNotAdded)
{
    // Attached before the first change, the tester follows every insert, sort and clear, and
    // aborts the test if the model's signals and its contents disagree.
    QAbstractItemModelTester tester(model.get(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    QSignalSpy inserted(model.get(), &QAbstractItemModel::rowsInserted);
    QSignalSpy header(model.get(), &KXOnlineDevicesModel::checkStateToHeaderView);
    QSignalSpy selected(model.get(), &KXOnlineDevicesModel::selectedCount);
    model->analyseDataChange();
    // takeLast() reads the newest emission and also needs there to be one. The header values match
    // Qt::CheckState: 0 unchecked, 1 partly checked, 2 checked.
    EXPECT_EQ(header.takeLast().at(0).toInt(), 2) << "nothing found counts as all ticked";

    // The names and addresses are chosen so that insertion order, name order and address order all
    // differ; a sort that did nothing or used the wrong key would show.
    DevinceInfo a, b, c;
    a.ip = QStringLiteral("10.0.0.2");
    a.name = QStringLiteral("B");
    b.ip = QStringLiteral("10.0.0.10");
    b.name = QStringLiteral("A");
    c.ip = QStringLiteral("10.0.0.9");
    c.name = QStringLiteral("C");
    for (const DevinceInfo *record : {&a, &b, &c})
        model->addDevice(record);
    EXPECT_EQ(inserted.count(), 3);
    model->rowAt(2)->m_addStatus = 1; // C is in the device list

    EXPECT_FALSE(model->index(2, KXOnlineDevicesModel::kColCheck).data(Qt::CheckStateRole).isValid())
        << "an added row has no check box";
    ASSERT_TRUE(
        model->setData(model->index(0, KXOnlineDevicesModel::kColCheck), Qt::Checked, Qt::CheckStateRole));
    EXPECT_EQ(header.takeLast().at(0).toInt(), 1);
    EXPECT_EQ(selected.takeLast().at(0).toInt(), 1);
    // Ticks everything at once. Of the three rows only two count, because C is already in the
    // device list, and getCheckDevices leaves it out too.
    model->onCheckStateChange(Qt::Checked);
    EXPECT_EQ(selected.takeLast().at(0).toInt(), 2) << "the added row is not counted";
    QList<KXEquipment *> checked;
    model->getCheckDevices(checked);
    ASSERT_EQ(checked.size(), 2);
    EXPECT_EQ(checked[0]->m_name, QStringLiteral("B"));
    EXPECT_EQ(checked[1]->m_name, QStringLiteral("A"));

    model->sort(KXOnlineDevicesModel::kColAddress, Qt::AscendingOrder);
    EXPECT_EQ(model->index(0, KXOnlineDevicesModel::kColAddress).data().toString(),
              QStringLiteral("10.0.0.2"));
    EXPECT_EQ(model->index(2, KXOnlineDevicesModel::kColAddress).data().toString(),
              QStringLiteral("10.0.0.10"));
    model->sort(KXOnlineDevicesModel::kColPort, Qt::DescendingOrder);
    EXPECT_EQ(model->getCurrentSortColumn(), int(KXOnlineDevicesModel::kColAddress)) << "port does not sort";
    // The operation column orders by m_addStatus, so descending puts C with status 1 ahead of the
    // two rows with 0.
    model->sort(KXOnlineDevicesModel::kColOperation, Qt::DescendingOrder);
    EXPECT_EQ(model->rowAt(0)->m_name, QStringLiteral("C")) << "descending: the added row first";
    // One below the first row and one past the last: both give an empty ID instead of reading
    // outside the list.
    EXPECT_TRUE(model->getDeviceP2PID(-1).isEmpty());
    EXPECT_TRUE(model->getDeviceP2PID(model->rowCount()).isEmpty());

    model->clearModel();
    EXPECT_EQ(model->rowCount(), 0);
    // Clearing reports 0, unlike analyseDataChange() on an empty model, which reports 2 at the
    // start of this test.
    EXPECT_EQ(header.takeLast().at(0).toInt(), 0);
}

// ---- the dialogs ----------------------------------------------------------------------------------

struct NetworkFields
{
    const char *address;
    const char *mediaPort;
    const char *webPort;
};

// setText() enters the text even where a validator would refuse it from the keyboard, so bad
// values reach the check in ModifyOnlineDevInfo().
void fill(widget_device_modify_new &dialog, const NetworkFields &f)
{
    dialog.findChild<QLineEdit *>(QStringLiteral("IPAddressEdit"))->setText(QLatin1String(f.address));
    dialog.findChild<QLineEdit *>(QStringLiteral("ClientPortEdit"))->setText(QLatin1String(f.mediaPort));
    dialog.findChild<QLineEdit *>(QStringLiteral("HTTPPortEdit"))->setText(QLatin1String(f.webPort));
}

// Each case has one bad field and two good ones, so a case that sends points straight at the check
// that did not hold. The second half then shows that valid input is written to the record and
// sent.
TEST_F(LanSearchTab, NetworkDialogSendsNothingForABadAddressOrPort)
{
    struct Case
    {
        const char *why;
        NetworkFields fields;
    };
    const Case cases[] = {
        {"an address ending in 300", {"10.0.0.300", "9000", "80"}},
        {"an address of three parts", {"10.0.0", "9000", "80"}},
        {"media port past 16 bits", {"10.0.0.9", "70000", "80"}},
        {"HTTP port past 16 bits", {"10.0.0.9", "9000", "65536"}},
        {"media port 0", {"10.0.0.9", "0", "80"}},
        {"empty HTTP port", {"10.0.0.9", "9000", ""}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.why);
        // The dialog writes into the record it is given, so each case starts from a new one.
        DevinceInfo record;
        record.ip = QStringLiteral("10.0.0.5");
        record.mediaPort = 9000;
        record.webPort = 80;
        record.networkMode = QStringLiteral("static");
        widget_device_modify_new dialog(nullptr, &record);
        QSignalSpy sent(&dialog, &widget_device_modify_new::ModifyOnlineDevRequest);
        fill(dialog, c.fields);
        // With DHCP ticked a bad address still blocks sending. The tick itself changes the
        // record's mode from static to dhcp even though the request is refused and the other
        // fields stay as they were.
        dialog.findChild<QCheckBox *>(QStringLiteral("checkBox"))->setChecked(true);
        dialog.ModifyOnlineDevInfo();
        EXPECT_EQ(sent.count(), 0);
        EXPECT_EQ(record.ip, QStringLiteral("10.0.0.5"));
        EXPECT_EQ(record.mediaPort, 9000);
        EXPECT_EQ(record.webPort, 80);
        EXPECT_EQ(record.networkMode, QStringLiteral("dhcp")) << "the mode follows the check box at once";
    }

    DevinceInfo record;
    record.ip = QStringLiteral("10.0.0.5");
    record.networkMode = QStringLiteral("static");
    widget_device_modify_new dialog(nullptr, &record);
    EXPECT_EQ(record.originalIp, QStringLiteral("10.0.0.5"));
    EXPECT_EQ(dialog.findChild<QLineEdit *>(QStringLiteral("UserNameEdit"))->text(), LoadStringFromID(924));
    QSignalSpy sent(&dialog, &widget_device_modify_new::ModifyOnlineDevRequest);
    // 65535 and 1 are the outermost ports accepted, the counterparts of the refused 65536 and 0
    // above.
    fill(dialog, {"10.0.0.9", "65535", "1"});
    dialog.findChild<QLineEdit *>(QStringLiteral("PassWordEdit"))->setText(QStringLiteral("pw"));
    dialog.ModifyOnlineDevInfo();
    ASSERT_EQ(sent.count(), 1);
    EXPECT_EQ(record.ip, QStringLiteral("10.0.0.9"));
    EXPECT_EQ(record.originalIp, QStringLiteral("10.0.0.5"));
    EXPECT_EQ(record.mediaPort, 65535);
    EXPECT_EQ(record.webPort, 1);
    EXPECT_EQ(record.password, QStringLiteral("pw"));
    EXPECT_EQ(record.networkMode, QStringLiteral("static"));
}

// The comparison is case-sensitive and has no third outcome: "STATIC", an unknown mode and an
// empty one all open as DHCP with the address field disabled.
TEST_F(LanSearchTab, NetworkDialogOpensWithDhcpUnlessTheModeIsExactlyStatic)
{
    const struct
    {
        const char *mode;
        bool dhcp;
    } cases[] = {{"static", false}, {"dhcp", true}, {"STATIC", true}, {"pppoe", true}, {"", true}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.mode);
        DevinceInfo record;
        record.networkMode = QLatin1String(c.mode);
        widget_device_modify_new dialog(nullptr, &record);
        auto *box = dialog.findChild<QCheckBox *>(QStringLiteral("checkBox"));
        auto *address = dialog.findChild<QLineEdit *>(QStringLiteral("IPAddressEdit"));
        EXPECT_EQ(box->isChecked(), c.dhcp);
        EXPECT_EQ(address->isEnabled(), !c.dhcp);
        // Sets the opposite of the opening state, because a check box signals only a real change;
        // setting the same value would exercise nothing.
        box->setChecked(!c.dhcp);
        EXPECT_EQ(address->isEnabled(), c.dhcp) << "the switch enables and disables the address";
    }
}

// Covers the two ways the login dialog hands over its texts, as a new pair object or written into
// a given row, and then the address range dialog.
TEST_F(LanSearchTab, LoginAndRangeDialogsHandOverTheirTextsOnlyWhenFilled)
{
    Widget_Device_Online_Add login;
    QSignalSpy loginDone(&login, &Widget_Device_Online_Add::doneRequest);
    auto *add = login.findChild<QPushButton *>(QStringLiteral("tablebtn"));
    add->click();
    EXPECT_EQ(loginDone.count(), 0) << "an empty user name";
    login.findChild<QLineEdit *>(QStringLiteral("lineEdit_user"))->setText(QStringLiteral("admin"));
    add->click();
    ASSERT_EQ(loginDone.count(), 1);
    // The signal carries a heap object as a plain QObject pointer and nobody else is connected
    // here, so the test takes ownership to have it deleted.
    std::unique_ptr<QObject> pair(loginDone.at(0).at(1).value<QObject *>());
    const auto *texts = dynamic_cast<const KXTextPair *>(pair.get());
    ASSERT_NE(texts, nullptr);
    EXPECT_EQ(texts->first, QStringLiteral("admin"));
    EXPECT_TRUE(texts->second.isEmpty()) << "an empty password is allowed";

    KXEquipment row;
    row.m_loginType = 1;
    Widget_Device_Online_Add forRow;
    // Binding a row changes the hand-over: user and password go straight into the row, its
    // m_loginType drops from 1 to 0, and the signal carries a null pointer instead of a pair.
    forRow.LoginDevice(&row);
    QSignalSpy rowDone(&forRow, &Widget_Device_Online_Add::doneRequest);
    forRow.findChild<QLineEdit *>(QStringLiteral("lineEdit_user"))->setText(QStringLiteral("op"));
    forRow.findChild<QLineEdit *>(QStringLiteral("lineEdit_passwd"))->setText(QStringLiteral("pw"));
    forRow.findChild<QPushButton *>(QStringLiteral("tablebtn"))->click();
    ASSERT_EQ(rowDone.count(), 1);
    EXPECT_EQ(rowDone.at(0).at(1).value<QObject *>(), nullptr);
    EXPECT_EQ(row.m_user, QStringLiteral("op"));
    EXPECT_EQ(row.m_password, QStringLiteral("pw"));
    EXPECT_EQ(row.m_loginType, 0);

    Widget_Device_Online_NetFilter range;
    QSignalSpy rangeDone(&range, &Widget_Device_Online_NetFilter::doneRequest);
    auto *start = range.findChild<QLineEdit *>(QStringLiteral("lineEdit_start"));
    auto *stop = range.findChild<QLineEdit *>(QStringLiteral("lineEdit_end"));
    QTest::keyClicks(start, QStringLiteral("10.0.0.300"));
    EXPECT_EQ(start->text(), QStringLiteral("10.0.0.30")) << "no part above 255 can be typed";
    range.findChild<QPushButton *>(QStringLiteral("tablebtn"))->click();
    EXPECT_EQ(rangeDone.count(), 0) << "an empty last address";
    QTest::keyClicks(stop, QStringLiteral("10.0.0.2"));
    range.findChild<QPushButton *>(QStringLiteral("tablebtn"))->click();
    ASSERT_EQ(rangeDone.count(), 1);
    std::unique_ptr<QObject> bounds(rangeDone.at(0).at(1).value<QObject *>());
    const auto *addresses = dynamic_cast<const KXTextPair *>(bounds.get());
    ASSERT_NE(addresses, nullptr);
    EXPECT_EQ(addresses->first, QStringLiteral("10.0.0.30"));
    // The dialog does not compare the two ends: .30 to .2 is handed over as typed, so whoever
    // receives the pair must cope with a reversed range.
    EXPECT_EQ(addresses->second, QStringLiteral("10.0.0.2")) << "a first address above the last is taken";
}

} // namespace
} // namespace kxtest

// ---- the whole network, in a namespace of the test's own ------------------------------------------

namespace kxtest {
namespace {

constexpr const char *kAccount = "admin";
constexpr const char *kSecret = "s3cret"; // what DeviceModelTest::addDevice stores

// Port 0 lets the system pick a free port, which the test reads back with port(). All instances
// share UDP port 9333 and listen on every address, so one broadcast can reach them all.
std::vector<std::string> broadcastDevsim(const char *name, const char *mac)
{
    return {"--port",        "0",       "--user",     kAccount, "--password", kSecret, "--channels", "2",
            "--udp-address", "0.0.0.0", "--udp-port", "9333",   "--mac",      mac,     "--name",     name};
}

// Broadcast searches (ctest kxdevicemanagement_lan: lo up, a route for the broadcast address on it) against
// devsims that take broadcasts, onvifsim's discovery, and the device table that adds the ticked rows.
class LanBroadcastNs : public DeviceModelTest
{
protected:
    void SetUp() override
    {
        // Skipping returns before the base set-up has run. GoogleTest still calls TearDown()
        // afterwards, which is why that function checks m_onvifInstalled first.
        if (!std::getenv("KX_IN_NETNS"))
            GTEST_SKIP() << "runs inside a network namespace (ctest kxdevicemanagement_lan)";
        DeviceModelTest::SetUp();
        InitXmlLanguage(QStringLiteral(KX_SOURCE_DIR "/res/Language/ENU.xml"));
        qRegisterMetaType<ResultType>();
        kxdevicesdk::installOnvifAdapter();
        m_onvifInstalled = true;
    }
    // The tab and the table go first, as the table holds a pointer to m_devices. The devices are
    // then logged out while the ONVIF adapter is still installed, and only after that is it
    // released. The null check covers a test that stopped before m_devices existed.
    void TearDown() override
    {
        if (!m_onvifInstalled)
            return;
        tab.reset();
        table.reset();
        if (m_devices)
            m_devices->LogoutAllDevice();
        model.reset();
        kxdevicesdk::releaseOnvifAdapter();
        DeviceModelTest::TearDown();
    }
    // Picks the protocol by its item data, not its position, and returns false if the search is
    // still running after 90 seconds.
    bool search(int vendor)
    {
        auto *choice = tab->findChild<QComboBox *>(QStringLiteral("m_pComDevType"));
        choice->setCurrentIndex(choice->findData(vendor));
        tab->refresh();
        return waitUntil([&] { return !tab->isSearching(); }, 90000);
    }
    // Finds the first row with this name, or null. Look the row up again after a new search or
    // after adding, since rows are replaced and can be renamed.
    KXEquipment *row(const QString &name) const
    {
        for (KXEquipment *r : model->toList())
            if (r->m_name == name)
                return r;
        return nullptr;
    }
    DeviceIteminfo *device(const QString &name) const
    {
        for (DeviceIteminfo *d : m_devices->deviceList())
            if (d && d->m_strName == name)
                return d;
        return nullptr;
    }

    std::unique_ptr<KXOnlineDevicesModel> model;
    std::unique_ptr<widget_device_table> table;
    std::unique_ptr<Widget_Device_Online> tab;
    QTemporaryDir m_folder;
    bool m_onvifInstalled = false;
};

// Follows devices from the broadcast to a logged-in entry. Cam clashes with a configured name,
// Gate does not, and the nameless one is never ticked, so it shows what must stay untouched.
TEST_F(LanBroadcastNs, EveryDeviceOnceThenTickedRowsBecomeDevicesThatLogIn)
{
    kxnet_test::DevsimProcess cam(broadcastDevsim("Cam", "AA:00:00:00:00:01"));
    kxnet_test::DevsimProcess gate(broadcastDevsim("Gate", "AA:00:00:00:00:02"));
    kxnet_test::DevsimProcess nameless(broadcastDevsim("", "AA:00:00:00:00:03"));
    OnvifSim camera(m_folder.path().toStdString(),
                    {"--user", kAccount, "--password", kSecret, "--discovery"});
    ASSERT_TRUE(cam.port() && gate.port() && nameless.port() && camera.port());
    ASSERT_EQ(addDevice(QStringLiteral("Cam"), 1, 1), 0) << "a configured device named like a found one";
    // Has to come before the table is built, because the table's constructor takes the raw
    // m_devices and m_groups pointers.
    ASSERT_NO_FATAL_FAILURE(load());
    model = std::make_unique<KXOnlineDevicesModel>();
    table = std::make_unique<widget_device_table>(m_devices.get(), m_groups.get(), KXRemoteSettingMaker());
    tab = std::make_unique<Widget_Device_Online>();
    tab->show();

    // Read before both searches. The nameless devsim still gets exactly this number in the second
    // search, so the ONVIF camera found in the first must not use one up.
    const int firstDefault = Widget_Device_Online::s_nNullDeviceID;
    ASSERT_TRUE(search(kVendorOnvif));
    ASSERT_EQ(model->rowCount(), 1);
    EXPECT_EQ(model->rowAt(0)->m_protocolType, kVendorOnvif);
    EXPECT_EQ(model->rowAt(0)->m_ip, QStringLiteral("127.0.0.1"));

    ASSERT_TRUE(search(kVendorOwn));
    // Three and not four: the second search has removed the camera's row, and each devsim appears
    // once.
    ASSERT_EQ(model->rowCount(), 3);
    const QString defaultName = QStringLiteral("Device %1").arg(firstDefault);
    ASSERT_TRUE(row(QStringLiteral("Cam")) && row(QStringLiteral("Gate")) && row(defaultName));
    EXPECT_EQ(row(QStringLiteral("Gate"))->m_mediaPort, gate.port());
    EXPECT_EQ(tab->findChild<QLabel *>(QStringLiteral("m_pTotalNumLab"))->text(), QStringLiteral("3"));

    // Tick Cam and Gate, add them with the devices' account; the page's part is the table's.
    for (const char *name : {"Cam", "Gate"}) {
        const int at = model->toList().indexOf(row(QLatin1String(name)));
        ASSERT_TRUE(model->setData(model->index(at, KXOnlineDevicesModel::kColCheck), Qt::Checked,
                                   Qt::CheckStateRole));
    }
    // The table asks for the account inside addOnlineDevice(), so the tab refreshes its rows'
    // status only after that call has returned.
    QObject::connect(tab.get(), &Widget_Device_Online::AddOnlineDeviceRequest, table.get(), [this] {
        table->addOnlineDevice(tab->getAddDeviceLs(), tab->getCenterPos());
        tab->updateDeviceLsStatus();
    });
    bool typed = false;
    QTimer poll;
    // Looks for the login form among the visible top-level dialogs and fills it in. The flag is
    // set before the click, because the click can run events and let the timer fire again while
    // the form is still open.
    QObject::connect(&poll, &QTimer::timeout, [&] {
        for (QWidget *w : QApplication::topLevelWidgets()) {
            auto *frame = qobject_cast<Dialog_Base *>(w);
            auto *form = frame && frame->isVisible()
                             ? qobject_cast<Widget_Device_Online_Add *>(frame->getMainWidget())
                             : nullptr;
            if (!form || typed)
                continue;
            typed = true;
            form->findChild<QLineEdit *>(QStringLiteral("lineEdit_user"))->setText(QLatin1String(kAccount));
            form->findChild<QLineEdit *>(QStringLiteral("lineEdit_passwd"))->setText(QLatin1String(kSecret));
            form->findChild<QPushButton *>(QStringLiteral("tablebtn"))->click();
        }
    });
    // The timer must run before the button is pressed: the dialog is answered within
    // OnBtnAddDeviceClicked(), so code placed after that call would come too late to fill it in.
    poll.start(20);
    tab->OnBtnAddDeviceClicked();
    poll.stop();
    ASSERT_TRUE(typed);
    // Adding continues in background jobs, so the database is read only once none is pending.
    ASSERT_TRUE(waitUntil([&] { return table->pendingJobs() == 0; }, 30000));
    // The configured Cam keeps its name, the found one is stored as Cam(1), and Gate is free and
    // stays as it is. The nameless device is missing because it was not ticked.
    EXPECT_EQ(sql(QStringLiteral("SELECT Name FROM TDevice ORDER BY Name")).trimmed(),
              QStringLiteral("Cam\nCam(1)\nGate"));
    // Being stored does not yet mean being logged in, so this waits separately. Each device is
    // looked up before m_bOnline is read, as it may not be in the list yet.
    EXPECT_TRUE(waitUntil(
        [&] {
            return device(QStringLiteral("Cam(1)")) && device(QStringLiteral("Cam(1)"))->m_bOnline &&
                   device(QStringLiteral("Gate")) && device(QStringLiteral("Gate"))->m_bOnline;
        },
        30000))
        << "both log in";
    // The row is found under its new name only; the model's entry was renamed along with the
    // stored device.
    EXPECT_EQ(row(QStringLiteral("Cam(1)"))->m_addStatus, 1)
        << "the row took the stored name and shows added";
    EXPECT_EQ(row(QStringLiteral("Gate"))->m_addStatus, 1);
    EXPECT_EQ(row(defaultName)->m_addStatus, 0);
}

} // namespace
} // namespace kxtest
