// The live-view page over the real models: its two modes (account login over the group tree, device-login
// mode over a devsim the registry's device entry logs in to), layouts and paging, the stream choices with
// their stored rows, the automatic opening of device-login mode, the page's leave and return, and the
// layout picker.
#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProcess>
#include <QRadioButton>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QToolButton>
#include <QTreeView>

#include <climits>

#include "widgets/CXmlLanguage.h"
#include "settings/DataBaseWrap.h"
#include "preview/KXPreview.h"
#include "preview/KXVideoScreen.h"
#include "widgets/KXVideoScreenLayout.h"
#include "widgets/KXVideoScreenLayoutMenu.h"
#include "preview/PreviewDevList.h"
#include "preview/PreviewMap.h"
#include "preview/PreviewVideo.h"
#include "preview/PreviewVideoFrame.h"
#include "settings/kxDataBase.h"
#include "support/DevsimDevice.h"
#include "support/EventSink.h"
#include "support/GridFixture.h"

using namespace kxpreview_test;

namespace {

// Finds any widget by object name and gives null when there is none. Callers that need a concrete
// class use static_cast, which checks nothing, so the name has to belong to a widget of that
// class.
QWidget *child(const QWidget &page, const char *name)
{
    return page.findChild<QWidget *>(QLatin1String(name));
}

// The stream buttons share the object name the style sheet addresses; they come in form order.
QList<QToolButton *> streamButtons(const QWidget &page)
{
    // The callers go by position: index 0 is the main stream's button and index 1 the sub
    // stream's.
    return page.findChildren<QToolButton *>(QStringLiteral("streamBtn"));
}

void pressEnter(QWidget *page)
{
    // sendEvent() delivers at once and does not take ownership, so the event can live on the stack
    // and its effects are there on return. The key goes to the page itself and not to the page
    // number field.
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QApplication::sendEvent(page, &press);
}

} // namespace

class LiveViewPage : public GridTest
{
protected:
    void TearDown() override
    {
        m_page.reset();
        GridTest::TearDown(); // the entries log out while their devices still answer
        // The devsims may stop only now that the page and the entries are done with them.
        m_devsims.clear();
        // The wrapper is released before the path is reset, because a database thread keeps the
        // file it opened at its start. The next test then starts with neither this thread nor this
        // path.
        DataBaseWrap::releaseDbWrap();
        kxDataBase::setDatabaseFile(QString());
    }

    KXPreview *showPage()
    {
        // The new page is built before the assignment destroys an earlier one. Tests that need the
        // old page gone first, or the new one kept hidden, set m_page themselves.
        m_page = std::make_unique<KXPreview>();
        m_page->resize(1280, 800);
        m_page->show();
        QCoreApplication::processEvents();
        return m_page.get();
    }

    kxdev_test::DevsimDevice *startDevsim(std::vector<std::string> options)
    {
        // The fixture owns the device, and the returned pointer stays good while the vector grows,
        // since the vector moves just the unique_ptr. Null means the devsim did not start.
        m_devsims.push_back(std::make_unique<kxdev_test::DevsimDevice>());
        return m_devsims.back()->startDevsim(std::move(options)) ? m_devsims.back().get() : nullptr;
    }

    /** Device-login mode, set through the registry: its own device entry logs in to a devsim. */
    DeviceIteminfo *logInDeviceLoginEntry(std::vector<std::string> options)
    {
        kxdev_test::DevsimDevice *dev = startDevsim(std::move(options));
        if (!dev)
            return nullptr;
        // The login type is a static, so it holds beyond this call: pages built afterwards come up
        // in device-login mode. That is why the tests call this helper before they build their
        // page.
        Model_ServiceLocator::kx_nLoginType = 1;
        DeviceIteminfo *entry = Model_ServiceLocator::getDevForDevLogin();
        if (!entry)
            return nullptr;
        // The registry's entry is pointed at the devsim by hand: the loopback address, the port
        // the devsim reports and the password it was given.
        entry->CreateConnection();
        entry->m_strAddress = QStringLiteral("127.0.0.1");
        entry->m_nPort = quint16(dev->port());
        entry->m_strUser = QStringLiteral("admin");
        entry->m_strPassword = dev->password;
        // A finished login is not enough, because the channel list can arrive after it. Callers
        // index m_lstChannels straight away, so the entry is returned once that list has something
        // in it.
        if (!LiveModels::logIn(entry) || !eventually([entry] { return !entry->m_lstChannels.isEmpty(); }))
            return nullptr;
        return entry;
    }

