// The device table's row delegate and check-box header in a real table view under X: clicks at the
// buttons' places (computed here from the cell rectangles) emit on release with the row; Setting and
// Upgrade do nothing for offline devices and other vendors; the no-edit variant has no Edit; the header
// box checks all rows and a press beside it changes none.
#include <QApplication>
#include <QFile>
#include <QSignalSpy>
#include <QTableView>
#include <QTest>
#include <QToolTip>

#include "widgets/CXmlLanguage.h"
#include "support/ClientStyleSheet.h"
#include "devices/DeviceIteminfo.h"
#include "support/DeviceModelFixture.h"
#include "settings/KXAppSettings.h"
#include "devicemanagement/KXEquipmentDelegate.h"
#include "devicemanagement/KXEquipmentHeadView.h"
#include "devicemanagement/KXEquipmentModel.h"
#include "support/PageShot.h"
#include "widgets/ResFun.h"

namespace kxtest {
namespace {

constexpr int kButton = 25;
constexpr int kStep = 30;
constexpr int kOwnVendor = 0;
constexpr int kOnvifVendor = 3;

enum Signal : int
{
    kNone = -1,
    kModify = 0,
    kRemote = 1,
    kDelete = 2,
    kUpgrade = 3,
    kP2P = 4,
};

class EquipmentDelegate : public DeviceModelTest
{
protected:
    // Rows by name: Near (online own device), Onvif (online, vendor 3, upgrade news), Quiet (offline,
    // upgrade news, a P2P ID).
    void SetUp() override
    {
        DeviceModelTest::SetUp();
        InitXmlLanguage(QStringLiteral(KX_SOURCE_DIR "/res/Language/ENU.xml"));
        for (const char *name : {"Near", "Onvif", "Quiet"})
            ASSERT_EQ(addDevice(QLatin1String(name), 1, 9000 + m_port++), 0);
        ASSERT_NO_FATAL_FAILURE(load());
        m_devices->InitModel();
        device(0).m_bOnline = true;
        device(1).m_bOnline = true;
        device(1).m_nFactoryType = kOnvifVendor;
        device(1).m_nUpgradeState = 2;
        device(2).m_nUpgradeState = 1;
        device(2).m_strP2PID = QStringLiteral("CHA0001");
        device(2).m_bHasP2PID = true;
        device(2).m_nConnectStatus = 7;

        m_view = std::make_unique<QTableView>();
        m_header = new KXEquipmentHeadView(0, Qt::Horizontal, m_view.get());
        m_view->setHorizontalHeader(m_header);
        m_view->setModel(m_devices.get());
        m_delegate = new KXEquipmentDelegate(m_view.get());
        m_view->setItemDelegate(m_delegate);
        m_view->setMouseTracking(true);
        m_view->verticalHeader()->setDefaultSectionSize(28);
        m_view->setColumnWidth(10, 160);
        QObject::connect(m_header, &KXEquipmentHeadView::checkStateChange, m_devices.get(),
                         &KXEquipmentModel::onCheckStateChange);
        QObject::connect(m_devices.get(), &KXEquipmentModel::checkStateToHeaderView, m_header,
                         &KXEquipmentHeadView::onCheckStateChangeToTable);
        m_view->resize(1500, 300);
        m_view->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(m_view.get()));
        using RowSignal = void (KXEquipmentDelegate::*)(int);
        const std::pair<int, RowSignal> signalsByKind[] = {{kModify, &KXEquipmentDelegate::ModifyInfo},
                                                           {kRemote, &KXEquipmentDelegate::RemoteInfo},
                                                           {kDelete, &KXEquipmentDelegate::deleteInfo},
                                                           {kUpgrade, &KXEquipmentDelegate::upgradeDev},
                                                           {kP2P, &KXEquipmentDelegate::getP2PID}};
        for (const auto &[kind, signal] : signalsByKind)
            m_spies[kind] = std::make_unique<QSignalSpy>(m_delegate, signal);
    }

    void TearDown() override
    {
        if (KXAppSettings *settings = KXAppSettings::instance())
            settings->setFlag(KXEquipmentDelegate::kNoEditFlag, false);
        m_view.reset();
        UnInitXmlLanguage();
        DeviceModelTest::TearDown();
    }

