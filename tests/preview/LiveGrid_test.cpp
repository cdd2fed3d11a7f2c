// The grid with live cells of devsim channels, driven by a real pointer and keyboard (xdotool) on the
// test's own display.
#include <algorithm>

#include <QDrag>
#include <QHBoxLayout>
#include <QListWidget>
#include <QMimeData>
#include <QMouseEvent>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTest>
#include <QTreeView>

#include "devicesdk/DeviceSdk.h"
#include "settings/KXAppSettings.h"
#include "preview/KXVideoScreenLayout.h"
#include "preview/PreviewVideo.h"
#include "preview/PreviewVideoFrame.h"
#include "support/DevsimDevice.h"
#include "support/GridFixture.h"
#include "support/LogRecorder.h"
#include "support/XPointer.h"

using namespace kxpreview_test;

namespace {

// A tree over the group model that drags its rows as the page's group tree does: item kind and id.
class GroupTreeView : public QTreeView
{
protected:
    void startDrag(Qt::DropActions) override
    {
        const QModelIndex index = currentIndex();
        auto *model = kxTreeModel::liveModel(index.model());
        kxItemData *item = model ? model->objectPointFromIndex(index) : nullptr;
        if (!item)
            return;
        auto *data = new QMimeData;
        data->setData(QLatin1String(KXVideoScreen::kGroupTreeDragFormat),
                      KXVideoScreen::encodeGroupTreeDrag(item->getTreeItemType(), item->getID()));
        auto *drag = new QDrag(this);
        drag->setMimeData(data);
        drag->exec(Qt::MoveAction);
    }
};

// The channel list of device-login mode: its drags name the row as text.
class ChannelListView : public QListWidget
{
protected:
    void startDrag(Qt::DropActions) override
    {
        auto *data = new QMimeData;
        data->setData(QLatin1String(KXVideoScreen::kGroupTreeDragFormat),
                      KXVideoScreen::encodeGroupTreeDrag(kxItemData::Channel, 0));
        data->setText(QString::number(currentRow()));
        auto *drag = new QDrag(this);
        drag->setMimeData(data);
        drag->exec(Qt::MoveAction);
    }
};

QPoint centreOf(const QWidget *widget)
{
    return widget->mapToGlobal(widget->rect().center());
}

} // namespace

class LiveGrid : public GridTest
{
protected:
    void TearDown() override
    {
        m_pointer.stop();
        m_window.reset();
        GridTest::TearDown(); // the entries log out while their devices still answer
        m_devsims.clear();
    }

    /** A devsim of channels channels (extra options added) and a device entry logged in to it. */
    DeviceIteminfo *loggedInDevsim(int channels, std::vector<std::string> extra = {})
    {
        DeviceIteminfo *entry = devsimEntry(channels, std::move(extra));
        return entry && LiveModels::logIn(entry) ? entry : nullptr;
    }

    /** A devsim of channels channels (extra options added) and a device entry for it, not logged in. */
    DeviceIteminfo *devsimEntry(int channels, std::vector<std::string> extra = {})
    {
        m_devsims.push_back(std::make_unique<kxdev_test::DevsimDevice>());
        extra.insert(extra.begin(), {"--channels", std::to_string(channels)});
        if (!m_devsims.back()->startDevsim(extra))
            return nullptr;
        return m_models->addDevsimDevice(QStringLiteral("devsim%1").arg(m_devsims.size()), *m_devsims.back());
    }

    /** A device entry whose devsim (channels channels) is started only by logInLate. */
    DeviceIteminfo *lateEntry(int channels)
    {
        m_devsims.push_back(std::make_unique<kxdev_test::DevsimDevice>());
        m_late = {m_devsims.back().get(), channels};
        return m_models->addDevsimDevice(QStringLiteral("late"), *m_devsims.back());
    }

    /** Starts the late entry's devsim and logs the entry in to it. */
    bool logInLate(DeviceIteminfo *entry)
    {
        if (!m_late.first ||
            !m_late.first->startDevsim({"--kind", "nvr", "--channels", std::to_string(m_late.second)}))
            return false;
        entry->m_nPort = quint16(m_late.first->port());
        return LiveModels::logIn(entry);
    }