    /** A database of the shipped schema whose TGroupChannel rows hold channels (ids as the items). */
    bool useDatabase(const QList<kxChannelData *> &channels)
    {
        m_dbFile = m_dbDir.filePath(QStringLiteral("kxclient.db"));
        // QFile::copy does not overwrite, so this can succeed once per test; each test has its own
        // temporary folder.
        if (!QFile::copy(QStringLiteral(KX_DEFAULT_DB), m_dbFile))
            return false;
        // The copy takes over the permissions of the shipped file. If that one is read-only, the
        // inserts and the program's own writes would fail without this.
        QFile::setPermissions(m_dbFile, QFile::ReadOwner | QFile::WriteOwner);
        for (kxChannelData *ch : channels) {
            // Chained arg() calls fill the lowest numbered place still open, so they have to
            // follow the order of the columns.
            sql(QStringLiteral("INSERT INTO TGroupChannel(ID, Name, GroupID, DeviceID, NO, StreamType) "
                               "VALUES(%1, '%2', %3, %4, %5, %6);")
                    .arg(ch->getID())
                    .arg(ch->itemName())
                    .arg(ch->getGroupID())
                    .arg(ch->m_nDeviceID)
                    .arg(ch->getChNo())
                    .arg(ch->getStreamType()));
        }
        // The database thread opens the file it is told at its start.
        DataBaseWrap::releaseDbWrap();
        kxDataBase::setDatabaseFile(m_dbFile);
        return true;
    }

    // Runs the statement in the sqlite3 command line tool, which must be on the path, so the
    // result shows what really reached the file and not what the program holds in memory. The
    // .timeout lets the tool wait up to 5 seconds while the program has the database locked.
    // Output is trimmed so that it compares without the final line break.
    QString sql(const QString &text) const
    {
        QProcess tool;
        tool.start(QStringLiteral("sqlite3"),
                   {QStringLiteral("-cmd"), QStringLiteral(".timeout 5000"), m_dbFile, text});
        tool.waitForFinished(20000);
        return QString::fromUtf8(tool.readAllStandardOutput()).trimmed();
    }

    std::unique_ptr<KXPreview> m_page;
    // Members are destroyed in reverse order, which by itself would stop the devsims before the
    // page goes. TearDown therefore clears them explicitly in the order it needs.
    std::vector<std::unique_ptr<kxdev_test::DevsimDevice>> m_devsims;
    QTemporaryDir m_dbDir;
    QString m_dbFile;
};

TEST_F(LiveViewPage, AccountLoginShowsTheTreeWithoutTheDeviceControlsAndOffersEveryLayout)
{
    KXPreview *page = showPage();
    EXPECT_EQ(page->objectName(), QStringLiteral("KXPreview")) << "the shell renames it";
    for (const char *hidden :
         {"frame", "m_pListCh", "m_pBtnOpenAll", "m_pBtnLight", "m_pBtnBuzzer", "m_pBtnDevTalk"})
        EXPECT_FALSE(child(*page, hidden)->isVisible()) << hidden;
    for (const char *shown :
         {"m_pGroupTree", "m_pBtnView", "m_pBtnSaveView", "m_pComSwitch", "m_pBtnAutoSwitchScreen",
          "m_pComSwitchScale", "m_pBtnLayout", "m_pBtnStopAll", "m_pStackRight"})
        EXPECT_TRUE(child(*page, shown)->isVisible()) << shown;
    auto *left = static_cast<QStackedWidget *>(child(*page, "m_pStackLeft"));
    EXPECT_EQ(left->currentWidget(), child(*page, "m_pWidgetGroup"));
    // The switch must turn the stacked widget beside it, so the test compares the current panel
    // before and after the click.
    static_cast<QRadioButton *>(child(*page, "m_pBtnView"))->click();
    EXPECT_EQ(left->currentWidget(), child(*page, "m_pWidgetView"));
    EXPECT_EQ(page->viewCounts().size(), 18);
    EXPECT_EQ(page->currentLayoutIndex(), 1);
    EXPECT_EQ(page->videoScreen()->normalLayout(), KXVideoScreenLayoutManager::instance()->getLayout(1));
    ASSERT_EQ(streamButtons(*page).size(), 3);
    EXPECT_TRUE(streamButtons(*page).at(1)->isChecked()) << "the sub stream outside device-login mode";
    // The stream choice is a static of the page class, where 1 is the sub stream and 0 the main
    // stream. It must agree with the button that is checked.
    EXPECT_EQ(KXPreview::s_streamType, 1);

    // The layout button opens the picker above it, with all 18 entries.
    static_cast<QToolButton *>(child(*page, "m_pBtnLayout"))->click();
    KXVideoScreenLayoutMenu *menu = page->layoutMenu();
    ASSERT_TRUE(eventually([menu] { return menu->isVisible(); }));
    for (int i = 0; i < KXVideoScreenLayoutMenu::kEntryCount; ++i)
        EXPECT_TRUE(menu->entry(i)->isVisible()) << i;
    const QWidget *button = child(*page, "m_pBtnLayout");
    // QRect::right() is the last pixel inside the rectangle, while the mapped point is the first
    // one past the button. For a button at 1000 with width 40 that point is 1040, and the menu's
    // right edge must be 1039.
    EXPECT_EQ(menu->geometry().right(), button->mapToGlobal(QPoint(button->width(), 0)).x() - 1);
    EXPECT_LE(menu->geometry().bottom(), button->mapToGlobal(QPoint(0, 0)).y());
    menu->entry(8)->click();
    // Two entries offer 13 views, so the choice has to travel as an index; a view count could not
    // tell them apart.
    EXPECT_EQ(page->currentLayoutIndex(), 8) << "the second 13-view entry";
    menu->hide();
}

