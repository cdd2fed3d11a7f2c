#pragma once

#include <QAbstractTableModel>
#include <QList>
#include <QStringList>

#include <memory>
#include <vector>

class KXUser;
class QSortFilterProxyModel;
class TableViewSortProxy;

/** The client's accounts as the account page lists them, and the place where an account login happens.
 *  After start-up and after the super user's login every account is listed (the super user first); after an
 *  ordinary account's login only that account. The model keeps every account object it made until it goes,
 *  so the current account it hands to Model_ServiceLocator stays valid. Service "kx_users".
 *  Thread: GUI thread; the database calls block while the database thread runs them. */
class kxAccountTableModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    explicit kxAccountTableModel(QObject *parent = nullptr);
    ~kxAccountTableModel() override;

    QModelIndex index(int row, int column, const QModelIndex &parent = QModelIndex()) const override;
    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role) override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

    /** Lists every account and makes the most recently logged-in one current (none when no account has a
     *  row). Runs once at start-up. */
    void InitData();
    /** Lists the accounts the current account may see. */
    void Init();

    /** Stores the account (password already hashed) and lists it; the model then owns it. Returns false,
     *  leaving the account with the caller, when the row was not stored. */
    bool addUser(KXUser *user);
    /** Writes user's stored columns to its row and takes its name into the listed account at row. */
    bool ModifyUserInfo(int row, const KXUser &user);
    void updataUserInfo();
    /** Deletes the listed account at row with its channel rights. */
    void deleteUserInfo(int row);
    /** Deletes the checked accounts with their channel rights; false, deleting nothing, when the super user
     *  is checked. */
    bool deleteUsersInfo();
    /** The listed account at row, or null. */
    KXUser *GetUserByRow(int row) const;
    /** Whether a listed account has exactly this name. */
    bool checkuser(const QString &name) const;
    /** A copy of the super user's row (owned by the caller), or null when none is registered. */
    static KXUser *getSuperUser();
    /** Whether the password the account last logged in with is still its password. */
    static bool checkPwd(const KXUser *user);

    /** Logs an account in with the password as typed. A wrong name or password, a stored password that is
     *  empty, or a switch the operator did not confirm answers false and writes nothing. On success the
     *  login is recorded in TUser, the account becomes current with its rights, and, when confirmSwitch is
     *  set and another account was current, curUserChangeSingal follows. Previewing channels are stopped
     *  after the operator confirmed the switch. */
    bool userlogin(const QString &name, const QString &password, bool autoLogin, bool rememberPassword,
                   bool confirmSwitch);

    void getAllUserName(QStringList &names) const;
    QList<KXUser *> getCheckedItems() const { return m_checked; }
    void clearCheckedItems() { m_checked.clear(); }
    void removeCheckedItem(KXUser *user) { m_checked.removeAll(user); }
    void checkStateChange(Qt::CheckState state);

    /** A new sort proxy over the model (owned by the model), remembered for the mappings below. */
    QSortFilterProxyModel *getTableModel();
    KXUser *objectPointFromIndex(const QModelIndex &proxyIndex) const;

    /** Makes a copy of account current (owned by the model). */
    void makeCurrent(const KXUser &account);

signals:
    void dataChangeToheader(Qt::CheckState state);
    /** Another account took over the running client. */
    void curUserChangeSingal();

private:
    KXUser *keep(KXUser *user);
    void fillAll();
    void analyseDataChange();

    TableViewSortProxy *m_proxy = nullptr;
    QList<KXUser *> m_checked;
    QStringList m_headers;
    QList<KXUser *> m_users;
    std::vector<std::unique_ptr<KXUser>> m_made;
};
