#pragma once

#include <memory>

#include "devices/KXChannelRightTable.h"
#include "widgets/Widget_DialogBase.h"

class KXChannelRightDelega;
class KXUser;
class KXXPComboBox;
class KxTreeView;
class QCheckBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QListWidgetItem;
class QPushButton;
class Widget_CipherStrength;
class kxTreeModelProxy;

/** Adds a client account or edits one: name, password, base rights and the per-channel rights, one right
 *  kind at a time on the group tree. Passwords are stored only as salted hashes, so an edit never shows the
 *  stored one: empty password fields keep it, a typed one replaces it. An account editing itself, and any
 *  edit of the super user, must give the current password. Ends its frame with ResultConfirmed once stored.
 *  GUI thread only. */
class Widget_Account_Add : public Widget_DialogBase
{
    Q_OBJECT
public:
    /** user: the account model's own account when editing (edited in place), null when adding. */
    Widget_Account_Add(bool add, KXUser *user, int row, QWidget *parent = nullptr);
    ~Widget_Account_Add() override;

public slots:
    void OnBtnOk();
    void OnBtnDefault();
    void OnRoleComChanged();
    void OnListItemChanged(QListWidgetItem *current, QListWidgetItem *previous);
    void OnChkAllClicked(bool checked);
    void OnChkRight(bool checked);

private:
    void Init();
    void CreatConnection();
    bool checkInput();
    void SetChannelRights();
    void CheckChannelRights();
    void SaveChannelRights();
    KXChannelRightMap GetRightsFromSql();
    void SetAllChkEnabled(bool enabled);
    void showAllState();
    bool isSelfEdit() const;

    bool m_add = true;
    int m_row = -1;
    KXUser *m_user = nullptr;
    std::unique_ptr<KXUser> m_newUser; // the new account until the model takes it
    int m_rightKind = 0;
    int m_checkedBaseRights = 0;
    KXChannelRightMap m_rights; // owned
    kxTreeModelProxy *m_proxy = nullptr;
    KXChannelRightDelega *m_delegate = nullptr;

    KXXPComboBox *m_pComRole = nullptr;
    QLineEdit *m_pEdtUserName = nullptr;
    QLabel *m_pLabCurPwd = nullptr;
    QLineEdit *m_pEdtCurPwd = nullptr;
    QLabel *m_pLabNewPwd = nullptr;
    QLineEdit *m_pEdtNewPwd = nullptr;
    Widget_CipherStrength *m_pWidgetCipherStrength = nullptr;
    QLineEdit *m_pEdtConfirm = nullptr;
    QLabel *m_pLabTips = nullptr;
    QCheckBox *m_pChkAll = nullptr;
    QCheckBox *m_pChkLogOP = nullptr;
    QCheckBox *m_pChkFaceOP = nullptr;
    QCheckBox *m_pChkAlarmConfig = nullptr;
    QCheckBox *m_pChkEmapOP = nullptr;
    QCheckBox *m_pChkRecordOP = nullptr;
    QListWidget *m_pListRights = nullptr;
    KxTreeView *m_pTreeGroup = nullptr;
    QPushButton *m_pBtnDefault = nullptr;
    QPushButton *m_pBtnOk = nullptr;
};