// The layout picker is a window of its own that shows only on the layout button: the page makes it on the
// button's first click, and it switches the page's layout then.
TEST_F(LiveViewPage, TheLayoutPickerIsMadeOnTheLayoutButtonsFirstClick)
{
    // Collects the pickers among all top-level widgets of the application. The test compares
    // counts with the one taken at its start, so a picker that exists already does not disturb it.
    const auto pickers = [] {
        QList<KXVideoScreenLayoutMenu *> found;
        for (QWidget *top : QApplication::topLevelWidgets())
            if (auto *menu = qobject_cast<KXVideoScreenLayoutMenu *>(top))
                found << menu;
        return found;
    };
    const int before = pickers().size();
    KXPreview *page = showPage();
    EXPECT_EQ(pickers().size(), before) << "no picker with the page";

    static_cast<QToolButton *>(child(*page, "m_pBtnLayout"))->click();
    const QList<KXVideoScreenLayoutMenu *> made = pickers();
    ASSERT_EQ(made.size(), before + 1);
    KXVideoScreenLayoutMenu *menu = page->layoutMenu();
    EXPECT_TRUE(made.contains(menu));
    ASSERT_TRUE(eventually([menu] { return menu->isVisible(); }));
    menu->entry(4)->click();
    EXPECT_EQ(page->currentLayoutIndex(), 4);
    EXPECT_EQ(page->videoScreen()->normalLayout(), KXVideoScreenLayoutManager::instance()->getLayout(4));
    menu->hide();
    // A second click must show the same menu again, so neither the number of pickers nor the
    // pointer may change.
    static_cast<QToolButton *>(child(*page, "m_pBtnLayout"))->click();
    EXPECT_EQ(pickers().size(), before + 1) << "one picker for the page's life";
    EXPECT_EQ(page->layoutMenu(), menu);
    menu->hide();
}

TEST_F(LiveViewPage, LayoutRequestsTakeTheFirstLayoutWithEnoughViewsAndNeverReadPastTheList)
{
    KXPreview *page = showPage();
    // The view counts have 18 entries, indexes 0 to 17, the last being 128. A request for 200
    // finds none large enough and gives 18, an index that the layout manager still has a layout
    // for.
    struct Case
    {
        int views;
        int index;
    };
    // 200 views: one past the last view count, the layout manager's 128-view layout.
    for (const Case &c : {Case{11, 7}, Case{10, 5}, Case{200, 18}, Case{1, 0}}) {
        SCOPED_TRACE(c.views);
        EXPECT_EQ(page->layoutIndexForViews(c.views), c.index);
        // The signal is raised by hand in place of the grid, to show that a request made this way
        // ends in the same index as the plain lookup above.
        emit page->videoScreen()->ChangeScreenLayoutRequest(c.views);
        EXPECT_EQ(page->currentLayoutIndex(), c.index);
        EXPECT_EQ(page->videoScreen()->normalLayout(),
                  KXVideoScreenLayoutManager::instance()->getLayout(c.index));
    }
    EXPECT_EQ(page->viewCountOf(17), 128);
    EXPECT_EQ(page->viewCountOf(18), INT_MAX) << "past the list: more views than any main-stream limit";
    EXPECT_EQ(page->viewCountOf(-1), INT_MAX);

    // The current index again changes nothing: the grid is not laid out anew.
    QSignalSpy pages(page->videoScreen(), &KXVideoScreen::updatePageInfoRequest);
    // The last case of the loop asked for 1 view and left the page at index 0, so this call names
    // the layout that is already in place.
    page->switchScreenLayout(0);
    EXPECT_EQ(pages.size(), 0);
}

