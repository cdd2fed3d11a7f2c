/*
 * Builds the login dialog and runs its account page, from filling in a remembered name and
 * password to the login itself. Enter and the login buttons act on whichever page of m_stack is
 * shown. Choosing or typing a name reads that account into m_pUser, and FillPassword then brings
 * the fields in line with it. m_bPwdEdited records whether the password field still holds the
 * remembered password, which decides how an edit and a login treat it. The outcome leaves through
 * doneRequest, and a drag with the left button leaves as moveMainWindowRequest.
 */
#include "Widget_UserLogin.h"

#include <QAction>
#include <QCheckBox>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

#include "widgets/CXmlLanguage.h"
#include "devices/DeviceIteminfo.h"
#include "widgets/Dialog_Base.h"
#include "settings/KXAppSettingItemBase.h"
#include "settings/KXAppSettings.h"
#include "KXComboBox.h"
#include "KXComboBoxItem.h"
#include "settings/KXDebugLine.h"
#include "settings/KXSharedSettings.h"
#include "settings/KXStoredSecret.h"
#include "settings/KXUser.h"
#include "KXUserForCMSLoginTable.h"
#include "settings/KXUserTable.h"
#include "widgets/Model_MsgHelper.h"
#include "shell/Model_ServiceLocator.h"
#include "widgets/ResFun.h"
#include "widgets/SSToolButton.h"
#include "Widget_ResetPwd.h"
#include "kxAccountTableModel.h"
#include "devices/kxDevWrap.h"
#include "widget_ChangePwd.h"

namespace {

// The account password field keeps the limit the account editor and the registration keep.
constexpr int kPasswordMaxLength = 32;

QIcon themed(const char *name)
{
    return QIcon(ResFun::GetPngResUrlByName(QString::fromLatin1(name), true));
}

// Null when the service is not registered or is of another type; AccountloginResponse treats that
// as a failed login.
kxAccountTableModel *accounts()
{
    return qobject_cast<kxAccountTableModel *>(Model_ServiceLocator::getService(QStringLiteral("kx_users")));
}

} // namespace

// The order counts: InitText and CreatConnection need the widgets from buildWidgets, and Init
// reads m_userNames and m_pUser. Init runs after CreatConnection because the name it selects
// reaches OnUserComboxIndexChange only through the connected signal. The current user taken here
// is not owned by the dialog; m_ownUser stays empty until setUser runs.
Widget_UserLogin::Widget_UserLogin(QWidget *parent, bool switchUser)
    : Widget_DialogBase(parent), m_bSwitchUser(switchUser)
{
    buildWidgets();
    setWindowFlags(windowFlags() | Qt::FramelessWindowHint);
    m_userNames = KXUserForCMSLoginTable().getUsers();
    m_pUser = Model_ServiceLocator::getCurUser();
    InitText();
    CreatConnection();
    Init();
}

Widget_UserLogin::~Widget_UserLogin()
{
    // A parameter answer still in flight must not reach a deleted dialog; asking for a worker would start
    // one.
    if (kxDevWrap::isRunning()) {
        if (kxDevWrap *worker = kxDevWrap::getDevWrap())
            worker->RemoveWebRemoteMap(this);
    }
}

