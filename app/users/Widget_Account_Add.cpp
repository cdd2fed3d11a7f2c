/*
 * A dialog for creating an account or editing one, with its name, password, general rights and
 * rights per channel. The channel tree shows one kind of right at a time, as check marks in the
 * shared group model, while m_rights holds the records with all kinds. Changing the selected kind
 * therefore copies the marks into the records first and then loads the marks of the new kind. OK
 * checks the input, writes it into the account, stores the account through the account model, and
 * only then stores the channel rights.
 */
#include "Widget_Account_Add.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include "widgets/CXmlLanguage.h"
#include "devices/KXChannelRight.h"
#include "KXChannelRightDelega.h"
#include "logs/KXLog.h"
#include "settings/KXPasswordHash.h"
#include "settings/KXUser.h"
#include "KXUsersRegistration.h"
#include "widgets/KXXPComboBox.h"
#include "devices/KxTreeView.h"
#include "shell/Model_ServiceLocator.h"
#include "Widget_CipherStrength.h"
#include "kxAccountTableModel.h"
#include "devices/kxChannelData.h"
#include "devices/kxTreeModel.h"
#include "devices/kxTreeModelProxy.h"

using kxusers::KXChannelRight;

namespace {

// Applies to the name field and to all three password fields, and is counted in characters.
constexpr int kFieldMaxLength = 32;
// Number of boxes that count towards the "all" box. It has to match the list of visible boxes in
// Init; the hidden local-record box is left out.
constexpr int kVisibleBaseRights = 4;
// Text shown when the password cannot be hashed or the account model does not store the account.
constexpr int kSaveFailedText = 17;

// The right kinds of the channel-rights list, in list order, with their texts.
struct RightKind
{
    // Points to the member of KXChannelRight that holds this kind, so the same code can read and
    // write any of them.
    bool KXChannelRight::*flag;
    int textId;
};
// The position in this table is also the row in the list and the value of m_rightKind. Row 4, for
// example, is Playback with text 927. Entries can be reordered only together, since the list is
// filled from this table.
const RightKind kRightKinds[] = {
    {&KXChannelRight::LiveView, 925},      {&KXChannelRight::PTZControl, 926},
    {&KXChannelRight::Capture, 30},        {&KXChannelRight::Record, 207},
    {&KXChannelRight::Playback, 927},      {&KXChannelRight::DownloadRecord, 928},
    {&KXChannelRight::RemoteRecord, 1126}, {&KXChannelRight::LocalPlayBack, 930},
};
constexpr int kRightKindCount = int(sizeof(kRightKinds) / sizeof(kRightKinds[0]));

QLabel *label(QWidget *parent, const char *name, int textId)
{
    auto *made = new QLabel(LoadStringFromID(textId), parent);
    made->setObjectName(QString::fromLatin1(name));
    return made;
}

QLineEdit *field(QWidget *parent, const char *name, bool masked)
{
    auto *edit = new QLineEdit(parent);
    edit->setObjectName(QString::fromLatin1(name));
    edit->setMinimumSize(180, 30);
    edit->setMaxLength(kFieldMaxLength);
    if (masked)
        edit->setEchoMode(QLineEdit::Password);
    return edit;
}

QCheckBox *box(QWidget *parent, const char *name, int textId)
{
    auto *made = new QCheckBox(LoadStringFromID(textId), parent);
    made->setObjectName(QString::fromLatin1(name));
    return made;
}

QPushButton *button(QWidget *parent, const char *name, int textId)
{
    auto *made = new QPushButton(LoadStringFromID(textId), parent);
    made->setObjectName(QString::fromLatin1(name));
    made->setMinimumWidth(100);
    return made;
}

} // namespace

