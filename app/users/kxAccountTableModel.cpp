/*
 * Turns account rows read through KXUserTable into table cells and carries a login from the
 * password check to the new current account. Listed accounts, checked accounts and the current
 * account are plain pointers; the objects behind them belong to m_made, so dropping a row never
 * frees one. A login runs through userlogin, makeCurrent and Init in that order, because Init
 * chooses the rows by the type of the account that is current by then. Check marks live in the
 * account objects, with m_checked as a parallel list, and analyseDataChange condenses them into
 * one state for the header.
 */
#include "kxAccountTableModel.h"

#include <QCoreApplication>

#include "widgets/CXmlLanguage.h"
#include "widgets/Dialog_Base.h"
#include "devices/KXChannelRightTable.h"
#include "settings/KXDebugLine.h"
#include "devices/KXLiveCell.h"
#include "logs/KXLog.h"
#include "settings/KXUser.h"
#include "settings/KXUserTable.h"
#include "shell/Model_ServiceLocator.h"
#include "widgets/TableViewSortProxy.h"
#include "widgets/Widget_ConfirmBox.h"
#include "devices/kxChannelData.h"
#include "devices/kxItemData.h"
#include "devices/kxTreeModel.h"

namespace {

// data() answers this role with true for a row that may be deleted: neither type 0 nor the account
// that is current.
constexpr int kDeleteMarkerRole = Qt::UserRole + 1;

// Live previews of the group tree: status 2, 3 and 5 are an open or opening preview.
QList<kxChannelData *> previewingChannels()
{
    // Without a groupModel function, or when it returns null, the list stays empty and userlogin
    // switches without asking. A null channel counts as status 0 and is passed over.
    QList<kxChannelData *> channels;
    const KXItemSources &sources = KXItemSources::get();
    if (kxTreeModel *groups = sources.groupModel ? sources.groupModel() : nullptr) {
        for (kxChannelData *channel : groups->getmChannel()) {
            const int status = channel ? channel->getPreviewStatus() : 0;
            if (status == 2 || status == 3 || status == 5)
                channels << channel;
        }
    }
    return channels;
}

bool switchConfirmed()
{
    Dialog_Base dialog(new Widget_ConfirmBox(LoadStringFromID(1133)), LoadStringFromID(277), nullptr, true,
                       0);
    dialog.activateWindow();
    return dialog.exec() == ResultConfirmed;
}

} // namespace

kxAccountTableModel::kxAccountTableModel(QObject *parent) : QAbstractTableModel(parent)
{
    // The number of headers is also the column count, so these five entries give columns 0 to 4.
    // Adding one here adds a column that data() and flags() must know about.
    m_headers << LoadStringFromID(157) << LoadStringFromID(303) << LoadStringFromID(908)
              << LoadStringFromID(817) << tr(" ");
}

kxAccountTableModel::~kxAccountTableModel()
{
    // m_made frees its accounts after this body has run, so a current account that belongs to it
    // is withdrawn first; otherwise the locator would keep a dangling pointer.
    if (Model_ServiceLocator::getCurUser()) {
        for (const std::unique_ptr<KXUser> &made : m_made) {
            if (made.get() == Model_ServiceLocator::getCurUser())
                Model_ServiceLocator::setCurUser(nullptr);
        }
    }
}

KXUser *kxAccountTableModel::keep(KXUser *user)
{
    // Ownership passes to m_made here, and the object lives until the model is destroyed, even
    // once its row is gone. Null passes through unstored, so a failed lookup can be handed in
    // directly.
    if (user)
        m_made.emplace_back(user);
    return user;
}

QModelIndex kxAccountTableModel::index(int row, int column, const QModelIndex &parent) const
{
    if (parent.isValid() || row < 0 || column < 0 || row >= rowCount() || column >= columnCount())
        return QModelIndex();
    return createIndex(row, column, m_users.value(row, nullptr));
}

int kxAccountTableModel::rowCount(const QModelIndex &) const
{
    return m_users.size();
}

int kxAccountTableModel::columnCount(const QModelIndex &) const
{
    return m_headers.size();
}

QVariant kxAccountTableModel::data(const QModelIndex &index, int role) const
{
    const KXUser *user = index.isValid() ? m_users.value(index.row(), nullptr) : nullptr;
    if (!user)
        return QVariant();
    if (role == Qt::TextAlignmentRole)
        return int(Qt::AlignCenter);
    if (role == kDeleteMarkerRole) {
        // Ids are compared, not pointers, because makeCurrent installs a copy: the listed object
        // and the current one can be different objects for the same account.
        const KXUser *current = Model_ServiceLocator::getCurUser();
        return user->m_nType != 0 && (!current || current->m_nID != user->m_nID);
    }
    if (role != Qt::DisplayRole)
        return QVariant();
    // Column 0 counts from 1, so row 0 shows 1. Columns 3 and 4 have headers but no text of their
    // own.
    switch (index.column()) {
    case 0:
        return index.row() + 1;
    case 1:
        return user->m_strName;
    case 2:
        if (user->m_nType == 0)
            return LoadStringFromID(924);
        if (user->m_nType == 1)
            return LoadStringFromID(923);
        return QVariant();
    default:
        return QVariant();
    }
}