void Widget_UserLogin::buildWidgets()
{
    setObjectName(QStringLiteral("Widget_UserLogin"));
    resize(720, 480);
    setMinimumSize(720, 480);
    // With 480 as both minimum and maximum the height is fixed, while the width may grow.
    setMaximumSize(16777215, 480);
    auto *grid = new QGridLayout(this);
    grid->setObjectName(QStringLiteral("gridLayout"));
    grid->setSpacing(0);
    grid->setContentsMargins(0, 0, 0, 0);

    auto *frame = new QFrame(this);
    frame->setObjectName(QStringLiteral("LoginFrame"));
    frame->setMinimumWidth(240);
    frame->setFrameShape(QFrame::StyledPanel);
    frame->setFrameShadow(QFrame::Raised);
    auto *left = new QVBoxLayout(frame);
    left->setSpacing(0);
    left->setContentsMargins(0, 0, 0, 12);
    auto *logo = new QLabel(frame);
    logo->setObjectName(QStringLiteral("m_pLabWhiteLogo"));
    logo->setMinimumSize(240, 128);
    logo->setPixmap(QPixmap(ResFun::GetPngResUrlByName(QStringLiteral("login/Logo"), true)));
    left->addStretch();
    left->addWidget(logo);
    left->addStretch();
    auto *modes = new QVBoxLayout;
    modes->setSpacing(24);
    modes->setContentsMargins(34, 0, 34, 0);
    m_LBtnAcountLogin = new QPushButton(frame);
    m_LBtnDeviceLogin = new QPushButton(frame);
    // Both buttons carry the same object name, so code has to tell them apart by pointer, as
    // OnLoginTypeChange does with sender().
    for (QPushButton *button : {m_LBtnAcountLogin, m_LBtnDeviceLogin}) {
        button->setMinimumSize(172, 40);
        button->setObjectName(QStringLiteral("LBtnLogin"));
        modes->addWidget(button);
    }
    left->addLayout(modes);
    left->addStretch();
    auto *welcome = new QLabel(frame);
    welcome->setObjectName(QStringLiteral("label"));
    welcome->setAlignment(Qt::AlignCenter);
    welcome->setStyleSheet(QStringLiteral("font:bold 12px;\ncolor:white;"));
    welcome->setText(LoadStringFromID(974));
    KXAppSettings *settings = KXAppSettings::instance();
    // Either flag alone is enough to hide the welcome line.
    welcome->setVisible(!(settings->flag(79) || settings->flag(81)));
    left->addWidget(welcome);
    grid->addWidget(frame, 0, 0);

    auto *right = new QVBoxLayout;
    right->setObjectName(QStringLiteral("verticalLayout_4"));
    right->setSpacing(0);
    auto *top = new QHBoxLayout;
    top->addStretch();
    m_pBtnClose = new SSToolButton(this);
    m_pBtnClose->setObjectName(QStringLiteral("m_pBtnClose"));
    m_pBtnClose->setMinimumSize(40, 40);
    m_pBtnClose->setIconSize(QSize(40, 40));
    m_pBtnClose->setBorderImage(ResFun::GetPngResUrlByName(QStringLiteral("login/Close"), true), 3, 40, 6, 0);
    top->addWidget(m_pBtnClose);
    right->addLayout(top);

    // Pages are addressed by index in the whole class, so the order in which they are added below
    // is fixed: 0 is the account page, 1 the device page, 2 the password change.
    m_stack = new QStackedWidget(this);
    m_stack->setObjectName(QStringLiteral("loginStackedWidget"));
    auto *page = new QWidget(m_stack);
    page->setObjectName(QStringLiteral("page_3"));
    auto *account = new QVBoxLayout(page);
    account->setSpacing(25);
    account->setContentsMargins(100, 0, 100, 45);
    auto *heading = new QLabel(page);
    heading->setObjectName(QStringLiteral("LabLogin"));
    heading->setFont(QFont(QStringLiteral("Arial"), 12, QFont::Normal));
    heading->setAlignment(Qt::AlignCenter);
    account->addWidget(heading);
    heading->setText(LoadStringFromID(969));

    m_EdtAccountName = new KXComboBox(page);
    m_EdtAccountName->setObjectName(QStringLiteral("m_EdtAccountName"));
    m_EdtAccountName->setMinimumSize(280, 46);
    m_EdtAccountName->setEditable(true);
    m_EdtAccountName->setDuplicatesEnabled(true);
    m_EdtAccountName->lineEdit()->addAction(themed("login/User"), QLineEdit::LeadingPosition);
    m_EdtAccountName->lineEdit()->setPlaceholderText(LoadStringFromID(303));
    account->addWidget(m_EdtAccountName);

    auto *pwdBlock = new QVBoxLayout;
    pwdBlock->setSpacing(4);
    m_EdtAccountPwd = new QLineEdit(page);
    m_EdtAccountPwd->setObjectName(QStringLiteral("m_EdtAccountPwd"));
    m_EdtAccountPwd->setMinimumSize(280, 46);
    m_EdtAccountPwd->setMaxLength(kPasswordMaxLength);
    m_EdtAccountPwd->addAction(themed("login/Password"), QLineEdit::LeadingPosition);
    m_pAccountPwdAction = m_EdtAccountPwd->addAction(themed("login/Invisible"), QLineEdit::TrailingPosition);
    // The reveal icon stays hidden until OnAccountPwdEdit sees typing, so a password that was
    // merely refilled has no icon to uncover it.
    m_pAccountPwdAction->setVisible(false);
    m_EdtAccountPwd->setEchoMode(QLineEdit::Password);
    m_EdtAccountPwd->setPlaceholderText(LoadStringFromID(177));
    pwdBlock->addWidget(m_EdtAccountPwd);
    m_pLabTips = new QLabel(page);
    m_pLabTips->setObjectName(QStringLiteral("LabelRedTip"));
    m_pLabTips->setWordWrap(true);
    pwdBlock->addWidget(m_pLabTips);
    account->addLayout(pwdBlock);

    auto *checks = new QHBoxLayout;
    checks->setContentsMargins(0, 0, 0, 15);
    m_pChkRememberPwd = new QCheckBox(LoadStringFromID(971), page);
    m_pChkRememberPwd->setObjectName(QStringLiteral("m_pChkRememberPwd"));
    m_pChkAutoLogin = new QCheckBox(LoadStringFromID(972), page);
    m_pChkAutoLogin->setObjectName(QStringLiteral("m_pChkAutoLogin"));
    checks->addWidget(m_pChkRememberPwd);
    checks->addWidget(m_pChkAutoLogin);
    account->addLayout(checks);

    m_pBtnAccountLogin = new QPushButton(LoadStringFromID(973), page);
    m_pBtnAccountLogin->setObjectName(QStringLiteral("LoginBtn"));
    m_pBtnAccountLogin->setMinimumSize(280, 36);
    account->addWidget(m_pBtnAccountLogin);

    m_LabForgotPwd = new QLabel(page);
    m_LabForgotPwd->setObjectName(QStringLiteral("m_LabForgotPwd"));
    m_LabForgotPwd->setAlignment(Qt::AlignCenter);
    account->addWidget(m_LabForgotPwd);
    m_stack->addWidget(page);
    // buildDevicePage also creates the two login timers, which connectDevicePage and loginResponse
    // use later.
    m_stack->addWidget(buildDevicePage());
    // Created without a parent; addWidget gives it to the stack, which then deletes it.
    m_pChangePwd = new widget_ChangePwd;
    m_stack->addWidget(m_pChangePwd);
    right->addWidget(m_stack);
    grid->addLayout(right, 0, 1);
}

