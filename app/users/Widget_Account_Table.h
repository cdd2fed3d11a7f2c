#pragma once

#include <QList>
#include <QPoint>

#include "widgets/Widget_DialogBase.h"

class AccountCheckBoxTableView;
class KXUser;
class QPushButton;

/** The account page (KXPage::AccountManagement): the client accounts with a check box, an edit and a delete button per
 *  row, and buttons to add an account and to delete the checked ones. Adding and editing run the account
 *  editor in a modal frame; the table follows the account model. GUI thread only. */
class Widget_Account_Table : public Widget_DialogBase
{
    Q_OBJECT
public:
    explicit Widget_Account_Table(QWidget *parent = nullptr);

    /** The centre of the table in global coordinates. */
    QPoint getCenterPos() const;
    AccountCheckBoxTableView *tableView() const { return m_tableView; }
    QPushButton *addButton() const { return m_pBtnAdd; }
    QPushButton *deleteButton() const { return m_pBtnDel; }

public slots:
    void CheckUserRights();
    void OnAddBtnClicked();
    void OnModifyRow(int row);
    void OnDeleteRow(int row);
    void OnDelBtnClicked();

signals:
    void StartWaitForDialgRequest(int x, int y);
    void updateAccountTable(QList<KXUser *> users);

private:
    void Init();
    void CreatConnection();
    /** The account model's row of the account shown in view row row; -1 for none. */
    int modelRow(int viewRow) const;

    AccountCheckBoxTableView *m_tableView = nullptr;
    QPushButton *m_pBtnAdd = nullptr;
    QPushButton *m_pBtnDel = nullptr;
};
