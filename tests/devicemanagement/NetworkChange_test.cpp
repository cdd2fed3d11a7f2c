// The LAN search tab against devsims on 127.0.0.x addresses of a network namespace of the test's own
// (ctest kxdevicemanagement_lan, lo up): a range search, the network change of one found device driven
// through its dialog, and a search restarted while the first one's answers are still on their way.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

#include <cstdlib>
#include <functional>

#include "widgets/CXmlLanguage.h"
#include "widgets/Dialog_Base.h"
#include "devicemanagement/KXEquipment.h"
#include "settings/KXEventTypes.h"
#include "devicemanagement/KXOnlineDevicesModel.h"
#include "support/KitWidgetsFixture.h"
#include "widgets/Widget_ConfirmBox.h"
#include "devicemanagement/Widget_Device_Online.h"
#include "devices/devBase.h"
#include "devices/searchBase.h"
#include "support/DevsimProcess.h"
#include "support/EventSink.h"
#include "devicemanagement/widget_device_modify_new.h"

namespace kxtest {
namespace {

constexpr int kSearchWaitMs = 30000;

std::vector<std::string> devsimAt(const char *address, const char *mac, const char *name,
                                  std::vector<std::string> extra = {})
{
    std::vector<std::string> args{"--port",        "0",     "--user",     "admin", "--password", "pw",
                                  "--udp-address", address, "--udp-port", "9333",  "--mac",      mac,
                                  "--name",        name};
    args.insert(args.end(), extra.begin(), extra.end());
    return args;
}

// Runs the steps in order, each once its window is up (polled from the event loop, also inside the nested
// loops of modal dialogs).
class ModalSteps : public QObject
{
public:
    using Step = std::function<bool()>; // true once it has acted
    explicit ModalSteps(std::vector<Step> steps) : m_steps(std::move(steps))
    {
        connect(&m_tick, &QTimer::timeout, this, [this] {
            if (!m_busy && m_next < m_steps.size()) {
                m_busy = true;
                if (m_steps[m_next]())
                    ++m_next;
                m_busy = false;
            }
        });
        m_tick.start(20);
    }
    bool done() const { return m_next == m_steps.size(); }

private:
    QTimer m_tick;
    std::vector<Step> m_steps;
    size_t m_next = 0;
    bool m_busy = false;
};

template <typename Content> Content *shownContent()
{
    for (QWidget *w : QApplication::topLevelWidgets()) {
        auto *frame = qobject_cast<Dialog_Base *>(w);
        if (frame && frame->isVisible())
            if (auto *content = qobject_cast<Content *>(frame->getMainWidget()))
                return content;
    }
    return nullptr;
}

class LanSearchNs : public KitWidgetsTest
{
protected:
    void SetUp() override
    {
        if (!std::getenv("KX_IN_NETNS"))
            GTEST_SKIP() << "runs inside a network namespace (ctest kxdevicemanagement_lan)";
        KitWidgetsTest::SetUp();
        InitXmlLanguage(QStringLiteral(KX_SOURCE_DIR "/res/Language/ENU.xml"));
        qRegisterMetaType<ResultType>();
        qRegisterMetaType<DevinceInfo *>("DEV_INFO_S*");
        model = std::make_unique<KXOnlineDevicesModel>();
        tab = std::make_unique<Widget_Device_Online>();
        tab->show();
    }
    void TearDown() override
    {
        if (!tab)
            return;
        tab.reset();
        model.reset();
        KitWidgetsTest::TearDown();
    }

    bool searchRange(const char *start, const char *stop)
    {
        tab->filterRefresh(QLatin1String(start), QLatin1String(stop));
        return kxdev_test::waitFor([&] { return !tab->isSearching(); }, kSearchWaitMs);
    }
    // "address:port MAC" of each row, in address order.
    QStringList rows() const
    {
        model->sort(KXOnlineDevicesModel::kColAddress, Qt::AscendingOrder);
        QStringList out;
        for (const KXEquipment *row : model->toList())
            out << QStringLiteral("%1:%2 %3").arg(row->m_ip).arg(row->m_mediaPort).arg(row->m_mac);
        return out;
    }
    int rowOf(const QString &address) const
    {
        for (int row = 0; row < model->rowCount(); ++row)
            if (model->rowAt(row)->m_ip == address)
                return row;
        return -1;
    }