void Widget_UserLogin::InitText()
{
    KXAppSettings *settings = KXAppSettings::instance();
    m_LBtnAcountLogin->setText(LoadStringFromID(969));
    m_LBtnDeviceLogin->setText(LoadStringFromID(970));
    const QString colour = settings->flag(80) ? QStringLiteral("#1b2026") : QStringLiteral("#981b2f");
    // linkActivated needs an anchor with an href, though openUrl ignores its value. The caption is
    // escaped because the label shows rich text, and both arguments go into one arg call so that a
    // percent sign followed by a digit in the caption is not taken for a placeholder.
    m_LabForgotPwd->setText(QStringLiteral("<style> a {text-decoration: } </style><a style=\"color:%1\" "
                                           "href=\"forgot-password\">%2</a>")
                                .arg(colour, LoadStringFromID(975).toHtmlEscaped()));
    // A running client switches accounts only; without the complete version only devices are logged in to.
    const bool chooseMode = !m_bSwitchUser && settings->m_bCompleteVersion;
    m_LBtnAcountLogin->setVisible(chooseMode);
    m_LBtnDeviceLogin->setVisible(chooseMode);
    // The first page depends on the complete version alone; m_bSwitchUser affects only the mode
    // buttons above.
    m_stack->setCurrentIndex(settings->m_bCompleteVersion ? 0 : 1);
}