TEST_F(LiveViewPage, EnterInThePageFieldTurnsToThatPageOrSaysTheNumberIsMissing)
{
    // Channels in cells 0 and 23 give the 4-view layout six pages.
    DeviceIteminfo *device = addDevice(QStringLiteral("dev"));
    kxGroupData *group = addGroup(QStringLiteral("paged"));
    KXPreview *page = showPage();
    auto *field = static_cast<QLineEdit *>(child(*page, "m_pEditPage"));
    KXVideoScreen *grid = page->videoScreen();
    MainViewStatus saved;
    // Index 1 is the 4-view layout. Cell 23 then lies on page 23 / 4 = 5 counted from zero, which
    // makes six pages, and restoring has to be complete before the field can turn to one of them.
    saved.screenIndex = 1;
    saved.streams << savedCell(addChannel(group, device, 0)->getID(), 0)
                  << savedCell(addChannel(group, device, 1)->getID(), 23);
    page->restoreLastStatus(saved);
    ASSERT_TRUE(eventually([grid] { return grid->screenPageCount() == 6; }));
    field->setText(QStringLiteral("5"));
    pressEnter(page);
    // The field counts pages from 1 and pageStart() is the page's first cell counted from 0, so
    // page 5 starts at (5 - 1) * 4 = 16.
    EXPECT_EQ(grid->pageStart(), 4 * 4) << "page index 4 of the 4-view layout";
    EXPECT_EQ(field->text(), QStringLiteral("5"));
    EXPECT_EQ(lastPopupText(), QString());

    field->clear();
    pressEnter(page);
    EXPECT_EQ(lastPopupText(), LoadStringFromID(195));
    EXPECT_EQ(grid->pageStart(), 16) << "the page stays";

    // The numbers differ from the grid's real state on purpose of the check: page index 2 must
    // read 3, and the count 7 must appear although the grid has six pages, so the display follows
    // the signal alone.
    emit grid->updatePageInfoRequest(2, 7);
    EXPECT_EQ(field->text(), QStringLiteral("3"));
    EXPECT_EQ(static_cast<QLabel *>(child(*page, "m_pLabPage"))->text(), QStringLiteral("/7"));
}