bool kxAccountTableModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    // Only the check role is writable. The account's own mark and m_checked change together, since
    // deleteUsersInfo reads the mark while getCheckedItems returns the list.
    if (role != Qt::CheckStateRole || !value.isValid() || !index.isValid())
        return false;
    KXUser *user = objectPointFromIndex(index);
    if (!user)
        return false;
    const int state = value.toInt();
    if (state == Qt::Unchecked) {
        user->m_nCheckState = Qt::Unchecked;
        m_checked.removeAll(user);
    } else if (state == Qt::Checked) {
        user->m_nCheckState = Qt::Checked;
        m_checked.append(user);
    }
    analyseDataChange();
    return true;
}

QVariant kxAccountTableModel::headerData(int section, Qt::Orientation, int role) const
{
    if (role != Qt::DisplayRole || section >= m_headers.size())
        return QVariant();
    return section < 0 ? QString() : m_headers.at(section);
}

Qt::ItemFlags kxAccountTableModel::flags(const QModelIndex &index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    // Column 4 alone is editable, which lets a view open a delegate's editor there.
    if (index.column() == 4)
        return Qt::ItemIsSelectable | Qt::ItemIsEditable | Qt::ItemIsEnabled;
    return Qt::ItemIsSelectable | Qt::ItemIsEnabled;
}

void kxAccountTableModel::fillAll()
{
    // Callers wrap this in a model reset, as the rows are replaced without any signal. The listed
    // objects are read anew, so pointers from an earlier fill stay valid but no longer match a
    // row.
    m_users.clear();
    KXUserTable table;
    if (KXUser *super = keep(table.getSuperUser()))
        m_users << super;
    for (KXUser *user : table.getSubUsers())
        m_users << keep(user);
}

void kxAccountTableModel::makeCurrent(const KXUser &account)
{
    // The copy makes the current account independent of the caller's object, which both callers
    // free soon afterwards. The previous current account remains in m_made, so pointers to it
    // survive the switch.
    KXUser *current = keep(new KXUser(account));
    KXChannelRightTable::setCurrentAccountId(current->m_nID);
    Model_ServiceLocator::setCurUser(current);
}

void kxAccountTableModel::InitData()
{
    beginResetModel();
    fillAll();
    endResetModel();
    KXUserTable table;
    const QStringList recent = table.getRecentUserNames();
    if (recent.isEmpty())
        return;
    // The first recent name may no longer have a row; the lookup then gives null and no account
    // becomes current.
    std::unique_ptr<KXUser> latest(table.getUser(recent.first()));
    if (latest)
        makeCurrent(*latest);
}

void kxAccountTableModel::Init()
{
    KXUser *current = Model_ServiceLocator::getCurUser();
    if (!current)
        return;
    beginResetModel();
    // The marks point at objects of the old list, which fillAll replaces with new ones.
    m_checked.clear();
    // An ordinary account is listed through the current object itself, without a database read, so
    // a name change made to that row also shows in the current account.
    if (current->m_nType == 1)
        m_users = {current};
    else
        fillAll();
    endResetModel();
}

bool kxAccountTableModel::addUser(KXUser *user)
{
    // The row is stored before anything is listed. On failure keep() is not reached, so the caller
    // still has to free the account.
    if (!user || !KXUserTable().addUser(user))
        return false;
    // The new row goes to the end: with three accounts listed, first and last are both 3.
    beginInsertRows(QModelIndex(), m_users.size(), m_users.size());
    m_users << keep(user);
    endInsertRows();
    return true;
}

bool kxAccountTableModel::ModifyUserInfo(int row, const KXUser &user)
{
    const bool stored = KXUserTable().modifyUser(user);
    beginResetModel();
    if (KXUser *listed = m_users.value(row, nullptr))
        listed->m_strName = user.m_strName;
    endResetModel();
    analyseDataChange();
    return stored;
}

void kxAccountTableModel::updataUserInfo()
{
    // The empty reset makes attached views read all cells again, for changes made directly in the
    // account objects.
    beginResetModel();
    endResetModel();
    analyseDataChange();
}

void kxAccountTableModel::deleteUserInfo(int row)
{
    // The row counts in this model, not in the sort proxy. The account object outlives its row, so
    // its pointer can still be used after removeAt.
    KXUser *user = m_users.value(row, nullptr);
    if (!user)
        return;
    beginResetModel();
    KXUserTable().deleteUser(user->m_nID);
    KXChannelRightTable().deleteUserRights(user->m_nID);
    m_users.removeAt(row);
    m_checked.removeAll(user);
    endResetModel();
}

