// The account page and the account editor as an administrator and an operator use them, over a real
// database read back with sqlite3: what an added account and its channel rights store, that an edit never
// shows a password and keeps or replaces the stored hash, the deletions, and what the added operator may do.
#include <QApplication>
#include <QCheckBox>
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSignalSpy>
#include <QSortFilterProxyModel>
#include <QTest>
#include <QTreeView>

#include <memory>

#include "users/AccountTableViews.h"
#include "support/ClientStyleSheet.h"
#include "widgets/Dialog_Base.h"
#include "shell/HomeToolButton.h"
#include "shell/KXExtensionTable.h"
#include "shell/KXHomepage.h"
#include "widgets/KXKitServices.h"
#include "settings/KXPasswordHash.h"
#include "settings/KXUser.h"
#include "devices/KXUserRights.h"
#include "shell/Model_ServiceLocator.h"
#include "support/PageShot.h"
#include "widgets/ResFun.h"
#include "UsersFixture.h"
#include "users/Widget_Account_Table.h"
#include "widgets/Widget_ConfirmBox.h"
#include "users/kxAccountTableModel.h"
#include "devices/kxChannelData.h"
#include "devices/kxItemData.h"
#include "devices/kxTreeModel.h"
#include "support/PopupWatch.h"

namespace kxtest {
namespace {

// Upper limit for the QTRY waits, which go on as soon as their condition holds; only a failing
// test waits this long.
constexpr int kWaitMs = 30000;
const QString kAdminPassword = QStringLiteral("Adm1n!pw");
// Nine characters long, which the PwdLength check of the added account relies on.
const QString kOpPassword = QStringLiteral("0p-secret");

// The editor's fields, looked up as the operator sees them.
struct Editor
{
    // The fields are found by object name, and findChild() gives null for a name that does not
    // exist, so renaming a field in the editor breaks the tests here. The pointers are borrowed
    // from the open dialog: build an Editor inside the dialog's callback and do not keep it after
    // the dialog closes.
    explicit Editor(QWidget *content) : content(content)
    {
        name = edit("m_pEdtUserName");
        current = edit("m_pEdtCurPwd");
        password = edit("m_pEdtNewPwd");
        confirm = edit("m_pEdtConfirm");
        tip = content->findChild<QLabel *>(QStringLiteral("LabelRedTip"));
        tree = content->findChild<QTreeView *>(QStringLiteral("m_pTreeGroup"));
        kinds = content->findChild<QListWidget *>(QStringLiteral("m_pListRights"));
    }
    QLineEdit *edit(const char *objectName) const
    {
        return content->findChild<QLineEdit *>(QString::fromLatin1(objectName));
    }
    QCheckBox *box(const char *objectName) const
    {
        return content->findChild<QCheckBox *>(QString::fromLatin1(objectName));
    }
    // Replaces the old text by real key events, so the field reacts as it does to a user. An empty
    // text just clears the field, which the cases with empty passwords use.
    void type(QLineEdit *field, const QString &text) const
    {
        field->clear();
        QTest::keyClicks(field, text);
    }
    // Finds the button by its caption. A refused save leaves the editor open, so the tip can be
    // read after the press and the button pressed again once the input is corrected.
    void pressOk() const
    {
        for (QPushButton *button : content->findChildren<QPushButton *>())
            if (button->text() == QStringLiteral("T754"))
                QTest::mouseClick(button, Qt::LeftButton);
    }
    // Clicks the rights check box of a channel's row in the tree.
    void clickRight(kxTreeModel *groups, kxChannelData *channel) const
    {
        // The tree shows the groups through a proxy, so an index of the group model has to be
        // mapped before the view can use it.
        auto *proxy = qobject_cast<QSortFilterProxyModel *>(tree->model());
        const QModelIndex index = proxy->mapFromSource(groups->getModelIndex(channel));
        ASSERT_TRUE(index.isValid());
        // Scrolled into view first, because the click needs a rectangle inside the visible
        // viewport.
        tree->scrollTo(index);
        // The check box is painted and is no widget of its own, so its place is asked from the
        // style. The style lays out indicator and text together, which is why the option needs the
        // row's rectangle, both feature flags and the text.
        QStyleOptionViewItem option;
        option.initFrom(tree->viewport());
        option.rect = tree->visualRect(index);
        option.features |= QStyleOptionViewItem::HasCheckIndicator | QStyleOptionViewItem::HasDisplay;
        option.text = index.data().toString();
        const QRect box = tree->style()->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &option, tree);
        QTest::mouseClick(tree->viewport(), Qt::LeftButton, Qt::NoModifier, box.center());
    }
    // Rejects the frame around the content, since the frame is the modal window. Needed after a
    // refused save, when the editor does not close by itself.
    static void close()
    {
        if (auto *frame = qobject_cast<Dialog_Base *>(QApplication::activeModalWidget()))
            frame->reject();
    }