TEST_F(LiveViewPage, DeviceLoginWithAnEightChannelRecorderOffersLayoutsUpToNineAndOpensOnce)
{
    DeviceIteminfo *entry = logInDeviceLoginEntry({"--kind", "nvr", "--channels", "8"});
    ASSERT_NE(entry, nullptr);
    KXPreview *page = showPage();
    for (const char *hidden : {"m_pGroupTree", "m_pBtnView", "m_pBtnSaveView", "m_pComSwitch",
                               "m_pBtnAutoSwitchScreen", "m_pComSwitchScale", "m_pBtnLight", "m_pBtnBuzzer"})
        EXPECT_FALSE(child(*page, hidden)->isVisible()) << hidden;
    for (const char *shown : {"frame", "m_pListCh", "m_pBtnOpenAll", "m_pBtnGroup", "m_pBtnPTZ"})
        EXPECT_TRUE(child(*page, shown)->isVisible()) << shown;
    auto *list = static_cast<PreviewDevList *>(child(*page, "m_pListCh"));
    EXPECT_EQ(list->count(), 8);
    EXPECT_EQ(page->viewCounts().size(), 17);
    KXVideoScreenLayoutMenu *menu = page->layoutMenu();
    // The menu has not been shown here, so isVisible() would be false for each entry.
    // isVisibleTo() tells whether the entry would appear once the menu does.
    for (int i = 0; i < KXVideoScreenLayoutMenu::kEntryCount; ++i)
        EXPECT_EQ(menu->entry(i)->isVisibleTo(menu), KXVideoScreenLayoutMenu::entryViews(i) <= 9) << i;
    // The width is 45 for each of the five entries plus 20, which is 245, and the entries fit into
    // one row.
    EXPECT_EQ(menu->size(), QSize(45 * 5 + 20, 84)) << "five entries of 1 to 9 views";

    // The entry reports its channels at every login: the page opens the device after the first one only.
    // Opening the device lays the grid out for its 8 channels, which shows whether the page opened it.
    KXVideoScreen *grid = page->videoScreen();
    entry->logout();
    ASSERT_TRUE(LiveModels::logIn(entry));
    ASSERT_TRUE(eventually([grid] { return usedCells(*grid).size() == 8; }));
    EXPECT_EQ(page->currentLayoutIndex(), 3) << "the layout of 8 views";
    // Layout 0 serves as a marker: if the page opened the device again, the 8 channels would bring
    // index 3 back.
    page->switchScreenLayout(0);
    entry->logout();
    ASSERT_TRUE(LiveModels::logIn(entry));
    // That nothing happens cannot be awaited as a condition, so events are run for a fixed time
    // before the index is read.
    kxdev_test::drainEvents(500);
    EXPECT_EQ(page->currentLayoutIndex(), 0) << "opened only the first time";
    entry->updateChannelsStates(2, 0, true); // the device reports a digital channel online
    EXPECT_TRUE(eventually([page] { return page->currentLayoutIndex() == 3; }));
}

TEST_F(LiveViewPage, DeviceLoginChannelsOpenWhenThePageShowsAfterALoginItDidNotSeeOnTheScreen)
{
    // As the client starts in device-login mode: the login is done before the page exists.
    DeviceIteminfo *entry = logInDeviceLoginEntry({"--kind", "nvr", "--channels", "4"});
    ASSERT_NE(entry, nullptr);
    m_page = std::make_unique<KXPreview>();
    m_page->resize(1280, 800);
    // Starting from one view makes an opening visible, since 4 channels move the page to index 1.
    m_page->switchScreenLayout(0);
    KXVideoScreen *grid = m_page->videoScreen();
    // Gives a wrong opening time to happen before the grid is found empty.
    kxdev_test::drainEvents(300);
    EXPECT_TRUE(usedCells(*grid).isEmpty()) << "nothing opens off the screen";
    m_page->show();
    ASSERT_TRUE(eventually([grid] { return usedCells(*grid).size() == 4; }));
    EXPECT_EQ(m_page->currentLayoutIndex(), 1) << "the layout of 4 views";
    kxChannelData *first = entry->m_lstChannels.at(0);
    EXPECT_TRUE(eventually([first] {
        PreviewVideo *cell = PreviewMap::getPreviewVideo(first);
        return cell && cell->isPreviewing();
    }));
    // The catch-up is done: showing the page again opens nothing.
    m_page->switchScreenLayout(0);
    m_page->hide();
    m_page->show();
    kxdev_test::drainEvents(500);
    EXPECT_EQ(m_page->currentLayoutIndex(), 0);

    // A login reported while the page exists off the screen.
    m_page.reset();
    entry->logout();
    m_page = std::make_unique<KXPreview>();
    m_page->resize(1280, 800);
    m_page->switchScreenLayout(0);
    grid = m_page->videoScreen();
    ASSERT_TRUE(LiveModels::logIn(entry));
    // The channels must be known before the grid is checked, or it would be empty simply because
    // there was nothing to open yet.
    ASSERT_TRUE(eventually([entry] { return !entry->m_lstChannels.isEmpty(); }));
    kxdev_test::drainEvents(300);
    EXPECT_TRUE(usedCells(*grid).isEmpty());
    m_page->show();
    EXPECT_TRUE(eventually([grid] { return usedCells(*grid).size() == 4; }));
}