    /** A saved grid: a deleted channel in cell 1, an online device's channel selected in cell 5 (maximised,
     * the page starting there), and late's channel in cell 6. The channels it names are in m_saved. */
    MainViewStatus savedWithALateDevice(DeviceIteminfo *late)
    {
        DeviceIteminfo *online = loggedInDevsim(1);
        EXPECT_NE(online, nullptr);
        kxGroupData *group = addGroup(QStringLiteral("saved"));
        m_saved = {channelsOf(group, online, 1).first(), addChannel(group, late, 0, kxChannelData::Offline)};
        MainViewStatus saved;
        saved.screenBeginIndex = 5;
        saved.isScreenEnlarge = 1;
        saved.streams << savedCell(99999, 1) << savedCell(m_saved.first->getID(), 5, true)
                      << savedCell(m_saved.second->getID(), 6);
        return saved;
    }

    /** Channel items 0..count-1 of a logged-in device in group, online. */
    QList<kxChannelData *> channelsOf(kxGroupData *group, DeviceIteminfo *entry, int count)
    {
        QList<kxChannelData *> channels;
        for (int i = 0; i < count; ++i)
            channels << addChannel(group, entry, i, kxChannelData::Online);
        return channels;
    }

    /** A window holding a grid (in a stack, as on the page), with a group tree to its left. */
    KXVideoScreen *showGridWindow()
    {
        m_window = std::make_unique<QWidget>();
        auto *box = new QHBoxLayout(m_window.get());
        box->setContentsMargins(0, 0, 0, 0);
        m_tree = new GroupTreeView;
        m_tree->setModel(m_model);
        m_tree->setDragEnabled(true);
        m_tree->setFixedWidth(240);
        box->addWidget(m_tree);
        m_stack = new QStackedWidget;
        auto *grid = new KXVideoScreen;
        m_stack->addWidget(grid);
        box->addWidget(m_stack);
        grid->setLayout(*KXVideoScreenLayoutManager::instance()->getLayout(1));
        m_window->setGeometry(0, 0, 1000, 600);
        m_window->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(m_window.get()));
        m_tree->expandAll();
        return grid;
    }

    /** Runs xdotool with the commands; waits for it while the event loop runs. */
    bool pointer(const QStringList &commands) { return m_pointer.xdotool(commands); }

    /** Presses at from, moves to to in small steps and releases there. */
    bool dragWithPointer(QPoint from, QPoint to)
    {
        QStringList script{QStringLiteral("mousemove"), QString::number(from.x()), QString::number(from.y()),
                           QStringLiteral("sleep"), QStringLiteral("0.2"), QStringLiteral("mousedown"),
                           QStringLiteral("1")};
        for (int i = 1; i <= 12; ++i) {
            const QPoint at = from + (to - from) * i / 12;
            script << QStringLiteral("sleep") << QStringLiteral("0.08") << QStringLiteral("mousemove")
                   << QString::number(at.x()) << QString::number(at.y());
        }
        script << QStringLiteral("sleep") << QStringLiteral("0.3") << QStringLiteral("mouseup") << QStringLiteral("1");
        return pointer(script);
    }

    /** Whether every used cell's video shows pictures. */
    static bool allPlaying(const KXVideoScreen &grid)
    {
        for (int i = 0; i < grid.cellCount(); ++i) {
            const PreviewVideoFrame *cell = grid.cellAt(i);
            if (KXVideoScreen::channelOf(cell) && !cell->getVideo()->isFramesArrived())
                return false;
        }
        return true;
    }

    /** The size of the pictures a cell's session decodes now, as "WxH". */
    static QString pictureSize(const PreviewVideoFrame *cell)
    {
        int width = 0, height = 0;
        kx_session_handle session = cell->getVideo()->previewSession();
        if (!session || qt_get_frame_width_and_height(VendorType(0), session, &width, &height) != 0)
            return QString();
        return QStringLiteral("%1x%2").arg(width).arg(height);
    }

    std::vector<std::unique_ptr<kxdev_test::DevsimDevice>> m_devsims;
    std::pair<kxdev_test::DevsimDevice *, int> m_late{nullptr, 0}; ///< the late entry's devsim and channels
    std::pair<kxChannelData *, kxChannelData *> m_saved{nullptr, nullptr}; ///< the online and late channels
    std::unique_ptr<QWidget> m_window;
    GroupTreeView *m_tree = nullptr;
    QStackedWidget *m_stack = nullptr;
    kxtest::XPointer m_pointer;
};

