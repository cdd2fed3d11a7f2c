#pragma once

#include <QPointer>
#include <QWidget>

#include "widgets/WaitingDialog.h"
#include "widget_device_table.h"

class QGridLayout;
class QTabWidget;
class Widget_Device_Online;
class widget_device_group;

/** The device management page (KXPage::DeviceManagement): the device table, the LAN search and
 *  the group editor as tabs, and the one waiting dialog that the tabs and their dialogs ask for while a
 *  database job or a search runs. The first switch to the LAN search tab starts its first search; the
 *  rows picked there become devices of the device table. GUI thread only. */
class KXEquipmentmanagement : public QWidget
{
    Q_OBJECT
public:
    /** devices and groups: the application's device list and group tree (not owned); remoteSetting: the
     *  maker of a device's configuration page, empty when none is registered. */
    KXEquipmentmanagement(KXEquipmentModel *devices, kxTreeModel *groups, KXRemoteSettingMaker remoteSetting,
                          QWidget *parent = nullptr);
    ~KXEquipmentmanagement() override;

    QTabWidget *tabWidget() const { return m_tabs; }
    widget_device_table *deviceTable() const { return m_deviceTable; }
    Widget_Device_Online *lanSearch() const { return m_lanSearch; }
    widget_device_group *groupEditor() const { return m_groupEditor; }
    /** The waiting dialog while one is shown, else null. */
    WaitingDialog *waitingDialog() const { return m_wait; }

public slots:
    /** The LAN search tab's first showing starts its search; nothing else on a switch. */
    void TabWidgetCurIndexChanged(int index);
    /** Hands the LAN search tab's picked rows to the device table, and marks them added once stored. */
    void AddOnlineDeviceRespone();
    /** Shows the waiting dialog centred on the global point and returns once it has been stopped; while one
     *  is shown a second request returns at once. */
    void startWaitForDialg(int x, int y);
    void stopWaitForDialg();

private:
    QGridLayout *m_layout;
    QTabWidget *m_tabs;
    widget_device_table *m_deviceTable;
    Widget_Device_Online *m_lanSearch;
    widget_device_group *m_groupEditor;
    QPointer<WaitingDialog> m_wait;
};