    DeviceIteminfo &device(int row) const { return *m_devices->getDeviceByRow(row); }

    // Centre of operation button i of n in the row's column 10, as the table lays them out.
    QPoint operationButton(int row, int n, int i) const
    {
        const QRect cell = m_view->visualRect(m_devices->index(row, KXEquipmentModel::kColActions));
        const int x0 = (cell.width() - kButton * n - 5 * (n - 1)) / 2;
        const int y0 = (cell.height() - kButton) / 2;
        return QPoint(cell.left() + x0 + i * kStep + kButton / 2, cell.top() + y0 + kButton / 2);
    }
    QPoint centredButton(int row, int column) const
    {
        const QRect cell = m_view->visualRect(m_devices->index(row, column));
        return QPoint(cell.left() + (cell.width() - kButton) / 2 + kButton / 2,
                      cell.top() + (cell.height() - kButton) / 2 + kButton / 2);
    }

    /** Which signals the delegate emitted (kind -> rows) since the last call. */
    QMap<int, QList<int>> emitted()
    {
        QMap<int, QList<int>> out;
        for (auto &[kind, spy] : m_spies) {
            for (const QList<QVariant> &args : *spy)
                out[kind] << args.at(0).toInt();
            spy->clear();
        }
        return out;
    }

    void click(const QPoint &at)
    {
        QTest::mouseMove(m_view->viewport(), at);
        QTest::mousePress(m_view->viewport(), Qt::LeftButton, {}, at);
        QTest::mouseRelease(m_view->viewport(), Qt::LeftButton, {}, at);
    }

    int m_port = 1;
    std::unique_ptr<QTableView> m_view;
    KXEquipmentHeadView *m_header = nullptr;
    KXEquipmentDelegate *m_delegate = nullptr;
    std::map<int, std::unique_ptr<QSignalSpy>> m_spies;
};

TEST_F(EquipmentDelegate, OperationButtonsEmitTheirRowOnlyWhereTheyAreOn)
{
    struct Case
    {
        const char *why;
        int row, buttons, button;
        Signal expected;
    };
    const Case cases[] = {
        {"edit", 0, 3, 0, kModify},
        {"setting of an online own device", 0, 3, 1, kRemote},
        {"delete", 0, 3, 2, kDelete},
        {"edit of an ONVIF camera", 1, 4, 0, kModify},
        {"setting of an ONVIF camera is off", 1, 4, 1, kNone},
        {"delete of an ONVIF camera", 1, 4, 2, kDelete},
        {"upgrade of an ONVIF camera is off", 1, 4, 3, kNone},
        {"setting offline is off", 2, 4, 1, kNone},
        {"upgrade offline is off", 2, 4, 3, kNone},
        {"delete offline", 2, 4, 2, kDelete},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.why);
        click(operationButton(c.row, c.buttons, c.button));
        QMap<int, QList<int>> expected;
        if (c.expected != kNone)
            expected[c.expected] = {c.row};
        EXPECT_EQ(emitted(), expected);
    }

    // Online and of the own vendor, the fourth button upgrades.
    device(0).m_nUpgradeState = 1;
    m_view->viewport()->update();
    click(operationButton(0, 4, 3));
    EXPECT_EQ(emitted(), (QMap<int, QList<int>>{{kUpgrade, {0}}}));
    // Without a settings page, Setting is off for every device.
    m_delegate->setSettingAvailable(false);
    click(operationButton(0, 4, 1));
    EXPECT_TRUE(emitted().isEmpty());
}