    QWidget *content;
    QLineEdit *name, *current, *password, *confirm;
    QLabel *tip;
    QTreeView *tree;
    QListWidget *kinds;
};

// Sets up one device with four channels and an administrator, and hands the loaded group tree to
// the service registry, so that the page, the editor and the test work on the same tree. The tests
// click the real widgets, answer each dialog through a callback prepared beforehand, and read the
// outcome from the database.
class AccountPages : public UsersTest
{
protected:
    void SetUp() override
    {
        UsersTest::SetUp();
        ASSERT_EQ(addDevice(QStringLiteral("Cam"), 4), 0);
        m_admin = addAccount(QStringLiteral("admin"), kAdminPassword, 0);
        ASSERT_GT(m_admin, 0);
        load();
        // The registry owns its services: it takes the loaded group tree over, and the kit's sources follow.
        m_groupService = m_groups.release();
        // The maker must be registered before createServices(), which calls it. It gives the tree
        // a parent, so the registry deletes it and m_groupService is from then on only a borrowed
        // pointer.
        KXExtensionTable::instance().registerService(
            {QStringLiteral("kx_treeModel"), [this](QObject *registry) {
                 m_groupService->setParent(registry);
                 return m_groupService;
             }});
        registry()->createServices();
        ASSERT_EQ(Model_ServiceLocator::getGroupModel(), m_groupService);
        // Read, changed and set again, so the other sources keep their values. The group source
        // has to change because m_groups is empty after release().
        KXItemSources sources = KXItemSources::get();
        sources.groupModel = [this] { return m_groupService; };
        KXItemSources::set(sources);
        KXKitServices::setTreeSources({[this] { return static_cast<KXGroupTree *>(m_groupService); },
                                       [this] { return static_cast<KXDeviceTree *>(m_realDevices.get()); },
                                       &Model_ServiceLocator::getChName});
        // One ID per line, sorted by NO, so that m_channels[i] is the channel at position i. The
        // tests name channels by that position.
        for (const QString &id :
             sql(QStringLiteral("SELECT ID FROM TGroupChannel WHERE DeviceID = %1 ORDER BY NO")
                     .arg(deviceId(QStringLiteral("Cam"))))
                 .split(QLatin1Char('\n')))
            m_channels << m_groupService->getChForID(id.toULongLong());
        ASSERT_EQ(m_channels.size(), 4);
        ASSERT_FALSE(m_channels.contains(nullptr));
        KXExtensionTable::instance().registerPageMaker(
            KXPage::AccountManagement, [](QWidget *parent) { return new Widget_Account_Table(parent); });
        KXExtensionTable::instance().registerPageMaker(KXPage::LocalLog,
                                                       [](QWidget *parent) { return new QWidget(parent); });
    }

    void TearDown() override
    {
        // The page goes before the base class takes down the models and services it uses.
        m_page.reset();
        // A failed ASSERT can leave a test between start() and stop(), so the watch is ended here
        // in any case.
        popupWatch().stop();
        UsersTest::TearDown();
    }

    void logIn(const QString &name, const QString &password)
    {
        // In a helper a failed ASSERT returns from the helper only; it marks the test as failed,
        // but the test runs on.
        ASSERT_TRUE(accounts()->userlogin(name, password, false, false, false));
    }

    // An operator stored directly, with every right on every channel.
    qint64 addOperator()
    {
        const qint64 id = addAccount(QStringLiteral("op"), kOpPassword);
        // The SELECT yields one rights row for each channel, with each right set to 1. Written by
        // SQL, so the edit and delete tests do not depend on the add dialog.
        sql(QStringLiteral(
                "INSERT INTO TChannelRight(UserID, GroupChannelID, LiveView, PTZControl, Capture, "
                "Record, Playback, DownloadRecord, RemoteRecord, LocalPlayBack) SELECT %1, ID, 1, 1, "
                "1, 1, 1, 1, 1, 1 FROM TGroupChannel")
                .arg(id));
        return id;
    }