TEST_F(LiveGrid, DoubleClickMaximisesOnTheMainStreamAndRestoresTheSub)
{
    DeviceIteminfo *entry = loggedInDevsim(4);
    ASSERT_NE(entry, nullptr);
    kxGroupData *group = addGroup(QStringLiteral("hall"));
    channelsOf(group, entry, 4);
    KXVideoScreen *grid = showGridWindow();
    grid->openGroupRequest(group);
    ASSERT_TRUE(eventually([&] { return allPlaying(*grid); }));
    PreviewVideoFrame *cell = grid->cellAt(1);
    ASSERT_TRUE(eventually([&] { return pictureSize(cell) == QLatin1String("352x288"); }));

    const QPoint at = centreOf(cell);
    ASSERT_TRUE(pointer({QStringLiteral("mousemove"), QString::number(at.x()), QString::number(at.y()),
                         QStringLiteral("sleep"), QStringLiteral("0.2"), QStringLiteral("click"),
                         QStringLiteral("--repeat"), QStringLiteral("2"), QStringLiteral("--delay"),
                         QStringLiteral("80"), QStringLiteral("1")}));
    ASSERT_TRUE(eventually([&] { return grid->isMaximised(); }));
    EXPECT_EQ(grid->selectedVideo(), cell);
    EXPECT_FALSE(grid->cellAt(0)->isVisible());
    EXPECT_TRUE(eventually([&] { return pictureSize(cell) == QLatin1String("640x360"); }))
        << pictureSize(cell).toStdString();

    ASSERT_TRUE(pointer({QStringLiteral("click"), QStringLiteral("--repeat"), QStringLiteral("2"),
                         QStringLiteral("--delay"), QStringLiteral("80"), QStringLiteral("1")}));
    ASSERT_TRUE(eventually([&] { return !grid->isMaximised(); }));
    EXPECT_TRUE(grid->cellAt(0)->isVisible());
    EXPECT_TRUE(eventually([&] { return pictureSize(cell) == QLatin1String("352x288"); }))
        << pictureSize(cell).toStdString();
}

TEST_F(LiveGrid, ACellDraggedOntoAnotherSwapsThem)
{
    DeviceIteminfo *entry = loggedInDevsim(2);
    ASSERT_NE(entry, nullptr);
    kxGroupData *group = addGroup(QStringLiteral("hall"));
    const QList<kxChannelData *> channels = channelsOf(group, entry, 2);
    KXVideoScreen *grid = showGridWindow();
    grid->openGroupRequest(group);
    ASSERT_TRUE(eventually([&] { return allPlaying(*grid); }));
    PreviewVideoFrame *first = grid->cellAt(0);
    PreviewVideoFrame *last = grid->cellAt(3);
    ASSERT_TRUE(dragWithPointer(centreOf(first), centreOf(last)));
    ASSERT_TRUE(eventually([&] { return grid->cellAt(3) == first; }));
    EXPECT_EQ(grid->cellAt(0), last);
    EXPECT_EQ(KXVideoScreen::channelOf(grid->cellAt(3)), channels.at(0));
    EXPECT_TRUE(first->getVideo()->isPreviewing()) << "the cell moves with its stream";
}