void Widget_UserLogin::CreatConnection()
{
    connect(m_pBtnAccountLogin, &QPushButton::clicked, this, &Widget_UserLogin::loginResponse);
    connect(m_pBtnClose, &SSToolButton::clicked, this, &Widget_UserLogin::cancelResponse);
    connectDevicePage();
    connect(m_LabForgotPwd, &QLabel::linkActivated, this, &Widget_UserLogin::openUrl);
    connect(m_pAccountPwdAction, &QAction::triggered, this, &Widget_UserLogin::ShowpassWord);
    // textEdited reports typing only, so the setEditText calls in FillPassword do not come back
    // here as a new name.
    connect(m_EdtAccountName->lineEdit(), &QLineEdit::textEdited, this,
            &Widget_UserLogin::OnAccountNameChange);
    connect(m_EdtAccountName, qOverload<int>(&QComboBox::currentIndexChanged), this,
            &Widget_UserLogin::OnUserComboxIndexChange);
    connect(m_EdtAccountName, &KXComboBox::removeItemReq, this, &Widget_UserLogin::removeItemRspForUser);
    // Here too textEdited matters: the setText and clear calls in FillPassword and
    // OnAccountPwdEdit must not count as edits by the user.
    connect(m_EdtAccountPwd, &QLineEdit::textEdited, this, &Widget_UserLogin::OnAccountPwdEdit);
    // The line edit sends textEdited before cursorPositionChanged, so OnAccountPwdEdit still finds
    // the position from before the edit, which is where the typed character went in.
    connect(m_EdtAccountPwd, &QLineEdit::cursorPositionChanged, this,
            [this](int, int position) { m_nPwdCursor = position; });
}

// Fills both pages and selects the current user's name, or the first remembered name when the
// current user is not among them. Without remembered names the current user's name is only written
// into the edit field.
void Widget_UserLogin::Init()
{
    initDevicePage();
    FillPassword();
    int candidate = 0;
    // Inserting into an empty combo box can select the first item by itself; with the signals
    // blocked that does not read an account for it.
    m_EdtAccountName->blockSignals(true);
    for (int i = 0; i < m_userNames.size(); ++i) {
        m_EdtAccountName->insertItem(m_userNames.at(i), i);
        if (m_pUser && m_userNames.at(i) == m_pUser->m_strName)
            candidate = i;
    }
    // currentIndexChanged is sent only when the index changes. Starting from -1 makes the
    // selection below a change even when candidate is 0, so the account is read in that case as
    // well.
    m_EdtAccountName->setCurrentIndex(-1);
    m_EdtAccountName->blockSignals(false);
    if (!m_userNames.isEmpty())
        m_EdtAccountName->setCurrentIndex(candidate);
    else if (m_pUser)
        m_EdtAccountName->setEditText(m_pUser->m_strName);
}

// Takes ownership of the account and frees the one read before, so a caller must not pass an
// object that something else deletes, such as the current user from Model_ServiceLocator. m_pUser
// is replaced together with it because the old pointer ends with the reset. Null is allowed and
// means that no account is chosen.
void Widget_UserLogin::setUser(KXUser *user)
{
    m_ownUser.reset(user);
    m_pUser = user;
}

// Brings the account page in line with m_pUser: no account empties the password, a remembered one
// refills it, and any other account leaves it empty for typing.
void Widget_UserLogin::FillPassword()
{
    if (!m_pUser) {
        m_pChkRememberPwd->setChecked(false);
        m_EdtAccountPwd->clear();
        return;
    }
    // The name must still be in m_userNames: once removeItemRspForUser has dropped it, the
    // password is not refilled even if the account is marked as remembered.
    if (m_pUser->m_bRememberPwd && m_userNames.contains(m_pUser->m_strName)) {
        // Only the stored-password form is kept; the field is refilled from it, never shown.
        m_pChkRememberPwd->setChecked(true);
        m_EdtAccountName->setEditText(m_pUser->m_strName);
        m_EdtAccountPwd->setText(KXStoredSecret::open(m_pUser->m_strRememberedPwd));
        m_pAccountPwdAction->setIcon(themed("login/Invisible"));
        m_pAccountPwdAction->setVisible(false);
        m_EdtAccountPwd->setEchoMode(QLineEdit::Password);
        // Marks the field as untouched. OnAccountPwdEdit and AccountloginResponse take this flag
        // together with m_bRememberPwd to mean that the text is the remembered password.
        m_bPwdEdited = false;
        return;
    }
    m_pChkRememberPwd->setChecked(false);
    m_EdtAccountName->setEditText(m_pUser->m_strName);
    m_EdtAccountPwd->clear();
}