Widget_Account_Add::Widget_Account_Add(bool add, KXUser *user, int row, QWidget *parent)
    : Widget_DialogBase(parent), m_add(add), m_row(row), m_user(user)
{
    // Without an account to edit, the form works on a blank one of its own, which m_newUser owns
    // until the model takes it over.
    if (!m_user) {
        m_newUser = std::make_unique<KXUser>();
        m_user = m_newUser.get();
    }
    setObjectName(QStringLiteral("Widget_Account_Add"));
    resize(560, 600);
    setMinimumWidth(560);

    auto *outer = new QVBoxLayout(this);
    auto *grid = new QGridLayout;
    m_pComRole = new KXXPComboBox(this);
    m_pComRole->setObjectName(QStringLiteral("m_pComRole"));
    m_pComRole->setFrame(false);
    m_pComRole->setMinimumSize(180, 30);
    m_pEdtUserName = field(this, "m_pEdtUserName", false);
    m_pLabCurPwd = label(this, "m_pLabCurPwd", 910);
    m_pEdtCurPwd = field(this, "m_pEdtCurPwd", true);
    m_pLabNewPwd = label(this, "m_pLabNewPwd", 911);
    m_pEdtNewPwd = field(this, "m_pEdtNewPwd", true);
    m_pWidgetCipherStrength = new Widget_CipherStrength(this);
    m_pWidgetCipherStrength->setObjectName(QStringLiteral("m_pWidgetCipherStrength"));
    m_pEdtConfirm = field(this, "m_pEdtConfirm", true);
    m_pLabTips = new QLabel(this);
    m_pLabTips->setObjectName(QStringLiteral("m_pLabTips"));
    grid->addWidget(label(this, "m_pLabRole", 908), 0, 0);
    grid->addWidget(m_pComRole, 0, 1);
    grid->addWidget(label(this, "m_pLabUsername", 909), 1, 0);
    grid->addWidget(m_pEdtUserName, 1, 1);
    grid->addWidget(m_pLabCurPwd, 2, 0);
    grid->addWidget(m_pEdtCurPwd, 2, 1);
    grid->addWidget(m_pLabNewPwd, 3, 0);
    grid->addWidget(m_pEdtNewPwd, 3, 1);
    grid->addWidget(m_pWidgetCipherStrength, 4, 1);
    grid->addWidget(label(this, "m_pLabConfirm", 912), 5, 0);
    grid->addWidget(m_pEdtConfirm, 5, 1);
    grid->addWidget(m_pLabTips, 6, 0, 1, 2);
    auto *centred = new QHBoxLayout;
    centred->addStretch();
    centred->addLayout(grid);
    centred->addStretch();
    outer->addLayout(centred);

    outer->addWidget(label(this, "m_pLabBaseRights", 913));
    m_pChkAll = box(this, "m_pChkAll", 795);
    // Three states are needed to show that only some of the rights are ticked.
    m_pChkAll->setTristate(true);
    outer->addWidget(m_pChkAll);
    auto *rights = new QGridLayout;
    m_pChkLogOP = box(this, "m_pChkLogOP", 915);
    m_pChkFaceOP = box(this, "m_pChkFaceOP", 1228);
    m_pChkAlarmConfig = box(this, "m_pChkAlarmConfig", 917);
    m_pChkEmapOP = box(this, "m_pChkEmapOP", 918);
    m_pChkRecordOP = box(this, "m_pChkRecordOP", 916);
    rights->addWidget(m_pChkLogOP, 0, 0);
    rights->addWidget(m_pChkFaceOP, 0, 2);
    rights->addWidget(m_pChkAlarmConfig, 0, 4);
    rights->addWidget(m_pChkEmapOP, 1, 0);
    rights->addWidget(m_pChkRecordOP, 1, 2);
    outer->addLayout(rights);

    auto *bottom = new QHBoxLayout;
    auto *left = new QVBoxLayout;
    left->addWidget(label(this, "m_pLabChannelRights", 920));
    m_pListRights = new QListWidget(this);
    m_pListRights->setObjectName(QStringLiteral("m_pListRights"));
    left->addWidget(m_pListRights);
    auto *right = new QVBoxLayout;
    right->addWidget(label(this, "m_pLabChannel", 921));
    m_pTreeGroup = new KxTreeView(this);
    m_pTreeGroup->setObjectName(QStringLiteral("m_pTreeGroup"));
    m_pTreeGroup->header()->setDefaultSectionSize(20);
    m_pTreeGroup->header()->hide();
    m_pTreeGroup->setIconSize(QSize(16, 16));
    m_pTreeGroup->setFocusPolicy(Qt::NoFocus);
    m_pTreeGroup->setChannelDragEnabled(false);
    right->addWidget(m_pTreeGroup);
    bottom->addLayout(left);
    bottom->addLayout(right);
    outer->addLayout(bottom, 1);

    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(9);
    buttons->addStretch();
    m_pBtnDefault = button(this, "m_pBtnDefault", 922);
    m_pBtnOk = button(this, "m_pBtnOk", 754);
    buttons->addWidget(m_pBtnDefault);
    buttons->addWidget(m_pBtnOk);
    outer->addLayout(buttons);

    // Init runs before the signals are connected, so filling the role box and the list there does
    // not trigger the handlers.
    Init();
    CreatConnection();
}