TEST_F(LiveGrid, TreeDropsOpenAChannelUnderThePointerAndAGroupInFreeCells)
{
    DeviceIteminfo *entry = loggedInDevsim(4);
    ASSERT_NE(entry, nullptr);
    kxGroupData *group = addGroup(QStringLiteral("hall"));
    const QList<kxChannelData *> channels = channelsOf(group, entry, 4);
    kxChannelData *late = addChannels(addGroup(QStringLiteral("away")), 1, kxChannelData::Offline).first();
    KXVideoScreen *grid = showGridWindow();
    QSignalSpy layouts(grid, &KXVideoScreen::ChangeScreenLayoutRequest);

    // A restore waits for a device that has not logged in; the operator's drop ends it.
    MainViewStatus saved;
    StreamStatus waiting;
    waiting.groupChannelID = qint64(late->getID());
    waiting.videoIndex = 0;
    saved.streams << waiting;
    grid->restoreLayoutStatus(saved);
    ASSERT_TRUE(grid->isRestoring());

    const QRect row = m_tree->visualRect(m_model->indexFromObject(channels.at(2)));
    ASSERT_TRUE(row.isValid());
    const QPoint from = m_tree->viewport()->mapToGlobal(row.center());
    ASSERT_TRUE(dragWithPointer(from, centreOf(grid->cellAt(3))));
    ASSERT_TRUE(eventually([&] { return KXVideoScreen::channelOf(grid->cellAt(3)) == channels.at(2); }));
    EXPECT_EQ(grid->selectedVideo(), grid->cellAt(3));
    EXPECT_FALSE(grid->isRestoring());
    EXPECT_TRUE(eventually([&] { return grid->cellAt(3)->getVideo()->isFramesArrived(); }));

    const QRect groupRow = m_tree->visualRect(m_model->indexFromObject(group));
    ASSERT_TRUE(dragWithPointer(m_tree->viewport()->mapToGlobal(groupRow.center()), centreOf(grid->cellAt(1))));
    ASSERT_TRUE(eventually([&] { return layouts.size() == 1; }));
    EXPECT_EQ(layouts.at(0).at(0).toInt(), 4);
    EXPECT_EQ(usedCells(*grid), (QList<int>{0, 1, 2, 3})) << "the three not shown fill the free cells";
    EXPECT_EQ(grid->selectedVideo(), nullptr);
}

TEST_F(LiveGrid, EscapeLeavesFullScreen)
{
    KXVideoScreen *grid = showGridWindow();
    grid->dofullOrRestoreScreen();
    ASSERT_TRUE(grid->isFullScreen());
    ASSERT_TRUE(QTest::qWaitForWindowExposed(grid));
    EXPECT_TRUE(grid->isWindow());
    EXPECT_FALSE(m_window->isVisible());
    // Cells do not change places while the grid is its own full-screen window.
    PreviewVideoFrame *first = grid->cellAt(0);
    grid->doSwitchVideoFrame(first, grid->cellAt(1));
    EXPECT_EQ(grid->cellAt(0), first);
    ASSERT_TRUE(eventually([&] { return QApplication::focusWidget() == grid || grid->isActiveWindow(); }));
    ASSERT_TRUE(pointer({QStringLiteral("key"), QStringLiteral("Escape")}));
    ASSERT_TRUE(eventually([&] { return !grid->isFullScreen(); }));
    EXPECT_FALSE(grid->isWindow());
    EXPECT_EQ(m_stack->currentWidget(), grid);
    EXPECT_TRUE(m_window->isVisible());
}

TEST_F(LiveGrid, AGroupOfTwoDevsimsFillsTheGridUpToItsLimit)
{
    struct Case
    {
        const char *why;
        bool variant;
        int cells;
    };
    const Case cases[] = {{"account login", false, 128}, {"customer flag 2", true, 64}};
    kxGroupData *group = addGroup(QStringLiteral("many"));
    for (int device = 0; device < 2; ++device) {
        // Streams stall after one picture: 150 sessions stay open without loading the machine.
        DeviceIteminfo *entry = loggedInDevsim(75, {"--stall-stream-after", "1"});
        ASSERT_NE(entry, nullptr);
        channelsOf(group, entry, 75);
    }
    for (const Case &c : cases) {
        SCOPED_TRACE(c.why);
        KXAppSettings::instance()->setFlag(KXAppSettings::customerPemra, c.variant);
        KXVideoScreen *grid = showGridWindow();
        grid->openGroupRequest(group);
        EXPECT_EQ(grid->cellCount(), c.cells);
        EXPECT_EQ(usedCells(*grid).size(), c.cells);
        // Every cell holds a live session of its channel (the stalled streams send no more pictures).
        for (int i = 0; i < grid->cellCount(); ++i) {
            const PreviewVideo *video = grid->cellAt(i)->getVideo();
            EXPECT_TRUE(video->isPreviewing() && video->previewSession()) << "cell " << i;
        }
        m_window.reset();
        // Stopping the cells marked the channels offline: this device entry keeps no channel states.
        for (kxChannelData *channel : m_model->getAllChannel(group))
            channel->setPreviewStatus(kxChannelData::Online, false);
        KXAppSettings::instance()->setFlag(KXAppSettings::customerPemra, false);
    }
}