void Widget_UserLogin::setDefaultFouce()
{
    m_EdtAccountName->setFocus();
}

void Widget_UserLogin::lastLoginByDevice(bool byDevice)
{
    if (byDevice && m_stack->count() > 1)
        m_stack->setCurrentIndex(1);
}

bool Widget_UserLogin::IsAutoLogin() const
{
    return m_pUser && m_pUser->m_bAutoLogin;
}

// An index without an item, or an item without a name, leaves the chosen account and the fields as
// they are.
void Widget_UserLogin::OnUserComboxIndexChange(int index)
{
    KXComboBoxItem *item = m_EdtAccountName->itemWidgetAt(index);
    const QString name = item ? item->getItemStr() : QString();
    if (name.isEmpty())
        return;
    setUser(KXUserTable().getUser(name));
    FillPassword();
}

// Runs on each typed character, so the account always follows the text. While getUser gives no
// account, m_pUser is null and FillPassword clears the password and the tick.
void Widget_UserLogin::OnAccountNameChange(const QString &name)
{
    m_pLabTips->clear();
    setUser(KXUserTable().getUser(name));
    FillPassword();
}

void Widget_UserLogin::removeItemRspForUser(qint64 id)
{
    // The text is fetched first because both removals below work by name. A later successful login
    // under this name puts it back into the list.
    const QString name = m_EdtAccountName->itemTextAt(id);
    m_userNames.removeAll(name);
    KXUserForCMSLoginTable().delUser(name);
}

void Widget_UserLogin::OnAccountPwdEdit(const QString &text)
{
    if (!m_pUser)
        return;
    if (!m_bPwdEdited && m_pUser->m_bRememberPwd) {
        // The field held the remembered password: an edit starts a new one rather than revealing or
        // extending it.
        m_bPwdEdited = true;
        const int remembered = KXStoredSecret::open(m_pUser->m_strRememberedPwd).size();
        // A shorter text means something was deleted, and the whole field is emptied. A longer one
        // keeps a single character, the one at the old cursor position: with four remembered
        // characters and the cursor at 4, typing x gives five characters, qBound(0, 4, 4) is 4,
        // and x alone remains. The upper bound cannot go below zero, since a text longer than the
        // remembered one has at least one character.
        if (text.size() < remembered)
            m_EdtAccountPwd->clear();
        else if (text.size() > remembered)
            m_EdtAccountPwd->setText(text.mid(qBound(0, m_nPwdCursor, text.size() - 1), 1));
    }
    // From here on the field holds what the user typed, so it may be shown. Without an account the
    // method has already returned and the icon stays as it was.
    m_pAccountPwdAction->setVisible(true);
}

void Widget_UserLogin::ShowpassWord()
{
    if (m_EdtAccountPwd->echoMode() == QLineEdit::Password) {
        m_EdtAccountPwd->setEchoMode(QLineEdit::Normal);
        m_pAccountPwdAction->setIcon(themed("login/Visible"));
    } else if (m_EdtAccountPwd->echoMode() == QLineEdit::Normal) {
        m_EdtAccountPwd->setEchoMode(QLineEdit::Password);
        m_pAccountPwdAction->setIcon(themed("login/Invisible"));
    }
}

// Enter and the login buttons of both pages arrive here. On the device page a running
// m_pLoginTimer means that a login is under way, so the same button then cancels it. The password
// change page has index 2 and is left alone.
void Widget_UserLogin::loginResponse()
{
    if (m_stack->currentIndex() == 0)
        AccountloginResponse();
    else if (m_stack->currentIndex() != 1)
        return;
    else if (m_pLoginTimer->isActive())
        OnLoginTimeOut(true);
    else
        DeviceloginResponse();
}