TEST_F(LiveViewPage, AnIpCameraWithoutPtzCollapsesTheLeftPanel)
{
    // Bit 9 of the word at 228 hides PTZ; kind 4 is an IP camera.
    DeviceIteminfo *entry =
        logInDeviceLoginEntry({"--kind", "ipc", "--channels", "1", "--devinfo", "229=02"});
    // The option sets byte 229 to 02, which is bit 1 of the second byte of the word at 228. In
    // little-endian order that is bit 8 + 1 = 9 of the word, the one named above.
    ASSERT_NE(entry, nullptr);
    ASSERT_TRUE(entry->isIPCDevice());
    KXPreview *page = showPage();
    for (const char *hidden : {"m_pBtnGroup", "m_pBtnPTZ", "m_pLeftWidget"})
        EXPECT_FALSE(child(*page, hidden)->isVisible()) << hidden;
    EXPECT_EQ(page->findChildren<QToolButton *>(QStringLiteral("showorhide")).size(), 2);
    for (QToolButton *toggle : page->findChildren<QToolButton *>(QStringLiteral("showorhide"))) {
        // Two buttons share this object name. The panel's toggle is told apart by its maximum
        // width of 10 and its empty text.
        if (toggle->maximumWidth() == 10 && toggle->text().isEmpty()) {
            EXPECT_FALSE(toggle->isVisible()) << "the panel toggle";
        }
    }
    ASSERT_EQ(streamButtons(*page).size(), 3);
    // The IP camera is the exception to the default seen in account login, where the button at
    // index 1 is checked.
    EXPECT_TRUE(streamButtons(*page).at(0)->isChecked()) << "the main stream for an IP camera";
    EXPECT_EQ(KXPreview::s_streamType, 0);
}

TEST_F(LiveViewPage, AMainStreamLimitOfOneRefusesTheListsMainStreamAndDisablesLargerLayouts)
{
    // PreviewNum (byte 430) = 1: one main stream at a time.
    DeviceIteminfo *entry =
        logInDeviceLoginEntry({"--kind", "nvr", "--channels", "4", "--devinfo", "430=01"});
    ASSERT_NE(entry, nullptr);
    ASSERT_TRUE(entry->m_bLimitMainStream);
    ASSERT_EQ(entry->m_nMainStreamLimit, 1);
    KXPreview *page = showPage();
    KXVideoScreen *grid = page->videoScreen();
    static_cast<QToolButton *>(child(*page, "m_pBtnOpenAll"))->click();
    ASSERT_TRUE(eventually([grid] { return !usedCells(*grid).isEmpty(); }));
    QToolButton *mainButton = streamButtons(*page).at(0);

    page->switchScreenLayout(0);
    EXPECT_TRUE(mainButton->isEnabled()) << "one view within the limit";
    // Device-login mode has 17 view counts, indexes 0 to 16, so index 17 has no count of its own.
    // It must be treated as more views than the limit and not be read from the list.
    page->switchScreenLayout(17); // past the view-count list of device-login mode
    EXPECT_FALSE(mainButton->isEnabled());
    page->switchScreenLayout(4);
    EXPECT_FALSE(mainButton->isEnabled()) << "9 views over the limit";

    // One cell plays the main stream: the list's main stream is refused, even for that channel.
    kxChannelData *first = entry->m_lstChannels.at(0);
    ASSERT_TRUE(eventually([first] {
        PreviewVideo *cell = PreviewMap::getPreviewVideo(first);
        return cell && cell->isPreviewing();
    }));
    // The stream is switched on the cell directly, past the list and its limit check. The static
    // counter then stands at 1, which uses up the device's limit for the attempts below.
    PreviewMap::getPreviewVideo(first)->setStreamType(0);
    ASSERT_EQ(PreviewVideo::s_mainStreamNum, 1);
    auto *list = static_cast<PreviewDevList *>(child(*page, "m_pListCh"));
    // Row 1 is a channel that would be a second main stream. Row 0 is the one whose cell already
    // plays it, and it is refused as well.
    for (int row : {1, 0}) {
        SCOPED_TRACE(row);
        list->setCurrentRow(row);
        list->mainStreamAction()->trigger();
        EXPECT_EQ(lastPopupText(), LoadStringFromID(284));
        EXPECT_EQ(entry->m_lstChannels.at(1)->getStreamType(), 1u);
    }
    // The sub stream passes and switches that channel's cell.
    list->setCurrentRow(0);
    list->subStreamAction()->trigger();
    EXPECT_EQ(first->getStreamType(), 1u);
    EXPECT_EQ(PreviewMap::getPreviewVideo(first)->getStreamType(), 1);
}