    std::unique_ptr<KXOnlineDevicesModel> model;
    std::unique_ptr<Widget_Device_Online> tab;
};

// Fills the open network settings dialog and presses its button.
ModalSteps::Step modify(const char *address, const char *port, const char *password)
{
    return [=] {
        auto *dialog = shownContent<widget_device_modify_new>();
        if (!dialog)
            return false;
        auto field = [dialog](const char *name) {
            return dialog->findChild<QLineEdit *>(QLatin1String(name));
        };
        field("IPAddressEdit")->setText(QLatin1String(address));
        field("ClientPortEdit")->setText(QLatin1String(port));
        field("UserNameEdit")->setText(QStringLiteral("admin"));
        field("PassWordEdit")->setText(QLatin1String(password));
        // Queued: the click may open a window of its own, whose step must then run.
        QMetaObject::invokeMethod(dialog->findChild<QPushButton *>(QStringLiteral("tablebtn")),
                                  &QPushButton::click, Qt::QueuedConnection);
        return true;
    };
}

TEST_F(LanSearchNs, RangeSearchFindsBothAndTheChangeGoesOnlyToTheDevicesOwnAddress)
{
    kxnet_test::DevsimProcess first(devsimAt("127.0.0.2", "AA:00:00:00:00:02", "First"));
    kxnet_test::DevsimProcess second(devsimAt("127.0.0.3", "AA:00:00:00:00:03", "Second"));
    ASSERT_TRUE(first.port() && second.port());
    const QString firstRow = QStringLiteral("127.0.0.2:%1 AA:00:00:00:00:02").arg(first.port());
    ASSERT_TRUE(searchRange("127.0.0.2", "127.0.0.3"));
    ASSERT_EQ(rows(),
              (QStringList{firstRow, QStringLiteral("127.0.0.3:%1 AA:00:00:00:00:03").arg(second.port())}));

    // A refused account: the operator is asked before a broadcast, and says no.
    int asked = 0;
    {
        ModalSteps steps({modify("127.0.0.9", "20555", "wrong"), [&] {
                              auto *box = shownContent<Widget_ConfirmBox>();
                              if (!box)
                                  return false;
                              ++asked;
                              box->cancelRequest();
                              return true;
                          }});
        tab->EidtedDevInfoRespone(rowOf(QStringLiteral("127.0.0.3")));
        EXPECT_TRUE(steps.done());
    }
    EXPECT_EQ(asked, 1);
    ASSERT_TRUE(searchRange("127.0.0.2", "127.0.0.3"));
    EXPECT_EQ(rows().value(1), QStringLiteral("127.0.0.3:%1 AA:00:00:00:00:03").arg(second.port()))
        << "nothing changed";

    // The device's own account: taken at its address, so nobody is asked.
    {
        ModalSteps steps({modify("127.0.0.9", "20555", "pw")});
        tab->EidtedDevInfoRespone(rowOf(QStringLiteral("127.0.0.3")));
        EXPECT_TRUE(steps.done());
    }
    EXPECT_EQ(asked, 1);
    ASSERT_TRUE(searchRange("127.0.0.2", "127.0.0.3"));
    EXPECT_EQ(rows(), (QStringList{firstRow, QStringLiteral("127.0.0.9:20555 AA:00:00:00:00:03")}))
        << "the second reports its new address and port, the first is untouched";

    // Port 70000 and an address ending in 300 leave the dialog open and send nothing.
    for (const auto &bad : {std::make_pair("127.0.0.8", "70000"), std::make_pair("127.0.0.300", "9000")}) {
        SCOPED_TRACE(bad.second);
        bool stayedOpen = false;
        ModalSteps steps({modify(bad.first, bad.second, "pw"), [&] {
                              auto *dialog = shownContent<widget_device_modify_new>();
                              stayedOpen = dialog != nullptr;
                              if (dialog)
                                  dialog->CloseSetDevDlg(ResultClosed, nullptr);
                              return true;
                          }});
        tab->EidtedDevInfoRespone(rowOf(QStringLiteral("127.0.0.2")));
        EXPECT_TRUE(steps.done());
        EXPECT_TRUE(stayedOpen);
    }
    ASSERT_TRUE(searchRange("127.0.0.2", "127.0.0.3"));
    EXPECT_EQ(rows().value(0), firstRow);
}

TEST_F(LanSearchNs, ASearchRestartedWhileAnswersAreDelayedShowsOnlyItsOwnRows)
{
    kxnet_test::DevsimProcess early(
        devsimAt("127.0.0.2", "AA:00:00:00:00:02", "Early", {"--udp-delay", "150"}));
    kxnet_test::DevsimProcess late(devsimAt("127.0.0.4", "AA:00:00:00:00:04", "Late"));
    ASSERT_TRUE(early.port() && late.port());

    // A search of our own over the delayed device: its end mark comes when the tab's first search has had
    // the delayed answer too.
    kxdev_test::EventSink witness;
    int witnessUser = 0;
    const QByteArray range = R"({"oem type": "default", "start ip": "127.0.0.2", "stop ip": "127.0.0.2"})";
    _Search_Params_ params{0, &witness, &witnessUser, range.constData()};
    tab->filterRefresh(QStringLiteral("127.0.0.2"), QStringLiteral("127.0.0.2"));
    void *watching = devBase::searchDev(&params);
    ASSERT_TRUE(searchRange("127.0.0.4", "127.0.0.4"));
    ASSERT_TRUE(kxdev_test::waitFor([&] {
        for (const kxdev_test::ReceivedEvent &e : witness.ofType(KXEvLanSearchResult))
            if (e.data.isEmpty())
                return true;
        return false;
    }));
    devBase::searchDevStop(&watching);
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(witness.count(KXEvLanSearchResult), 2) << "the delayed device did answer";
    EXPECT_EQ(rows(), QStringList{QStringLiteral("127.0.0.4:%1 AA:00:00:00:00:04").arg(late.port())});
    EXPECT_EQ(tab->devInfoList().size(), 1u);
}

} // namespace
} // namespace kxtest