    // The page stays owned by m_page, and opening another one destroys the earlier page. It has to
    // be exposed before the tests ask for cell rectangles and click on them.
    Widget_Account_Table *openPage()
    {
        m_page = std::make_unique<Widget_Account_Table>();
        m_page->resize(697, 444);
        m_page->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(m_page.get()));
        return m_page.get();
    }

    // Searches the view's own model and not accounts(), because the row is used for indexes handed
    // to that view. Returns -1 if no row shows the name.
    int viewRowOf(const QString &name) const
    {
        const QAbstractItemModel *model = m_page->tableView()->model();
        for (int row = 0; row < model->rowCount(); ++row)
            if (model->index(row, 1).data().toString() == name)
                return row;
        return -1;
    }

    // Presses and releases a row button (0 edit, 1 delete) of the account shown with that name.
    void clickRowButton(const QString &name, int button)
    {
        AccountCheckBoxTableView *view = m_page->tableView();
        const int row = viewRowOf(name);
        ASSERT_GE(row, 0) << name.toStdString();
        // The row buttons are painted by the delegate, so the click goes to the viewport, at the
        // place the delegate computes for that button within the cell.
        const QRect cell =
            view->visualRect(view->model()->index(row, kxAccountTableBtnDelegate::kButtonColumn));
        QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier,
                          kxAccountTableBtnDelegate::buttonRect(cell, button).center());
    }

    // Runs answer on the editor that the edit button of name's row opens, and waits until it is closed.
    void edit(const QString &name, std::function<void(const Editor &)> answer)
    {
        // Prepared before the click, since the editor is modal and the callback must be waiting
        // when it opens.
        auto shown = onNextDialog([answer](QWidget *content) { answer(Editor(content)); });
        clickRowButton(name, 0);
        QTRY_VERIFY_WITH_TIMEOUT(*shown, kWaitMs);
        QTRY_VERIFY_WITH_TIMEOUT(!QApplication::activeModalWidget(), kWaitMs);
    }

    // One line per channel, as channel ID, LiveView, PTZControl and LocalPlayBack; an account
    // without rights rows gives an empty text.
    QString rights(qint64 user) const
    {
        drainDatabase();
        return sql(
            QStringLiteral("SELECT GroupChannelID, LiveView, PTZControl, LocalPlayBack FROM TChannelRight "
                           "WHERE UserID = %1 ORDER BY GroupChannelID")
                .arg(user));
    }
    // Builds the text that rights() should give, where liveView lists positions in m_channels.
    // With channel IDs 1 to 4, the list {0, 1} gives 1|1|1|1, 2|1|1|1, 3|0|1|1 and 4|0|1|1. The
    // rows follow m_channels, so the channel IDs must rise in the order of NO to match the sorting
    // in rights().
    QString expectedRights(const QList<int> &liveView) const
    {
        QStringList rows;
        for (int i = 0; i < m_channels.size(); ++i)
            rows << QStringLiteral("%1|%2|1|1").arg(m_channels[i]->getID()).arg(liveView.contains(i) ? 1 : 0);
        return rows.join(QLatin1Char('\n'));
    }

    qint64 m_admin = 0;
    kxTreeModel *m_groupService = nullptr;
    QList<kxChannelData *> m_channels;
    std::unique_ptr<Widget_Account_Table> m_page;
};

