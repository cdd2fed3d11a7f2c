#pragma once

#include <QModelIndex>
#include <QPoint>
#include <QWidget>

class CheckBoxTableView;
class QLineEdit;
class QPushButton;
class kxDevTreeView;
class kxTreeModelProxy;

/** The group editor tab of the device management page: the group tree (groups only) on the left and, on
 *  the right, the channels below the tree item clicked last with their settings buttons. The search field
 *  and the buttons to add and delete groups, to add channels to a group and to delete the checked
 *  channels are built and wired but stay hidden. GUI thread only. */
class widget_device_group : public QWidget
{
    Q_OBJECT
public:
    explicit widget_device_group(QWidget *parent = nullptr);
    ~widget_device_group() override;

    /** The centre of the channel table in global coordinates. */
    QPoint getCenterPos() const;

    kxDevTreeView *treeView() const { return m_pTreeView; }
    CheckBoxTableView *tableView() const { return m_chTableView; }
    QLineEdit *searchField() const { return m_SearchOrg; }
    QPushButton *addGroupButton() const { return m_pAddGroup; }
    QPushButton *deleteGroupButton() const { return m_pDeleteGroup; }
    QPushButton *addChannelsButton() const { return addbtn; }
    QPushButton *deleteChannelsButton() const { return delbtn; }

signals:
    void updatachnTable(const QModelIndex &index);
    void StartWaitForDialgRequest(int x, int y);
    void StopWaitForDialgRequest();

public slots:
    /** Filters the tree by the search field's text (case-insensitive, fixed string) and expands it. */
    void SearchOrg(const QString &);
    /** Deletes the channels checked in the table after a confirmation (a stronger one while their devices
     *  stream); the database's answer closes the waiting dialog. Nothing while no row is checked. */
    void deleteCheckedChannels();
    /** Runs the channel add dialog modally in a frame titled text 605. */
    void openChannelAdd();

protected:
    void customEvent(QEvent *event) override;

private:
    QLineEdit *m_SearchOrg;
    kxDevTreeView *m_pTreeView;
    QPushButton *m_pAddGroup;
    QPushButton *m_pDeleteGroup;
    QPushButton *addbtn;
    QPushButton *delbtn;
    CheckBoxTableView *m_chTableView;
    kxTreeModelProxy *m_proxy;
};