void Widget_UserLogin::AccountloginResponse()
{
    if (KXSharedSettings *shared = KXAppSettingItemBase::settings())
        shared->setValue(KXAppSettings::instance()->m_loginLastLoginType.key(), false);
    // Zero marks an account login; recvDevConnectStatus drops device statuses while it is set.
    Model_ServiceLocator::kx_nLoginType = 0;
    const QString name = m_EdtAccountName->currentText();
    const QString password = m_EdtAccountPwd->text();
    if (!m_pUser) {
        m_pLabTips->setText(LoadStringFromID(977));
        return;
    }
    // Applies only to a remembered password that was not touched. It is refused after a reset made
    // from this dialog, because the remembered one is then out of date, and also when checkPwd
    // turns the account down. Typing a password sets m_bPwdEdited and leads past this check.
    if (!m_bPwdEdited && m_pUser->m_bRememberPwd &&
        (m_bPwdReset || !kxAccountTableModel::checkPwd(m_pUser))) {
        m_pLabTips->setText(LoadStringFromID(976));
        return;
    }
    kxAccountTableModel *model = accounts();
    if (!model || !model->userlogin(name, password, m_pChkAutoLogin->isChecked(),
                                    m_pChkRememberPwd->isChecked(), m_bSwitchUser)) {
        m_pLabTips->setText(LoadStringFromID(978));
        return;
    }
    // Names are remembered only after a successful login, and the check keeps a name from being
    // listed twice.
    if (!m_userNames.contains(name)) {
        KXUserForCMSLoginTable().addUser(name);
        m_userNames << name;
    }
    emit doneRequest(ResultAccepted, nullptr);
}

// Both device slots are logged out before the dialog closes, so a device login still running does
// not outlive it.
void Widget_UserLogin::cancelResponse()
{
    for (DeviceIteminfo *slot :
         {Model_ServiceLocator::getDevForDevLogin(), Model_ServiceLocator::getDevForDevLoginEx()})
        if (slot && slot->m_pDev)
            slot->logout();
    emit doneRequest(ResultClosed, nullptr);
}

void Widget_UserLogin::openUrl(const QString &)
{
    if (!m_pUser) {
        m_pLabTips->setText(LoadStringFromID(979));
        return;
    }
    // Only accounts of type 0 may use the reset; others get a message instead.
    if (m_pUser->m_nType != 0) {
        m_pLabTips->setText(LoadStringFromID(980));
        return;
    }
    auto *reset = new Widget_ResetPwd(this);
    // exec below blocks until the reset ends. OnPwdReset hears the result separately and sets
    // m_bPwdReset, after which AccountloginResponse no longer accepts the untouched remembered
    // password.
    connect(reset, &Widget_ResetPwd::doneRequest, this, &Widget_UserLogin::OnPwdReset);
    Dialog_Base frame(reset, LoadStringFromID(981), nullptr, true, 0);
    if (frame.exec() == ResultAccepted)
        Msg() << LoadStringFromID(982);
    else
        KXDebugLine() << "Password modification failed!";
}

void Widget_UserLogin::OnPwdReset(ResultType result, QObject *)
{
    if (result == ResultAccepted)
        m_bPwdReset = true;
}

void Widget_UserLogin::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)
        loginResponse();
    // The event is passed on to the parent for every key, including Enter after it has started a
    // login.
    event->ignore();
}

// The window has no frame to drag it by, so the dialog follows the left button itself and reports
// the movement.
void Widget_UserLogin::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton) {
        m_dragPos = event->globalPos();
        m_bDragging = true;
    }
    Widget_DialogBase::mousePressEvent(event);
}

void Widget_UserLogin::mouseMoveEvent(QMouseEvent *event)
{
    if (m_bDragging) {
        // Each signal carries only the step since the last one, because the start point moves
        // along afterwards. A press at x 100 followed by moves to 110 and 125 reports 10 and then
        // 15.
        emit moveMainWindowRequest(event->globalPos() - m_dragPos);
        m_dragPos = event->globalPos();
    }
    event->ignore();
}

void Widget_UserLogin::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton)
        m_bDragging = false;
    Widget_DialogBase::mouseReleaseEvent(event);
}