TEST_F(EquipmentDelegate, AClickCountsOnTheRelease)
{
    const QPoint edit = operationButton(0, 3, 0);
    const QPoint remove = operationButton(0, 3, 2);
    QTest::mousePress(m_view->viewport(), Qt::LeftButton, {}, edit);
    EXPECT_TRUE(emitted().isEmpty()) << "nothing on the press";
    QTest::mouseRelease(m_view->viewport(), Qt::LeftButton, {}, edit);
    EXPECT_EQ(emitted(), (QMap<int, QList<int>>{{kModify, {0}}}));

    // Pressed on Edit, released on Delete: Delete's signal.
    QTest::mousePress(m_view->viewport(), Qt::LeftButton, {}, edit);
    QTest::mouseRelease(m_view->viewport(), Qt::LeftButton, {}, remove);
    EXPECT_EQ(emitted(), (QMap<int, QList<int>>{{kDelete, {0}}}));

    // Between two buttons, and with the right button, nothing.
    click(edit + QPoint(kButton / 2 + 2, 0));
    QTest::mousePress(m_view->viewport(), Qt::RightButton, {}, edit);
    QTest::mouseRelease(m_view->viewport(), Qt::RightButton, {}, edit);
    EXPECT_TRUE(emitted().isEmpty());

    // The QR button of a device with a P2P ID; none without.
    click(centredButton(2, KXEquipmentModel::kColP2PId));
    click(centredButton(0, KXEquipmentModel::kColP2PId));
    EXPECT_EQ(emitted(), (QMap<int, QList<int>>{{kP2P, {2}}}));
}

TEST_F(EquipmentDelegate, TheNoEditVariantKeepsThePlacesWithoutEdit)
{
    KXAppSettings::instance()->setFlag(KXEquipmentDelegate::kNoEditFlag, true);
    m_view->viewport()->update();
    click(operationButton(0, 3, 0));
    EXPECT_TRUE(emitted().isEmpty());
    click(operationButton(0, 3, 1));
    click(operationButton(0, 3, 2));
    EXPECT_EQ(emitted(), (QMap<int, QList<int>>{{kRemote, {0}}, {kDelete, {0}}}));
}

TEST_F(EquipmentDelegate, OfflineSettingIsDrawnOffAndAPressShowsThePressedLook)
{
    // The pixels of a 25 x 25 button of row 0 as the screen shows it.
    auto button = [this](int i) {
        const QPoint centre = operationButton(0, 3, i);
        m_view->viewport()->repaint();
        return m_view->viewport()->grab(QRect(centre - QPoint(12, 12), QSize(kButton, kButton))).toImage();
    };
    const QImage editOn = button(0), settingOn = button(1);
    ASSERT_TRUE(m_devices->setData(m_devices->index(0, 6), false, KXEquipmentModel::kRoleOnline));
    EXPECT_NE(button(1), settingOn) << "Setting of an offline device is drawn Off";
    EXPECT_EQ(button(0), editOn) << "Edit stays as it was";
    ASSERT_TRUE(m_devices->setData(m_devices->index(0, 6), true, KXEquipmentModel::kRoleOnline));
    EXPECT_EQ(button(1), settingOn);

    const QPoint edit = operationButton(0, 3, 0);
    QTest::mousePress(m_view->viewport(), Qt::LeftButton, {}, edit);
    EXPECT_NE(button(0), editOn) << "pressed";
    QTest::mouseRelease(m_view->viewport(), Qt::LeftButton, {}, edit);
}