TEST_F(AccountPages, AnOperatorAddedOnThePageHoldsExactlyWhatWasTicked)
{
    logIn(QStringLiteral("admin"), kAdminPassword);
    Widget_Account_Table *page = openPage();
    ASSERT_TRUE(page->addButton()->isEnabled());
    ASSERT_TRUE(page->deleteButton()->isEnabled());

    bool startedChecked = false;
    QString duplicateTip;
    // Runs while the click on the add button below is being handled, so capturing the locals by
    // reference is fine; they carry the findings out of the dialog.
    auto shown = onNextDialog([&](QWidget *content) {
        const Editor editor(content);
        startedChecked = editor.box("m_pChkAll")->checkState() == Qt::Checked &&
                         editor.box("m_pChkLogOP")->isChecked() && editor.current->isHidden();
        for (kxChannelData *channel : m_channels)
            startedChecked = startedChecked && channel->getRightsCheck() == Qt::Checked;
        // The name is already taken, so the first press must be refused with a tip. The editor
        // stays open and keeps both passwords, and only the name is typed again.
        editor.type(editor.name, QStringLiteral("admin"));
        editor.type(editor.password, kOpPassword);
        editor.type(editor.confirm, kOpPassword);
        editor.pressOk();
        duplicateTip = editor.tip->text();
        editor.type(editor.name, QStringLiteral("op"));
        // Live view (the first kind) on channels 0 and 1 only; the other kinds keep every channel.
        editor.clickRight(m_groupService, m_channels[2]);
        editor.clickRight(m_groupService, m_channels[3]);
        // The tree shows one kind of right at a time. Leaving live view and coming back checks
        // that its ticks survive the change of kind.
        editor.kinds->setCurrentRow(1);
        editor.kinds->setCurrentRow(0);
        editor.box("m_pChkLogOP")->click();
        // One base right is now off and the others are on, so the box for all of them shows the
        // state in between.
        EXPECT_EQ(editor.box("m_pChkAll")->checkState(), Qt::PartiallyChecked);
        editor.pressOk();
    });
    QTest::mouseClick(page->addButton(), Qt::LeftButton);
    ASSERT_TRUE(*shown);
    EXPECT_TRUE(startedChecked) << "a new account starts with every base and channel right";
    EXPECT_EQ(duplicateTip, QStringLiteral("T931"));

    const QString stored = userRow(QStringLiteral("op"), QStringLiteral("Password"));
    EXPECT_TRUE(stored.startsWith(QStringLiteral("pbkdf2-sha256$"))) << stored.toStdString();
    EXPECT_TRUE(KXPasswordHash::verify(kOpPassword, stored));
    // Type 1, PwdLength 9 for the nine characters of the password, LogOP 0 because its box was
    // cleared, EmapOP and GroupOP still 1.
    EXPECT_EQ(userRow(QStringLiteral("op"), QStringLiteral("Type, PwdLength, LogOP, EmapOP, GroupOP")),
              QStringLiteral("1|9|0|1|1"));
    const qint64 op = userRow(QStringLiteral("op"), QStringLiteral("ID")).toLongLong();
    EXPECT_EQ(rights(op), expectedRights({0, 1}));
    EXPECT_GE(viewRowOf(QStringLiteral("op")), 0) << "the table follows the model";

    // Logged in as the operator: the other channels are refused, and the tiles follow the base rights.
    m_page.reset();
    logIn(QStringLiteral("op"), kOpPassword);
    const KXUserRights *right = Model_ServiceLocator::getCurUserRight();
    ASSERT_NE(right, nullptr);
    // The same split as in the stored rows: channels 0 and 1 are allowed, 2 and 3 refused.
    for (int i = 0; i < m_channels.size(); ++i)
        EXPECT_EQ(right->isPermissionChannel(KXChannelRight::Liveview, m_channels[i]->getID()), i < 2) << i;
    // Live view was taken from channel 3, PTZ was not: the kinds are kept apart.
    EXPECT_TRUE(right->isPermissionChannel(KXChannelRight::PTZCtrl, m_channels[3]->getID()));
    KXHomepage home;
    EXPECT_TRUE(home.tile(3)->isHidden()) << "no log right";
    EXPECT_FALSE(home.tile(9)->isHidden()) << "an operator still edits its own account";
    page = openPage();
    EXPECT_EQ(page->tableView()->model()->rowCount(), 1);
    EXPECT_FALSE(page->addButton()->isEnabled());
    EXPECT_FALSE(page->deleteButton()->isEnabled());
}