Widget_Account_Add::~Widget_Account_Add()
{
    // The records in the map belong to this form, whether they were read from the table or made
    // here. Storing them does not hand them over.
    qDeleteAll(m_rights);
}

bool Widget_Account_Add::isSelfEdit() const
{
    const KXUser *current = Model_ServiceLocator::getCurUser();
    // Accounts are compared by id, so the answer stays the same after the name has been edited. A
    // new account is never the current one.
    return !m_add && current && current->m_nID == m_user->m_nID;
}

void Widget_Account_Add::Init()
{
    setWindowTitle(LoadStringFromID(942));
    m_pLabTips->setObjectName(QStringLiteral("LabelRedTip"));
    m_pBtnDefault->setObjectName(QStringLiteral("tablebtn"));
    m_pBtnOk->setObjectName(QStringLiteral("tablebtn"));
    m_pComRole->clear();
    m_pComRole->setEnabled(false);
    // This model is shared with the rest of the program. The check marks and the disabled state
    // set through this form are kept there, not in the form.
    kxTreeModel *groups = Model_ServiceLocator::getGroupModel();

    const QList<QCheckBox *> visible = {m_pChkLogOP, m_pChkFaceOP, m_pChkAlarmConfig, m_pChkEmapOP};
    if (m_add) {
        m_pComRole->addItem(LoadStringFromID(923));
        m_pLabCurPwd->hide();
        m_pEdtCurPwd->hide();
        m_pLabNewPwd->setText(LoadStringFromID(177));
        if (groups)
            groups->SetItemDisable(false);
        m_pChkAll->setCheckState(Qt::Checked);
        for (QCheckBox *check : visible)
            check->setChecked(true);
        m_pChkRecordOP->setChecked(true);
        // Set by hand, because setChecked does not emit clicked and so OnChkRight does not count
        // these changes.
        m_checkedBaseRights = kVisibleBaseRights;
    } else {
        m_pChkLogOP->setChecked(m_user->m_bLogOP);
        m_pChkFaceOP->setChecked(m_user->m_bDeviceOP);
        m_pChkAlarmConfig->setChecked(m_user->m_bAlarmConfig);
        m_pChkEmapOP->setChecked(m_user->m_bEmapOP);
        m_pChkRecordOP->setChecked(m_user->m_bLocalRecScheOP);
        m_checkedBaseRights = 0;
        // With the log and e-map rights set and the other two not, the count is 2 and the "all"
        // box shows its partial state.
        for (QCheckBox *check : visible)
            m_checkedBaseRights += check->isChecked() ? 1 : 0;
        showAllState();
        m_pEdtUserName->setText(m_user->m_strName);
        // The stored password is a hash and is never shown: the fields stay empty and keep it.
        const bool self = isSelfEdit();
        // An ordinary account shows the current-password field only when its owner edits it, so
        // another account can set a new password without the old one. For the super user the field
        // is not hidden here, so checkInput asks for the current password.
        if (m_user->m_nType != 0) {
            m_pComRole->addItem(LoadStringFromID(923));
            m_pLabCurPwd->setVisible(self);
            m_pEdtCurPwd->setVisible(self);
        } else {
            m_pComRole->addItem(LoadStringFromID(924));
            m_pEdtUserName->setEnabled(false);
        }
        // Users cannot change their own rights: the boxes, the tree and the default button are all
        // switched off. Name and password stay editable, except that the super user's name is
        // fixed.
        if (self) {
            if (groups)
                groups->SetItemDisable(true);
            SetAllChkEnabled(false);
            m_pBtnDefault->setEnabled(false);
        } else if (groups) {
            groups->SetItemDisable(false);
        }
    }

    for (const RightKind &kind : kRightKinds)
        m_pListRights->addItem(LoadStringFromID(kind.textId));
    m_pListRights->setCurrentRow(m_rightKind);

    m_proxy = new kxTreeModelProxy(true, this);
    m_proxy->setRexType(kxTreeModelProxy::RexChannelsByName);
    m_proxy->setSourceModel(groups);
    m_proxy->setDynamicSortFilter(true);
    if (groups)
        m_proxy->update();
    m_pTreeGroup->setModel(m_proxy);
    m_pTreeGroup->setProxyModel(m_proxy);
    m_pTreeGroup->expandAll();
    m_delegate = new KXChannelRightDelega(this);
    m_pTreeGroup->setItemDelegate(m_delegate);
    // The viewport is the context object, so the connection ends with it and the lambda cannot run
    // on a deleted view.
    connect(m_delegate, &KXChannelRightDelega::UpdataRightTree, m_pTreeGroup->viewport(),
            [this] { m_pTreeGroup->viewport()->update(); });

    // Has to come before SetChannelRights, which takes an empty map to mean that the account has
    // no records and fills in defaults.
    m_rights = GetRightsFromSql();
    SetChannelRights();
    // The box is hidden but keeps its value, which checkInput still writes to the account. An edit
    // therefore preserves the stored flag.
    m_pChkRecordOP->hide();
}

