/*
 * Puts three pages into one tab widget and acts as the junction for their signals. Rows picked in
 * the LAN search go to the device table, and the device table's channel updates go straight to the
 * group editor. Wait requests from all three pages end in startWaitForDialg and stopWaitForDialg,
 * which share m_wait. The start call blocks in a nested event loop, so the matching stop has to
 * come from something handled inside that loop.
 */
#include "KXEquipmentmanagement.h"

#include <QGridLayout>
#include <QTabWidget>

#include "widgets/CXmlLanguage.h"
#include "settings/KXAppSettings.h"
#include "widgets/WaitingDialog.h"
#include "Widget_Device_Online.h"
#include "widget_device_group.h"

namespace {

enum Text : int
{
    kTextDeviceTable = 575,
    kTextLanSearch = 576,
    kTextGroupEditor = 577,
};

// Without a settings instance the answer is false, so the page takes the light background.
bool darkScheme()
{
    const KXAppSettings *settings = KXAppSettings::instance();
    return settings && settings->flag(KXAppSettings::customerDarkStyle);
}

} // namespace

KXEquipmentmanagement::KXEquipmentmanagement(KXEquipmentModel *devices, kxTreeModel *groups,
                                             KXRemoteSettingMaker remoteSetting, QWidget *parent)
    : QWidget(parent), m_layout(new QGridLayout(this)), m_tabs(new QTabWidget(this)),
      m_deviceTable(new widget_device_table(devices, groups, std::move(remoteSetting), this)),
      m_lanSearch(new Widget_Device_Online(this)), m_groupEditor(new widget_device_group(this))
{
    setObjectName(QStringLiteral("KXEquipmentmanagement"));
    m_layout->setObjectName(QStringLiteral("gridLayout"));
    m_tabs->setObjectName(QStringLiteral("tabWidget"));
    resize(1129, 515);
    m_tabs->setMinimumSize(1000, 380);
    m_tabs->setTabShape(QTabWidget::Rounded);
    m_layout->addWidget(m_tabs, 0, 0);
    QPalette background = palette();
    background.setBrush(QPalette::All, QPalette::Window,
                        darkScheme() ? QColor(119, 119, 119) : QColor(245, 247, 248));
    setPalette(background);
    // A child widget does not paint its Window brush by itself; without this the palette set above
    // would not show.
    setAutoFillBackground(true);

    m_tabs->addTab(m_deviceTable, LoadStringFromID(kTextDeviceTable));
    m_tabs->addTab(m_lanSearch, LoadStringFromID(kTextLanSearch));
    m_tabs->addTab(m_groupEditor, LoadStringFromID(kTextGroupEditor));
    m_tabs->setCurrentIndex(0);

    // Connected after the pages are in place, so the currentChanged that the first addTab emits
    // does not reach the handler.
    connect(m_tabs, &QTabWidget::currentChanged, this, &KXEquipmentmanagement::TabWidgetCurIndexChanged);
    connect(m_lanSearch, &Widget_Device_Online::AddOnlineDeviceRequest, this,
            &KXEquipmentmanagement::AddOnlineDeviceRespone);
    connect(m_lanSearch, &Widget_Device_Online::StopWaitForDialgRequest, this,
            &KXEquipmentmanagement::stopWaitForDialg);
    connect(m_lanSearch, &Widget_Device_Online::StartWaitForDialgRequest, this,
            &KXEquipmentmanagement::startWaitForDialg);
    connect(m_deviceTable, &widget_device_table::StopWaitForDialgRequest, this,
            &KXEquipmentmanagement::stopWaitForDialg);
    connect(m_deviceTable, &widget_device_table::StartWaitForDialgRequest, this,
            &KXEquipmentmanagement::startWaitForDialg);
    connect(m_deviceTable, &widget_device_table::UpdataChannelTable, m_groupEditor,
            &widget_device_group::updatachnTable);
    connect(m_groupEditor, &widget_device_group::StopWaitForDialgRequest, this,
            &KXEquipmentmanagement::stopWaitForDialg);
    connect(m_groupEditor, &widget_device_group::StartWaitForDialgRequest, this,
            &KXEquipmentmanagement::startWaitForDialg);
}

KXEquipmentmanagement::~KXEquipmentmanagement()
{
    stopWaitForDialg();
}

void KXEquipmentmanagement::TabWidgetCurIndexChanged(int index)
{
    // The page is looked up by pointer, so the test still holds if the tabs are reordered.
    if (index != m_tabs->indexOf(m_lanSearch) || !m_lanSearch->m_bNeedRefresh)
        return;
    // Cleared before refresh(), so a tab switch handled while refresh() runs cannot start it a
    // second time.
    m_lanSearch->m_bNeedRefresh = 0;
    m_lanSearch->refresh();
}

void KXEquipmentmanagement::AddOnlineDeviceRespone()
{
    // addOnlineDevice returns once the waiting dialog over the LAN table has closed: the rows are stored.
    m_deviceTable->addOnlineDevice(m_lanSearch->getAddDeviceLs(), m_lanSearch->getCenterPos());
    m_lanSearch->updateDeviceLsStatus();
}

void KXEquipmentmanagement::startWaitForDialg(int x, int y)
{
    // Events keep running during exec(), so another request can arrive here. Dropping it means
    // that one stop ends the wait, however many starts came in.
    if (m_wait)
        return;
    auto *wait = new WaitingDialog(this, 1);
    m_wait = wait;
    // Half the size is taken off each coordinate: a dialog 201 wide asked for at x = 500 gets its
    // left edge at 500 - 100 = 400 and covers 400 to 600.
    wait->move(x - (wait->width() - 1) / 2, y - (wait->height() - 1) / 2);
    wait->Start();
    wait->activateWindow();
    // The dialog is already deleted when this returns, and the destructor can end the loop too, so
    // neither wait nor a member may be used after it.
    wait->exec();
}

void KXEquipmentmanagement::stopWaitForDialg()
{
    if (!m_wait)
        return;
    WaitingDialog *wait = m_wait;
    // Cleared before the teardown, so a stop request raised by the calls below finds no dialog and
    // returns.
    m_wait = nullptr;
    wait->setParent(nullptr);
    wait->Stop();
    delete wait; // ends the exec() of startWaitForDialg
}