TEST_F(LiveGrid, DeviceLoginDropsOpenTheListRowUnderThePointer)
{
    Model_ServiceLocator::kx_nLoginType = 1;
    DeviceIteminfo *entry = Model_ServiceLocator::getDevForDevLogin();
    ASSERT_NE(entry, nullptr);
    entry->m_jsonLoginRsp = loginAnswerWithAllRights(); // the device the operator logged in to
    for (int ch = 0; ch < 3; ++ch) {
        auto *item = new kxChannelData(entry);
        item->m_nChannelNo = quint64(ch);
        item->m_nPreviewStatus = kxChannelData::Online;
        entry->m_lstChannels.append(item);
    }
    KXVideoScreen *grid = showGridWindow();
    m_tree->hide();
    auto *list = new ChannelListView;
    list->addItems({QStringLiteral("CH1"), QStringLiteral("CH2"), QStringLiteral("CH3")});
    list->setDragEnabled(true);
    m_window->layout()->addWidget(list);
    QCoreApplication::processEvents();

    const QPoint from = list->viewport()->mapToGlobal(list->visualItemRect(list->item(2)).center());
    ASSERT_TRUE(dragWithPointer(from, centreOf(grid->cellAt(2))));
    ASSERT_TRUE(eventually([&] { return KXVideoScreen::channelOf(grid->cellAt(2)) == entry->m_lstChannels.at(2); }));
    EXPECT_EQ(grid->selectedVideo(), grid->cellAt(2));
    EXPECT_EQ(usedCells(*grid), (QList<int>{2}));
}

TEST_F(LiveGrid, ARefusedDeviceThatLogsInAgainReopensItsBoundCell)
{
    DeviceIteminfo *entry = devsimEntry(4);
    ASSERT_NE(entry, nullptr);
    entry->m_strPassword = QStringLiteral("not-the-password");
    QSignalSpy answers(entry, &DeviceIteminfo::sendConnectStatus);
    entry->login(false);
    // Refused for good (status 5): the entry lets its device object go.
    ASSERT_TRUE(eventually([&] {
        return entry->m_pDev == nullptr &&
               std::any_of(answers.begin(), answers.end(), [](const QList<QVariant> &a) { return a.at(0) == 5; });
    }));
    kxChannelData *channel = addChannel(addGroup(QStringLiteral("refused")), entry, 1, kxChannelData::Offline);
    KXVideoScreen *grid = showGridWindow();
    PreviewVideoFrame *cell = grid->cellAt(0);
    // A saved view binds its channels whatever their state; nothing starts without a device object.
    cell->setChannel(channel, true);
    cell->getVideo()->startPreview();
    EXPECT_FALSE(cell->getVideo()->isPreviewing());

    entry->m_strPassword = QStringLiteral("Secret-42");
    entry->login(false);
    ASSERT_TRUE(eventually([&] { return cell->getVideo()->isPreviewing(); })) << "reopened after the login";
    EXPECT_EQ(KXVideoScreen::channelOf(cell), channel);
}

