#pragma once

#include <QListWidget>
#include <QPoint>

class DeviceIteminfo;
class QAction;
class QActionGroup;
class QMenu;

/** A flat list of one device's channels, row i = channel i. On the live-view page of device-login mode it
 *  shows the logged-in device's channels with their live status, drags a channel towards the grid and
 *  offers main, sub and mobile stream in its context menu (the page connects those actions). The face
 *  pages fill it with addItemByDev as a list of check boxes.
 *  Thread: GUI thread. */
class PreviewDevList : public QListWidget
{
    Q_OBJECT
public:
    explicit PreviewDevList(QWidget *parent = nullptr);
    ~PreviewDevList() override;

    QAction *mainStreamAction() const { return m_pActMain; }
    QAction *subStreamAction() const { return m_pActSub; }
    QAction *mobileStreamAction() const { return m_pActMobile; }
    QMenu *contextMenu() const { return m_pMenu; }

    /** Appends the real-device tree's channel nodes of device as check-box rows; rows already there stay. */
    void addItemByDev(DeviceIteminfo *device);
    /** Appends, in row order, the row number of every checked row. */
    void getChNo(QList<int> &out) const;
    /** Readies the menu's entries for the channel of row (device-login mode); false when there is none. */
    bool prepareMenu(int row);

public slots:
    void updateItemIcon(int chNo);

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;

private:
    QPoint m_pressPos;
    QListWidgetItem *m_pPressItem = nullptr;
    DeviceIteminfo *m_pDevice = nullptr;
    QMenu *m_pMenu = nullptr;
    QActionGroup *m_pActions = nullptr;
    QAction *m_pActMain = nullptr;
    QAction *m_pActSub = nullptr;
    QAction *m_pActMobile = nullptr;
};