bool kxAccountTableModel::deleteUsersInfo()
{
    // Collecting first means a checked super user ends the call before any row is touched, even if
    // ordinary accounts were checked too. It also keeps m_users from changing while it is being
    // walked.
    QList<KXUser *> doomed;
    for (KXUser *user : m_users) {
        if (user->m_nCheckState != Qt::Checked)
            continue;
        if (user->m_nType == 0)
            return false;
        doomed << user;
    }
    if (doomed.isEmpty())
        return true;
    beginResetModel();
    for (KXUser *user : doomed) {
        // By id, not by name: the listed id is the row this account was read from.
        KXChannelRightTable().deleteUserRights(user->m_nID);
        KXUserTable().deleteUser(user->m_nID);
        if (KXLog *log = KXLog::instance())
            log->DelUserAccountOperation();
        m_users.removeAll(user);
        m_checked.removeAll(user);
    }
    endResetModel();
    analyseDataChange();
    return true;
}

KXUser *kxAccountTableModel::GetUserByRow(int row) const
{
    return m_users.value(row, nullptr);
}

bool kxAccountTableModel::checkuser(const QString &name) const
{
    // The comparison is case-sensitive, so "Anna" and "anna" count as different names, and it
    // covers just the accounts listed at the moment.
    for (const KXUser *user : m_users)
        if (user->m_strName == name)
            return true;
    return false;
}

KXUser *kxAccountTableModel::getSuperUser()
{
    return KXUserTable().getSuperUser();
}

bool kxAccountTableModel::checkPwd(const KXUser *user)
{
    return KXUserTable::checkPwd(user);
}

bool kxAccountTableModel::userlogin(const QString &name, const QString &password, bool autoLogin,
                                    bool rememberPassword, bool confirmSwitch)
{
    // The credentials are checked first and the switch confirmed before the login is recorded, so a refused
    // or cancelled switch leaves TUser as it was.
    if (!std::unique_ptr<KXUser>(KXUserTable().getUser(name, password)))
        return false;
    const KXUser *current = Model_ServiceLocator::getCurUser();
    // With "anna" current, a login as "ben" is a switch, while "anna" logging in again is not and
    // therefore gets no question, log-off entry or signal.
    const bool switching =
        confirmSwitch && current && !current->m_strName.isEmpty() && current->m_strName != name;
    if (switching) {
        // The operator is asked only if a preview is running. The list gathered before the
        // question is the one whose cells are stopped after it.
        const QList<kxChannelData *> previewing = previewingChannels();
        if (!previewing.isEmpty()) {
            if (!switchConfirmed())
                return false;
            for (kxChannelData *channel : previewing)
                if (KXLiveCell *cell = KXLiveCell::cellFor(channel))
                    cell->stopVideo(false);
        }
    }
    std::unique_ptr<KXUser> logged(KXUser::login(name, password, autoLogin, rememberPassword));
    if (!logged)
        return false;
    KXLog *log = KXLog::instance();
    // The log-off entry still belongs to the account that leaves.
    if (switching && log)
        log->UserLogoff();
    // Init reads the current account, so it must follow makeCurrent.
    makeCurrent(*logged);
    Init();
    if (log)
        log->UserLogin();
    KXDebugLine() << "account login";
    // Sent last, so that receivers find the new account, its rights and the new list already in
    // place.
    if (switching)
        emit curUserChangeSingal();
    return true;
}

void kxAccountTableModel::getAllUserName(QStringList &names) const
{
    for (const KXUser *user : m_users)
        names << user->m_strName;
}

void kxAccountTableModel::checkStateChange(Qt::CheckState state)
{
    beginResetModel();
    for (KXUser *user : m_users)
        user->m_nCheckState = state;
    endResetModel();
    // The list is rebuilt from scratch: Checked takes in all listed accounts, any other state
    // leaves it empty.
    m_checked.clear();
    if (state == Qt::Checked)
        m_checked = m_users;
}

QSortFilterProxyModel *kxAccountTableModel::getTableModel()
{
    // Each call replaces m_proxy, and objectPointFromIndex translates indexes of the latest proxy
    // only.
    m_proxy = new TableViewSortProxy(this);
    m_proxy->setSourceModel(this);
    m_proxy->setDynamicSortFilter(true);
    return m_proxy;
}

KXUser *kxAccountTableModel::objectPointFromIndex(const QModelIndex &proxyIndex) const
{
    if (!proxyIndex.isValid())
        return nullptr;
    // Sorting moves rows: proxy row 0 may be row 2 here, so a proxy index is mapped before its row
    // is used. An index from this model is taken as it is.
    const QModelIndex source =
        (m_proxy && proxyIndex.model() == m_proxy) ? m_proxy->mapToSource(proxyIndex) : proxyIndex;
    return source.isValid() ? m_users.value(source.row(), nullptr) : nullptr;
}

void kxAccountTableModel::analyseDataChange()
{
    int checked = 0;
    for (const KXUser *user : m_users)
        if (user->m_nCheckState == Qt::Checked)
            ++checked;
    // With three accounts, one checked gives PartiallyChecked and three give Checked. Zero is
    // tested first, so an empty list reports Unchecked although 0 also equals its size.
    const Qt::CheckState state =
        checked == 0 ? Qt::Unchecked : (checked == m_users.size() ? Qt::Checked : Qt::PartiallyChecked);
    emit dataChangeToheader(state);
}