TEST_F(LiveGrid, ARestoreSettlesEachEntryOnceAndEndsWhenALateDeviceLogsIn)
{
    kxdev_test::LogRecorder log;
    DeviceIteminfo *late = lateEntry(2);
    MainViewStatus saved = savedWithALateDevice(late);
    KXVideoScreen *grid = showGridWindow();
    QSignalSpy finished(grid, &KXVideoScreen::restoreFinished);
    QSignalSpy pages(grid, &KXVideoScreen::updatePageInfoRequest);
    grid->restoreLayoutStatus(saved);
    ASSERT_TRUE(
        eventually([&] { return grid->cellCount() > 6 && grid->cellAt(5)->getVideo()->isFramesArrived(); }));
    // Ticks pass with the deleted entry settled, the online one opened and the late device away: none of them
    // turns the page back.
    const int pagesBefore = pages.size();
    kxdev_test::drainEvents(3 * KXVideoScreen::kRestoreTickMs);
    EXPECT_EQ(pages.size(), pagesBefore);
    EXPECT_TRUE(grid->isRestoring());
    EXPECT_EQ(finished.size(), 0);
    EXPECT_EQ(KXVideoScreen::channelOf(grid->cellAt(6)), nullptr);
    EXPECT_FALSE(grid->isMaximised()) << "page and maximise wait for the end";

    // The late device's simulator comes up only now; its login puts its channel online.
    ASSERT_TRUE(logInLate(late));
    ASSERT_TRUE(eventually([&] { return finished.size() == 1; }));
    EXPECT_FALSE(grid->isRestoring());
    EXPECT_EQ(KXVideoScreen::channelOf(grid->cellAt(6)), m_saved.second);
    EXPECT_TRUE(eventually([&] { return grid->cellAt(6)->getVideo()->isFramesArrived(); }));
    EXPECT_EQ(usedCells(*grid), (QList<int>{5, 6})) << "the deleted channel's cell stays empty";
    // Every entry settled once: the online channel was opened by the first tick only.
    EXPECT_EQ(log.entries.filter(QStringLiteral("StartPreview:")),
              (QStringList{QStringLiteral("StartPreview:") + m_saved.first->itemName(),
                           QStringLiteral("StartPreview:") + m_saved.second->itemName()}));
    // Page, maximise and selection once: later ticks would have toggled the maximised cell back.
    kxdev_test::drainEvents(3 * KXVideoScreen::kRestoreTickMs);
    EXPECT_TRUE(grid->isMaximised());
    EXPECT_EQ(grid->pageStart(), 5);
    EXPECT_EQ(grid->selectedVideo(), grid->cellAt(5));
    EXPECT_EQ(finished.size(), 1);
}

TEST_F(LiveGrid, AnOperatorsDropCancelsARestoreWaitingForALateDevice)
{
    DeviceIteminfo *late = lateEntry(2);
    MainViewStatus saved = savedWithALateDevice(late);
    KXVideoScreen *grid = showGridWindow();
    QSignalSpy finished(grid, &KXVideoScreen::restoreFinished);
    grid->restoreLayoutStatus(saved);
    ASSERT_TRUE(
        eventually([&] { return grid->cellCount() > 6 && grid->cellAt(5)->getVideo()->isPreviewing(); }));
    ASSERT_TRUE(grid->isRestoring());

    // The operator drags the online channel from the tree onto the first cell of the page shown.
    const QRect row = m_tree->visualRect(m_model->indexFromObject(m_saved.first));
    ASSERT_TRUE(row.isValid());
    PreviewVideoFrame *target = grid->cellAt(grid->pageStart());
    ASSERT_TRUE(dragWithPointer(m_tree->viewport()->mapToGlobal(row.center()), centreOf(target)));
    ASSERT_TRUE(eventually([&] { return KXVideoScreen::channelOf(target) == m_saved.first; }));
    EXPECT_FALSE(grid->isRestoring());
    EXPECT_EQ(finished.size(), 1);

    // The late device logs in afterwards: its channel is online, and nothing reopens it in cell 6.
    ASSERT_TRUE(logInLate(late));
    ASSERT_TRUE(eventually([&] { return m_saved.second->getPreviewStatus() != kxChannelData::Offline; }));
    kxdev_test::drainEvents(3 * KXVideoScreen::kRestoreTickMs);
    EXPECT_EQ(KXVideoScreen::channelOf(grid->cellAt(6)), nullptr);
    EXPECT_FALSE(grid->isMaximised());
    EXPECT_EQ(finished.size(), 1);
}