void Widget_Account_Add::CreatConnection()
{
    for (QCheckBox *check : {m_pChkLogOP, m_pChkFaceOP, m_pChkAlarmConfig, m_pChkEmapOP, m_pChkRecordOP})
        connect(check, &QCheckBox::clicked, this, &Widget_Account_Add::OnChkRight);
    // The boxes are connected through clicked, which only the user triggers. Handlers can
    // therefore call setChecked on other boxes without setting each other off.
    connect(m_pChkAll, &QCheckBox::clicked, this, &Widget_Account_Add::OnChkAllClicked);
    connect(m_pBtnOk, &QPushButton::clicked, this, &Widget_Account_Add::OnBtnOk);
    connect(m_pBtnDefault, &QPushButton::clicked, this, &Widget_Account_Add::OnBtnDefault);
    connect(m_pEdtNewPwd, &QLineEdit::textChanged, m_pWidgetCipherStrength,
            &Widget_CipherStrength::onPasswordEditTextChange);
    connect(m_pComRole, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &Widget_Account_Add::OnRoleComChanged);
    connect(m_pListRights, &QListWidget::currentItemChanged, this, &Widget_Account_Add::OnListItemChanged);
}

KXChannelRightMap Widget_Account_Add::GetRightsFromSql()
{
    // A new account has no rows yet (and no id to read them by).
    if (m_add)
        return {};
    // The caller takes over the records and has to delete them.
    return KXChannelRightTable().getChannelRights(m_user);
}

void Widget_Account_Add::SetChannelRights()
{
    kxTreeModel *groups = Model_ServiceLocator::getGroupModel();
    if (!groups)
        return;
    const RightKind &kind = kRightKinds[m_rightKind];
    if (!m_rights.isEmpty()) {
        // Puts the selected kind of each record into the tree. A record whose channel is not in
        // the tree is skipped here but stays in the map, and so is still passed on when saving.
        for (auto it = m_rights.cbegin(); it != m_rights.cend(); ++it) {
            kxChannelData *channel = groups->getChForID(it.key());
            if (!channel)
                continue;
            groups->setData(groups->getModelIndex(channel),
                            it.value()->*kind.flag ? Qt::Checked : Qt::Unchecked,
                            kxTreeModel::RightsCheckRole);
        }
        m_pTreeGroup->viewport()->update();
        return;
    }
    // No records at all, as with a new account: the channels are marked in the tree and each gets
    // a record with default rights. For a new account the user id in them is provisional, and
    // OnBtnOk replaces it after storing.
    groups->AllChannelCheck();
    m_pTreeGroup->viewport()->update();
    const QMap<quint64, kxChannelData *> channels = groups->getmChannel();
    for (auto it = channels.cbegin(); it != channels.cend(); ++it) {
        if (m_rights.contains(it.key()))
            continue;
        auto *right = new KXChannelRight;
        right->initDefaultRight(m_user->m_nID, qint64(it.key()));
        m_rights.insert(it.key(), right);
    }
}

// Copies the check marks from the tree into the records, for the selected kind only. It must run
// before m_rightKind changes and before saving, or the latest marks are lost.
void Widget_Account_Add::CheckChannelRights()
{
    kxTreeModel *groups = Model_ServiceLocator::getGroupModel();
    if (!groups)
        return;
    const RightKind &kind = kRightKinds[m_rightKind];
    const QMap<quint64, kxChannelData *> channels = groups->getmChannel();
    for (auto it = channels.cbegin(); it != channels.cend(); ++it) {
        KXChannelRight *right = m_rights.value(it.key(), nullptr);
        // A missing record, or one of another user, is replaced by a fresh one. The old one is
        // deleted first because insert only overwrites the pointer in the map.
        if (!right || right->UserID != m_user->m_nID) {
            delete right;
            right = new KXChannelRight;
            right->UserID = m_user->m_nID;
            right->GroupChannelID = qint64(it.key());
            m_rights.insert(it.key(), right);
        }
        right->*kind.flag = it.value()->getRightsCheck() == Qt::Checked;
    }
}

