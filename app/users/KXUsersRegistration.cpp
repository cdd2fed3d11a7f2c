/*
 * Connects the account code to the rest of the program and runs the login at start-up.
 * Registration hands over table repairs, services, hooks and callbacks that run later, so most of
 * them look up the account service when they are called. At start-up a missing super user is
 * created first, and then the current account logs in automatically or the login form is shown.
 * New channels get their rights rows through two callbacks, one for channels added directly and
 * one for those stored along with their devices.
 */
#include "KXUsersRegistration.h"

#include <QDateTime>
#include <QPointer>
#include <QSqlQuery>

#include <memory>

#include "widgets/CXmlLanguage.h"
#include "widgets/Dialog_Base.h"
#include "widgets/Dialog_TitleBar.h"
#include "settings/KXAppSettingItemBase.h"
#include "settings/KXAppSettings.h"
#include "devices/KXChannelRightTable.h"
#include "KXCurUserRight.h"
#include "settings/KXDebugLine.h"
#include "KXDevForCMSLogin.h"
#include "devices/KXEquipmentTable.h"
#include "shell/KXExtensionTable.h"
#include "settings/KXSharedSettings.h"
#include "shell/KXStartupLogin.h"
#include "settings/KXUser.h"
#include "KXUserForCMSLoginTable.h"
#include "settings/KXUserTable.h"
#include "widgets/Model_MsgHelper.h"
#include "shell/Model_ServiceLocator.h"
#include "Widget_Account_Lock.h"
#include "Widget_Account_Table.h"
#include "Widget_SuperUser_register.h"
#include "Widget_UserLogin.h"
#include "kxAccountTableModel.h"
#include "devices/kxChannelData.h"

namespace {

// The service is registered and looked up under this one name, so both sides have to use the
// constant.
const char kAccounts[] = "kx_users";

// Databases made before these tables existed get them; an existing table is left as it is.
void repairUserTables(QSqlQuery *query)
{
    if (!query)
        return;
    const char *statements[] = {
        "CREATE TABLE IF NOT EXISTS TUserPwdSecurity (QuestionID INTEGER NOT NULL, Answer TEXT NOT NULL "
        "DEFAULT '')",
        "CREATE TABLE IF NOT EXISTS TUserForCMSLogin (Name TEXT NOT NULL DEFAULT '')",
    };
    // Each statement is tried by itself: a failure is logged and the next table is still made.
    for (const char *statement : statements)
        if (!query->exec(QString::fromLatin1(statement)))
            KXDebugLine() << "user table repair failed:" << statement;
}

// Runs a dialog content in a frame without title bar, modal and on top, as the start-up shows its dialogs.
int runFramed(QWidget *content, const QString &title, bool hideTitleBar)
{
    Dialog_Base frame(content, QString(), nullptr, true, 0);
    if (!title.isEmpty())
        frame.setDialogTitle(title);
    frame.hideBtnInfo();
    if (hideTitleBar && frame.getDialogTitle())
        frame.getDialogTitle()->hide();
    frame.setWindowModality(Qt::ApplicationModal);
    frame.setWindowStaysOnTopHint(true);
    frame.show();
    frame.raise();
    frame.activateWindow();
    // The focus is set only once the frame is shown and active. Any other content keeps the focus
    // it has.
    if (auto *login = qobject_cast<Widget_UserLogin *>(content))
        login->setDefaultFouce();
    return frame.exec();
}

// Tells runStartupLogin how to go on: Done still leads to the login form, DoneAndLoggedIn skips
// it, and Cancelled ends the start-up login. Cancelled also covers an account that could not be
// stored.
enum class Registration
{
    Done,
    DoneAndLoggedIn,
    Cancelled,
};

Registration registerSuperUser(kxAccountTableModel &accounts)
{
    auto *form = new Widget_SuperUser_register;
    // The form is read after the dialog has closed. The guarded pointer turns null if the form was
    // destroyed by then, and that case is treated as cancelled.
    const QPointer<Widget_SuperUser_register> guard(form);
    Dialog_Base frame(form, QString(), nullptr, true, 0);
    frame.setDialogTitle(QStringLiteral("Initialization"));
    frame.hideBtnInfo();
    frame.setWindowStaysOnTopHint(true);
    frame.show();
    frame.raise();
    frame.activateWindow();
    if (frame.exec() != ResultAccepted || !guard)
        return Registration::Cancelled;
    // Held by a smart pointer until the model accepts the account, so the early return on failure
    // frees it.
    auto admin = std::make_unique<KXUser>();
    admin->m_strName = QStringLiteral("admin");
    admin->m_nType = 0;
    admin->m_strPassword = form->getPassword();
    admin->m_nPwdLength = form->getPwdLehgth();
    // With this option off, the account is made current and its name remembered, but no login is
    // recorded and the login form follows.
    const bool logIn = form->getLoginStatus();
    if (!accounts.addUser(admin.get())) {
        KXDebugLine() << "the super user was not stored";
        return Registration::Cancelled;
    }
    KXUser *stored = admin.release(); // the model owns it now
    accounts.makeCurrent(*stored);
    KXUserForCMSLoginTable().addUser(stored->m_strName);
    if (!logIn)
        return Registration::Done;
    // The login of the new account is recorded as userlogin records one, without keeping the typed password.
    KXUser logged(*stored);
    // The changes go into a copy, which is written to the table and then made current.
    logged.m_strLastLoginTime = QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
    logged.m_nLoginTimes += 1;
    logged.m_strLastLoginPwd = logged.m_strPassword;
    KXUserTable().modifyUser(logged);
    accounts.makeCurrent(logged);
    accounts.Init();
    return Registration::DoneAndLoggedIn;
}

KXLoginOutcome runStartupLogin()
{
    KXAppSettings *settings = KXAppSettings::instance();
    kxAccountTableModel *accounts = kxAccounts();
    // Without the complete version only the device road is offered, and that road is another subsystem's.
    if (!settings->m_bCompleteVersion || !accounts)
        return KXLoginOutcome::LoggedIn;
    Model_ServiceLocator::kx_nLoginType = 0;
    // getSuperUser hands over an object that the caller must free; the temporary pointer does so
    // as soon as the test is done.
    if (!std::unique_ptr<KXUser>(kxAccountTableModel::getSuperUser())) {
        switch (registerSuperUser(*accounts)) {
        case Registration::Cancelled:
            return KXLoginOutcome::Cancelled;
        case Registration::DoneAndLoggedIn:
            return KXLoginOutcome::LoggedIn;
        case Registration::Done:
            break;
        }
    }
    auto *form = new Widget_UserLogin(nullptr, false);
    form->lastLoginByDevice(settings->m_loginLastLoginType.boolValue());
    const KXUser *current = Model_ServiceLocator::getCurUser();
    // An account with automatic login skips the form if its password check passes. If the check
    // fails, a message is shown and the user logs in by hand.
    if (current && current->m_bAutoLogin) {
        if (kxAccountTableModel::checkPwd(current)) {
            // The form was never given to a frame, so nothing else would delete it.
            delete form;
            return KXLoginOutcome::LoggedIn;
        }
        Msg() << LoadStringFromID(1143);
    }
    return runFramed(form, QString(), true) == ResultAccepted ? KXLoginOutcome::LoggedIn
                                                              : KXLoginOutcome::Cancelled;
}

} // namespace