// The cases run on one account, each starting from the hash the one before left. The replacing
// case must stay last, because the others verify the stored hash against the first password.
TEST_F(AccountPages, AnEditNeverShowsThePasswordAndKeepsOrReplacesIt)
{
    const qint64 op = addOperator();
    logIn(QStringLiteral("admin"), kAdminPassword);
    openPage();
    const QString original = userRow(QStringLiteral("op"), QStringLiteral("Password"));

    struct Case
    {
        const char *what;
        QString password, confirm;
        QString tip;   // empty: saved
        bool replaced; // the stored hash changed
    };
    const QString next = QStringLiteral("N3w-op-pw");
    const Case cases[] = {
        {"empty fields keep the password", {}, {}, {}, false},
        {"only one field typed", next, {}, QStringLiteral("T934"), false},
        {"fields that differ", next, QStringLiteral("N3w-op-px"), QStringLiteral("T934"), false},
        {"a new password", next, next, {}, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const QString before = userRow(QStringLiteral("op"), QStringLiteral("Password"));
        QString tip;
        // Watched separately for each case, because the popup of a successful save must not count
        // for the refused case that follows.
        popupWatch().start();
        edit(QStringLiteral("op"), [&](const Editor &editor) {
            EXPECT_TRUE(editor.password->text().isEmpty());
            EXPECT_TRUE(editor.confirm->text().isEmpty());
            EXPECT_EQ(editor.password->echoMode(), QLineEdit::Password);
            EXPECT_TRUE(editor.current->isHidden()) << "the administrator edits another account";
            EXPECT_EQ(editor.name->text(), QStringLiteral("op"));
            editor.type(editor.password, c.password);
            editor.type(editor.confirm, c.confirm);
            editor.pressOk();
            // Read right after the press: a refused save has set its tip by then, a successful one
            // leaves it empty.
            tip = editor.tip->text();
            // After a refused save the editor is still the active modal window and has to be
            // closed by hand; after a successful one it is already gone.
            if (QApplication::activeModalWidget())
                Editor::close();
        });
        popupWatch().stop();
        EXPECT_EQ(tip, c.tip);
        // Ties the two outcomes together: the popup comes exactly when the editor shows no tip.
        EXPECT_EQ(popupWatch().texts().contains(QStringLiteral("T514")), c.tip.isEmpty());
        drainDatabase();
        const QString after = userRow(QStringLiteral("op"), QStringLiteral("Password"));
        EXPECT_EQ(after != before, c.replaced);
        // A changed hash alone would not show that the right password was stored, so it is
        // verified against the one that should now hold.
        EXPECT_TRUE(KXPasswordHash::verify(c.replaced ? next : kOpPassword, after));
    }
    EXPECT_NE(userRow(QStringLiteral("op"), QStringLiteral("Password")), original);
    EXPECT_EQ(rights(op), expectedRights({0, 1, 2, 3})) << "saving kept the channel rights";
}

TEST_F(AccountPages, AnAccountEditingItselfGivesItsCurrentPassword)
{
    const qint64 op = addOperator();
    logIn(QStringLiteral("op"), kOpPassword);
    openPage();
    const QString original = userRow(QStringLiteral("op"), QStringLiteral("Password"));
    const QString next = QStringLiteral("N3w-op-pw");
    QString wrongTip;
    bool locked = false;
    edit(QStringLiteral("op"), [&](const Editor &editor) {
        // All of it must hold at once: the current password is asked for and masked, the base
        // rights are disabled, and so is the channel in the group tree.
        locked = editor.current->isVisible() && editor.current->echoMode() == QLineEdit::Password &&
                 !editor.box("m_pChkAll")->isEnabled() && !editor.box("m_pChkLogOP")->isEnabled() &&
                 !(m_groupService->flags(m_groupService->getModelIndex(m_channels[0])) & Qt::ItemIsEnabled);
        // The new password is fine and only the current one is wrong, so the tip must be about
        // that field. Both new fields keep their text, and correcting the current password is
        // enough for the second press.
        editor.type(editor.current, QStringLiteral("not-it"));
        editor.type(editor.password, next);
        editor.type(editor.confirm, next);
        editor.pressOk();
        wrongTip = editor.tip->text();
        editor.type(editor.current, kOpPassword);
        editor.pressOk();
    });
    EXPECT_TRUE(locked) << "current password asked; own rights cannot be changed";
    EXPECT_EQ(wrongTip, QStringLiteral("T933"));
    drainDatabase();
    const QString after = userRow(QStringLiteral("op"), QStringLiteral("Password"));
    EXPECT_NE(after, original);
    EXPECT_TRUE(KXPasswordHash::verify(next, after));
    // The object of the logged-in account holds the stored hash too, and would be out of date if
    // only the table were updated.
    EXPECT_EQ(Model_ServiceLocator::getCurUser()->m_strPassword, after) << "the current account follows";
    // The editor disables the shared group tree itself, not a copy, so it would stay disabled for
    // its other users if this were not undone on closing.
    EXPECT_TRUE(m_groupService->flags(m_groupService->getModelIndex(m_channels[0])) & Qt::ItemIsEnabled)
        << "the page enables the group tree again";
    EXPECT_EQ(rights(op), expectedRights({0, 1, 2, 3}));
    // The hash in the table is put to use: the old password is refused and the new one logs in.
    EXPECT_FALSE(accounts()->userlogin(QStringLiteral("op"), kOpPassword, false, false, false));
    EXPECT_TRUE(accounts()->userlogin(QStringLiteral("op"), next, false, false, false));
}

TEST_F(AccountPages, DeletingSparesTheAdministratorAndRemovesAnOperatorWithItsRights)
{
    const qint64 op = addOperator();
    logIn(QStringLiteral("admin"), kAdminPassword);
    Widget_Account_Table *page = openPage();
    AccountCheckBoxTableView *view = page->tableView();
    // Sorted in the inner query, so that the joined names come in a fixed order and can be
    // compared as one text.
    const QString users =
        QStringLiteral("SELECT group_concat(Name) FROM (SELECT Name FROM TUser ORDER BY ID)");

    // Everything checked, the administrator among them: confirmed, refused, nothing deleted.
    AccountCheckBoxHeaderView *header = view->getHeaderView();
    // The header's box is painted as well, so the click goes to the place the header reports for
    // it.
    QTest::mouseClick(header->viewport(), Qt::LeftButton, Qt::NoModifier, header->boxRect().center());
    ASSERT_EQ(header->getCheckState(), Qt::Checked);
    ASSERT_EQ(accounts()->getCheckedItems().size(), 2);
    popupWatch().start();
    // The question comes before the check for the administrator: it is answered with yes, and the
    // deletion is then still refused as a whole, with op kept too.
    auto asked =
        onNextDialog([](QWidget *content) { qobject_cast<Widget_ConfirmBox *>(content)->yesRequest(); });
    QTest::mouseClick(page->deleteButton(), Qt::LeftButton);
    ASSERT_TRUE(*asked);
    EXPECT_TRUE(popupWatch().texts().contains(QStringLiteral("T941")));
    drainDatabase();
    EXPECT_EQ(sql(users), QStringLiteral("admin,op"));
    EXPECT_EQ(rights(op), expectedRights({0, 1, 2, 3}));

    // Nothing checked: told so, and no question.
    QTest::mouseClick(header->viewport(), Qt::LeftButton, Qt::NoModifier, header->boxRect().center());
    ASSERT_EQ(header->getCheckState(), Qt::Unchecked);
    QTest::mouseClick(page->deleteButton(), Qt::LeftButton);
    EXPECT_TRUE(popupWatch().texts().contains(QStringLiteral("T938")));
    popupWatch().stop();

    // The administrator's own row button is inert; the operator's asks, then deletes the account and its
    // rights.
    QSignalSpy deletes(view, &AccountCheckBoxTableView::delChnRow);
    clickRowButton(QStringLiteral("admin"), 1);
    EXPECT_EQ(deletes.count(), 0);
    asked = onNextDialog([](QWidget *content) { qobject_cast<Widget_ConfirmBox *>(content)->yesRequest(); });
    clickRowButton(QStringLiteral("op"), 1);
    EXPECT_EQ(deletes.count(), 1);
    // The signal is there as soon as the click returns, but the question may open later, so its
    // answer is waited for before the rows are counted.
    QTRY_VERIFY_WITH_TIMEOUT(*asked, kWaitMs);
    QTRY_COMPARE_WITH_TIMEOUT(view->model()->rowCount(), 1, kWaitMs);
    drainDatabase();
    EXPECT_EQ(sql(users), QStringLiteral("admin"));
    EXPECT_EQ(rights(op), QString());
}

} // namespace
// Under the client's style sheet each row's edit button stands out of its light row as a control must.
TEST_F(AccountPages, TheRowsEditButtonsShowOnTheLightRows)
{
    // Created before the page, so the page is shown and captured with the client's styles.
    const kxtest::ClientStyleSheet style;
    ASSERT_TRUE(style.loaded());
    addOperator();
    logIn(QStringLiteral("admin"), kAdminPassword);
    Widget_Account_Table *page = openPage();
    AccountCheckBoxTableView *view = page->tableView();
    // One capture serves both rows, taken once the page is exposed and its rows are laid out.
    const kxtest::PageShot shot = kxtest::PageShot::take(page);
    for (const QString &name : {QStringLiteral("admin"), QStringLiteral("op")}) {
        SCOPED_TRACE(name.toStdString());
        const int row = viewRowOf(name);
        ASSERT_GE(row, 0);
        const QRect cell =
            view->visualRect(view->model()->index(row, kxAccountTableBtnDelegate::kButtonColumn));
        const QRect button = kxAccountTableBtnDelegate::buttonRect(cell, 0);
        // The button's rectangle is relative to the viewport while the capture is addressed in
        // screen coordinates, so its corner is mapped first. Only the area of the edit button is
        // measured.
        const kxtest::TextContrast look = kxtest::textContrast(
            shot.region(QRect(view->viewport()->mapToGlobal(button.topLeft()), button.size())));
        EXPECT_GE(look.ratio, 3.0) << look.text.name().toStdString() << " on "
                                   << look.background.name().toStdString();
    }
}

} // namespace kxtest