void Widget_Account_Add::SaveChannelRights()
{
    KXChannelRightTable().setChannelRights(m_rights);
}

void Widget_Account_Add::SetAllChkEnabled(bool enabled)
{
    for (QCheckBox *check :
         {m_pChkAll, m_pChkLogOP, m_pChkFaceOP, m_pChkAlarmConfig, m_pChkEmapOP, m_pChkRecordOP})
        check->setEnabled(enabled);
}

void Widget_Account_Add::showAllState()
{
    // With four counted boxes, 0 gives unchecked, 1 to 3 give partial, and 4 gives checked.
    m_pChkAll->setCheckState(m_checkedBaseRights <= 0                    ? Qt::Unchecked
                             : m_checkedBaseRights >= kVisibleBaseRights ? Qt::Checked
                                                                         : Qt::PartiallyChecked);
}

void Widget_Account_Add::OnRoleComChanged() {}

void Widget_Account_Add::OnListItemChanged(QListWidgetItem *current, QListWidgetItem *)
{
    const int row = current ? m_pListRights->row(current) : -1;
    // Ignores a cleared selection and a repeat of the current kind, for which there is nothing to
    // swap.
    if (row < 0 || row >= kRightKindCount || row == m_rightKind)
        return;
    // The order matters: the marks are saved under the old kind, then the kind changes, then the
    // marks of the new kind are loaded. Changing m_rightKind first would write the old marks into
    // the new kind.
    CheckChannelRights();
    m_rightKind = row;
    SetChannelRights();
}

void Widget_Account_Add::OnChkAllClicked(bool checked)
{
    // A click on an empty three-state box moves it to partial, which Qt also reports as checked.
    // Setting the state here turns that into a full tick, so the user switches only between all
    // and none.
    m_pChkAll->setCheckState(checked ? Qt::Checked : Qt::Unchecked);
    for (QCheckBox *check : {m_pChkLogOP, m_pChkFaceOP, m_pChkAlarmConfig, m_pChkEmapOP, m_pChkRecordOP})
        check->setChecked(checked);
    m_checkedBaseRights = checked ? kVisibleBaseRights : 0;
}

void Widget_Account_Add::OnChkRight(bool checked)
{
    // The hidden local-record box is not counted.
    if (sender() == m_pChkRecordOP)
        return;
    // A click changes one box, so the count moves by one: unticking a box when all 4 are set gives
    // 3 and the partial state.
    m_checkedBaseRights += checked ? 1 : -1;
    showAllState();
}

void Widget_Account_Add::OnBtnDefault()
{
    m_pChkAll->setCheckState(Qt::Checked);
    for (QCheckBox *check : {m_pChkLogOP, m_pChkFaceOP, m_pChkAlarmConfig, m_pChkEmapOP, m_pChkRecordOP})
        check->setChecked(true);
    m_checkedBaseRights = kVisibleBaseRights;
    // Resets all kinds of right in each record, not just the one on show, while its user and
    // channel ids are kept. Nothing reaches the database until OK is pressed.
    for (KXChannelRight *right : qAsConst(m_rights))
        right->initDefaultRight(right->UserID, right->GroupChannelID);
    if (kxTreeModel *groups = Model_ServiceLocator::getGroupModel())
        groups->AllChannelCheck();
    m_pTreeGroup->viewport()->update();
}