kxAccountTableModel *kxAccounts()
{
    // The result is null both when the service does not exist yet and when the object under that
    // name has another type.
    return qobject_cast<kxAccountTableModel *>(
        Model_ServiceLocator::getService(QString::fromLatin1(kAccounts)));
}

namespace {

KXUsersHooks accountHooks()
{
    KXUsersHooks hooks;
    // The object is made without a parent, so whoever calls the hook has to delete it.
    hooks.rightsMaker = [](KXUser *account) -> KXUserRights * {
        return account ? new KXCurUserRight(account) : nullptr;
    };
    hooks.userChange = [](QObject *context, std::function<void()> callback) {
        // Without the account service no connection is made, and the callback is never called.
        if (kxAccountTableModel *accounts = kxAccounts())
            QObject::connect(accounts, &kxAccountTableModel::curUserChangeSingal, context,
                             std::move(callback));
    };
    // This form is built with true as its second argument, whereas the start-up login passes
    // false.
    hooks.loginDialog = {[]() -> QWidget * { return new Widget_UserLogin(nullptr, true); },
                         [](QWidget *form) {
                             if (auto *login = qobject_cast<Widget_UserLogin *>(form))
                                 login->setDefaultFouce();
                         }};
    return hooks;
}

void registerAccountParts(KXExtensionTable &table)
{
    table.registerSchemaRepair({QStringLiteral("user tables"), &repairUserTables});
    table.registerSchemaRepair(
        {QStringLiteral("device logins"), &KXDevForCMSLoginTable::repairDevLoginTable});
    // The registry passed to the factory becomes the parent of the service, and so deletes it.
    table.registerService({QStringLiteral("kx_DevForCMSLogins"),
                           [](QObject *registry) { return new KXDevForCMSLogins(registry); }});
    table.registerService({QString::fromLatin1(kAccounts),
                           [](QObject *registry) { return new kxAccountTableModel(registry); }});
    // The service does not exist yet at registration time, so it is looked up when the callback
    // runs, not captured here.
    table.registerUserServicesInit({QStringLiteral("accounts"), [] {
                                        if (kxAccountTableModel *accounts = kxAccounts())
                                            accounts->InitData();
                                    }});
    registerStartupLogin(&runStartupLogin);
    // The job reduces the channels to their ids and writes the rows through the database object it
    // is given, as part of the caller's work.
    KXChannelRightTable::registerAddChannelsJob([](const QList<kxChannelData *> &channels, kxDataBase *db) {
        QList<quint64> ids;
        for (const kxChannelData *channel : channels)
            ids << channel->getID();
        KXChannelRightTable::writeNewChannelRows(ids, db);
    });
    // Devices added or imported store their channels on the database thread: their rights join that work.
    static bool hooked = false;
    // This function runs from both registerAccounts and registerUsers. The flag adds the hook once
    // per process, since a second copy would insert the rights of each new channel twice.
    if (!hooked) {
        hooked = true;
        KXEquipmentTable::addNewChannelsHook([](kxDataBase *db, const QList<kxChannelData *> &channels) {
            KXChannelRightTable().InsertForAddChannels(channels, db);
        });
    }
}

} // namespace

void registerAccounts(KXExtensionTable &table)
{
    registerAccountParts(table);
    // The lock bar member stays unset here, which the shell takes as having no lock.
    table.registerUsersHooks(accountHooks());
}

void registerUsers(KXExtensionTable &table)
{
    registerAccountParts(table);
    KXUsersHooks hooks = accountHooks();
    // The lock bar must be filled in before the hooks are moved into the table; after the move
    // this local copy is no longer of use.
    hooks.lockBar = Widget_Account_Lock::lockBarMaker();
    table.registerUsersHooks(std::move(hooks));
    table.registerPageMaker(KXPage::AccountManagement,
                            [](QWidget *parent) { return new Widget_Account_Table(parent); });
}