TEST_F(EquipmentDelegate, ButtonsThatActLookActiveAndTheOthersFaded)
{
    // How a button stands out from its row: the contrast of its picture's strongest colour to the row's.
    // A button that acts must be seen (3:1, as for any control); one that does not, must look faded.
    constexpr double kActive = 3.0;
    constexpr double kFaded = 2.0;
    // The buttons' looks are their widgets' sheets, which the style honours under the client's own sheet.
    const kxtest::ClientStyleSheet style;
    ASSERT_TRUE(style.loaded());
    auto button = [this](int row, int n, int i) {
        const QPoint centre = operationButton(row, n, i);
        m_view->viewport()->repaint();
        return m_view->viewport()->grab(QRect(centre - QPoint(12, 12), QSize(kButton, kButton))).toImage();
    };
    struct Case
    {
        const char *why;
        int row, buttons, button;
        bool acts;
    };
    const Case cases[] = {
        {"edit", 0, 3, 0, true},
        {"setting of an online own device", 0, 3, 1, true},
        {"edit of an ONVIF camera", 1, 4, 0, true},
        {"setting of an ONVIF camera", 1, 4, 1, false},
        {"edit of an offline device", 2, 4, 0, true},
        {"setting of an offline device", 2, 4, 1, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.why);
        const QImage shown = button(c.row, c.buttons, c.button);
        const TextContrast look = textContrast(shown);
        if (c.acts)
            EXPECT_GE(look.ratio, kActive)
                << look.text.name().toStdString() << " on " << look.background.name().toStdString();
        else
            EXPECT_LE(look.ratio, kFaded)
                << look.text.name().toStdString() << " on " << look.background.name().toStdString();
        // Under the pointer a button that acts shows that it does, and stays as clear; the others do not.
        const QPoint at = operationButton(c.row, c.buttons, c.button);
        QMouseEvent move(QEvent::MouseMove, at, m_view->viewport()->mapToGlobal(at), Qt::NoButton,
                         Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(m_view->viewport(), &move);
        const QImage hovered = button(c.row, c.buttons, c.button);
        if (c.acts) {
            EXPECT_NE(hovered, shown) << "a hover look";
            EXPECT_GE(textContrast(hovered).ratio, kActive);
        } else {
            EXPECT_EQ(hovered, shown);
        }
        QMouseEvent away(QEvent::MouseMove, QPoint(1, 1), m_view->viewport()->mapToGlobal(QPoint(1, 1)),
                         Qt::NoButton, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(m_view->viewport(), &away);
    }
}

TEST_F(EquipmentDelegate, TheStatusIconTellsTheLoginStatus)
{
    // A synthetic move: the real pointer of the display plays no part.
    const QPoint icon = centredButton(2, KXEquipmentModel::kColStatus);
    QMouseEvent move(QEvent::MouseMove, icon, m_view->viewport()->mapToGlobal(icon), Qt::NoButton,
                     Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(m_view->viewport(), &move);
    EXPECT_TRUE(QToolTip::isVisible());
    ASSERT_FALSE(LoadStringFromID(64).isEmpty());
    EXPECT_EQ(QToolTip::text(), LoadStringFromID(64));
    QToolTip::hideText();
}

TEST_F(EquipmentDelegate, TheHeaderBoxChecksAllRowsAndAPressBesideItNone)
{
    // One row checked by its own box: the header shows "some".
    QStyleOptionViewItem option;
    option.initFrom(m_view->viewport());
    option.rect = m_view->visualRect(m_devices->index(1, 0));
    option.features |= QStyleOptionViewItem::HasCheckIndicator;
    const QRect indicator =
        m_view->style()->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &option, m_view.get());
    QTest::mouseClick(m_view->viewport(), Qt::LeftButton, {}, indicator.center());
    EXPECT_EQ(device(1).m_nCheckState, int(Qt::Checked));
    EXPECT_EQ(m_header->checkState(), 1);

    // Beside the box in the check section: no row changes, and the header says nothing.
    QSignalSpy headerSignal(m_header, &KXEquipmentHeadView::checkStateChange);
    QTest::mouseClick(m_header->viewport(), Qt::LeftButton, {}, QPoint(m_header->sectionSize(0) - 4, 4));
    EXPECT_EQ(headerSignal.count(), 0);
    EXPECT_EQ(device(0).m_nCheckState, int(Qt::Unchecked));
    EXPECT_EQ(device(1).m_nCheckState, int(Qt::Checked));

    // On the box (3, 9, 13 x 13): "some" becomes all, then none.
    const QPoint box(3 + 6, 9 + 6);
    QTest::mouseClick(m_header->viewport(), Qt::LeftButton, {}, box);
    for (int row = 0; row < 3; ++row)
        EXPECT_EQ(device(row).m_nCheckState, int(Qt::Checked)) << row;
    EXPECT_EQ(m_header->checkState(), 2);
    QTest::mouseClick(m_header->viewport(), Qt::LeftButton, {}, box);
    for (int row = 0; row < 3; ++row)
        EXPECT_EQ(device(row).m_nCheckState, int(Qt::Unchecked)) << row;
    EXPECT_EQ(headerSignal.count(), 2);

    // The box of another column sits 3 pixels after that section's start.
    KXEquipmentHeadView other(9, Qt::Horizontal);
    other.setModel(m_devices.get());
    int start = 0;
    for (int section = 0; section < 9; ++section)
        start += other.sectionSize(section);
    EXPECT_EQ(other.checkBoxRect(9), QRect(start + 3, 9, 13, 13));
}

} // namespace
} // namespace kxtest