// Checks the fields one after another and shows a text for the first problem. The account is
// changed only after the last check has passed, so a rejected input leaves it as it was.
bool Widget_Account_Add::checkInput()
{
    const QString confirm = m_pEdtConfirm->text();
    const QString name = m_pEdtUserName->text();
    const QString password = m_pEdtNewPwd->text();
    const QString current = m_pEdtCurPwd->text();
    // Without the account service the name cannot be compared here; OnBtnOk then refuses to store
    // the account.
    kxAccountTableModel *accounts = kxAccounts();
    // A rename onto another account's name would make logins by name ambiguous.
    const bool nameTaken = (m_add || name != m_user->m_strName) && accounts && accounts->checkuser(name);
    if (nameTaken) {
        m_pLabTips->setText(LoadStringFromID(931));
        return false;
    }
    if (name.isEmpty()) {
        m_pLabTips->setText(LoadStringFromID(932));
        return false;
    }
    // Uses isHidden because it tells whether the field itself was hidden, regardless of whether
    // the window is visible at the moment.
    if (!m_pEdtCurPwd->isHidden() && !KXPasswordHash::verify(current, m_user->m_strPassword)) {
        m_pLabTips->setText(LoadStringFromID(933));
        return false;
    }
    // When editing, leaving both fields empty keeps the old password. Filling in only one of them
    // is an error, and a new account always needs both.
    const bool keepPassword = !m_add && password.isEmpty() && confirm.isEmpty();
    if (!keepPassword && (password.isEmpty() || confirm.isEmpty() || password != confirm)) {
        m_pLabTips->setText(LoadStringFromID(934));
        return false;
    }
    // The new hash goes into a local first, so a failed hash returns before the account has been
    // touched.
    QString stored = m_user->m_strPassword;
    if (!keepPassword) {
        stored = KXPasswordHash::make(password);
        if (stored.isEmpty()) {
            m_pLabTips->setText(LoadStringFromID(kSaveFailedText));
            return false;
        }
    }
    m_user->m_strName = name;
    if (!keepPassword) {
        m_user->m_strPassword = stored;
        // The length is kept separately because it cannot be recovered from the hash.
        m_user->m_nPwdLength = password.size();
        // A password remembered for the login dialog was the old one.
        m_user->m_strRememberedPwd.clear();
        m_user->m_bRememberPwd = false;
    }
    m_user->m_bDeviceOP = m_pChkFaceOP->isChecked();
    m_user->m_bLogOP = m_pChkLogOP->isChecked();
    m_user->m_bEmapOP = m_pChkEmapOP->isChecked();
    m_user->m_bLocalRecScheOP = m_pChkRecordOP->isChecked();
    m_user->m_bAlarmConfig = m_pChkAlarmConfig->isChecked();
    return true;
}

void Widget_Account_Add::OnBtnOk()
{
    if (!checkInput())
        return;
    kxAccountTableModel *accounts = kxAccounts();
    KXLog *log = KXLog::instance();
    if (m_add) {
        if (!accounts || !accounts->addUser(m_user) || m_user->m_nID <= 0) {
            m_pLabTips->setText(LoadStringFromID(kSaveFailedText));
            return;
        }
        m_newUser.release(); // the model owns it now
        // The records still carry the user id from before the account was stored.
        // CheckChannelRights would take them for another user's and replace them with blank ones,
        // losing every kind of right except the selected one, so the new id is set first.
        for (KXChannelRight *right : qAsConst(m_rights))
            right->UserID = m_user->m_nID;
        CheckChannelRights();
        // The rights can be inserted only now, because they refer to the id that the account
        // received when it was stored.
        KXChannelRightTable().InsertChannelRights(m_rights);
        if (log)
            log->AddUserAccountOperation();
    } else {
        if (!accounts || !accounts->ModifyUserInfo(m_row, *m_user)) {
            m_pLabTips->setText(LoadStringFromID(kSaveFailedText));
            return;
        }
        if (isSelfEdit()) {
            // The current account is the model's copy: later checks (lock, switch) read it.
            KXUser *current = Model_ServiceLocator::getCurUser();
            // The pointer is not null here, since isSelfEdit has just found a current account. The
            // rights flags are not copied because their boxes are disabled during a self edit and
            // cannot have changed.
            current->m_strName = m_user->m_strName;
            current->m_strPassword = m_user->m_strPassword;
            current->m_nPwdLength = m_user->m_nPwdLength;
            current->m_strRememberedPwd = m_user->m_strRememberedPwd;
            current->m_bRememberPwd = m_user->m_bRememberPwd;
        }
        // Brings in the marks of the kind on show; the other kinds were copied whenever the list
        // selection changed.
        CheckChannelRights();
        SaveChannelRights();
        if (log)
            log->ModifyUserAccountOperation();
    }
    // Sent only after the account and its rights have been handed over for storing. The failure
    // paths above return earlier, so the dialog stays open with its message.
    emit doneRequest(ResultConfirmed, nullptr);
}