TEST_F(LiveViewPage, AGroupsMainStreamIsStoredForEveryChannelAndSwitchesOnlyThePlayingCells)
{
    kxdev_test::DevsimDevice *dev = startDevsim({"--kind", "nvr", "--channels", "5"});
    ASSERT_NE(dev, nullptr);
    DeviceIteminfo *entry = m_models->addDevsimDevice(QStringLiteral("nvr"), *dev);
    ASSERT_TRUE(LiveModels::logIn(entry));
    kxGroupData *group = addGroup(QStringLiteral("five"));
    QList<kxChannelData *> channels;
    for (int i = 0; i < 5; ++i) {
        channels << addChannel(group, entry, i);
        // The choice starts at 1 for all channels, so a 0 afterwards can only come from the
        // group's command.
        channels.last()->setStreamType(1);
    }
    ASSERT_TRUE(useDatabase(channels));
    KXPreview *page = showPage();
    KXVideoScreen *grid = page->videoScreen();
    // openChannel() fills the selected cell. Channels 1 and 3 go to cells 0 and 1, so channel
    // numbers and cell numbers differ and a mix-up between them would show.
    grid->setSelectedVideo(grid->cellAt(0));
    grid->openChannel(channels.at(1));
    grid->setSelectedVideo(grid->cellAt(1));
    grid->openChannel(channels.at(3));
    ASSERT_TRUE(eventually([&] {
        PreviewVideo *a = PreviewMap::getPreviewVideo(channels.at(1));
        PreviewVideo *b = PreviewMap::getPreviewVideo(channels.at(3));
        return a && b && a->isPreviewing() && b->isPreviewing();
    }));

    auto *tree = static_cast<QTreeView *>(child(*page, "m_pGroupTree"));
    QModelIndex groupRow;
    // The group is searched by its text through the tree's own model, one level below the top
    // rows, because setCurrentIndex() needs an index of the model that the view shows.
    for (int row = 0; row < tree->model()->rowCount(tree->rootIndex()) && !groupRow.isValid(); ++row) {
        const QModelIndex top = tree->model()->index(row, 0, tree->rootIndex());
        for (int sub = 0; sub < tree->model()->rowCount(top); ++sub) {
            if (tree->model()->index(sub, 0, top).data().toString() == QStringLiteral("five"))
                groupRow = tree->model()->index(sub, 0, top);
        }
    }
    ASSERT_TRUE(groupRow.isValid());
    tree->setCurrentIndex(groupRow);
    page->mainStreamAll();

    // The inner SELECT puts the rows in channel order, so the joined text reads channel by
    // channel. All five are stored as main stream, including the three that are not playing.
    EXPECT_EQ(
        sql(QStringLiteral("SELECT group_concat(StreamType, ',') FROM (SELECT StreamType FROM TGroupChannel "
                           "ORDER BY NO)")),
        QStringLiteral("0,0,0,0,0"));
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(channels.at(i)->getStreamType(), 0u) << i;
        PreviewVideo *cell = PreviewMap::getPreviewVideo(channels.at(i));
        // Changing the stream of the group must not open anything: channels 0, 2 and 4 still have
        // no cell.
        EXPECT_EQ(cell != nullptr, i == 1 || i == 3) << i;
        if (cell) {
            EXPECT_EQ(cell->getStreamType(), 0) << i;
        }
    }

    // The table is gone: the write fails, the old choice stays and the cell is not touched.
    sql(QStringLiteral("DROP TABLE TGroupChannel;"));
    // The channel is on the main stream by now, so a sub stream request that took effect would
    // turn both values from 0 to 1.
    page->subStream(channels.at(1));
    EXPECT_EQ(lastPopupText(), LoadStringFromID(242));
    EXPECT_EQ(channels.at(1)->getStreamType(), 0u);
    EXPECT_EQ(PreviewMap::getPreviewVideo(channels.at(1))->getStreamType(), 0);
}

TEST_F(LiveViewPage, LeavingTheTabPausesThePlayingCellsAndReturningRestartsExactlyThose)
{
    kxdev_test::DevsimDevice *dev = startDevsim({"--kind", "nvr", "--channels", "3"});
    ASSERT_NE(dev, nullptr);
    DeviceIteminfo *entry = m_models->addDevsimDevice(QStringLiteral("nvr"), *dev);
    ASSERT_TRUE(LiveModels::logIn(entry));
    kxGroupData *group = addGroup(QStringLiteral("three"));
    QList<kxChannelData *> channels;
    for (int i = 0; i < 3; ++i)
        channels << addChannel(group, entry, i);
    KXPreview *page = showPage();
    KXVideoScreen *grid = page->videoScreen();
    for (int i = 0; i < channels.size(); ++i) {
        grid->setSelectedVideo(grid->cellAt(i));
        grid->openChannel(channels.at(i));
    }
    ASSERT_TRUE(eventually([&] {
        for (kxChannelData *ch : channels) {
            PreviewVideo *cell = PreviewMap::getPreviewVideo(ch);
            if (!cell || !cell->isPreviewing())
                return false;
        }
        return true;
    }));
    // The third stops before the tab is left: it stays stopped when the tab returns.
    PreviewVideo *stopped = PreviewMap::getPreviewVideo(channels.at(2));
    // Pausing the player directly does not go through the page, so this cell does not get the mark
    // that the page uses to find the cells it has to restart.
    stopped->pausePlayer();
    ASSERT_FALSE(stopped->isPreviewing());

    // True stands for leaving the tab and false for coming back. Leaving pauses the playing cells
    // and marks them as paused by the page.
    page->openOrClosePreviewForPageChange(true);
    for (int i = 0; i < 2; ++i) {
        PreviewVideo *cell = PreviewMap::getPreviewVideo(channels.at(i));
        EXPECT_FALSE(cell->isPreviewing()) << i;
        EXPECT_TRUE(cell->isPagePaused()) << i;
    }
    EXPECT_FALSE(stopped->isPagePaused());

    page->openOrClosePreviewForPageChange(false);
    EXPECT_TRUE(eventually([&] {
        return PreviewMap::getPreviewVideo(channels.at(0))->isPreviewing() &&
               PreviewMap::getPreviewVideo(channels.at(1))->isPreviewing();
    }));
    // Read after the other two cells are playing again, when the return has already taken effect.
    EXPECT_FALSE(stopped->isPreviewing()) << "not paused by the page: not restarted";
    // The marks must be gone after the return, or a later return could restart a cell that was
    // stopped in the meantime.
    for (int i = 0; i < 2; ++i)
        EXPECT_FALSE(PreviewMap::getPreviewVideo(channels.at(i))->isPagePaused()) << i;
}

TEST(LayoutPicker, HidesTheEntriesAboveTheViewsAndSizesItself)
{
    struct Case
    {
        int views;
        int shown;
        QSize size;
    };
    for (const Case &c : {Case{16, 11, {290, 148}}, Case{4, 2, {110, 84}}, Case{6, 3, {155, 84}},
                          Case{9, 5, {245, 84}}, Case{128, 18, {290, 276}}}) {
        SCOPED_TRACE(c.views);
        // Each case needs a menu of its own, because entries once hidden are not brought back by a
        // later call with a higher number.
        KXVideoScreenLayoutMenu menu;
        menu.setLayoutNums(c.views);
        int shown = 0;
        for (int i = 0; i < KXVideoScreenLayoutMenu::kEntryCount; ++i)
            shown += menu.entry(i)->isVisibleTo(&menu) ? 1 : 0;
        // The widths follow from 45 pixels an entry plus 20: two entries give 110 and three give
        // 155. At 16 views, 11 entries are shown but the width is 290, so a row holds six and the
        // rest wrap.
        EXPECT_EQ(shown, c.shown);
        EXPECT_EQ(menu.size(), c.size);
    }
    // Hidden entries stay hidden when a later call allows more.
    KXVideoScreenLayoutMenu menu;
    menu.setLayoutNums(4);
    menu.setLayoutNums(128);
    // Entry 2 is the 6-view layout. The first call with 4 hid it, and the call with 128 leaves it
    // hidden.
    EXPECT_FALSE(menu.entry(2)->isVisibleTo(&menu));
    EXPECT_EQ(menu.entry(0)->objectName(), QStringLiteral("toolbutton"));
    QSignalSpy chosen(&menu, &KXVideoScreenLayoutMenu::currentIndexChanged);
    menu.entry(7)->click();
    menu.entry(8)->click();
    // Entries 7 and 8 must each report their own index, once per click.
    ASSERT_EQ(chosen.size(), 2);
    EXPECT_EQ(chosen.at(0).at(0).toInt(), 7);
    EXPECT_EQ(chosen.at(1).at(0).toInt(), 8);
}
