// The live view's group tree: which entries its group and channel menus offer, their texts and enabled
// states, the drag it starts (ids only), and the delegate's status icons.
#include <QApplication>
#include <QContextMenuEvent>
#include <QDrag>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QStandardItemModel>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "widgets/CXmlLanguage.h"
#include "devices/KXDevParamWrap.h"
#include "widgets/KXDragData.h"
#include "devicemanagement/KXEquipmentModel.h"
#include "shell/KXExtensionTable.h"
#include "preview/KXPreview.h"
#include "preview/KXPreviewModelDelege.h"
#include "preview/KXVideoScreenLayout.h"
#include "preview/KXWidgetAction.h"
#include "preview/KXWidgetActionWidget.h"
#include "preview/PreviewTree.h"
#include "preview/PreviewVideo.h"
#include "preview/PreviewVideoFrame.h"
#include "devices/kxTreeModelProxy.h"
#include "support/GridFixture.h"
#include "support/XPointer.h"

namespace {

using Group = PreviewTree::GroupEntry;
using Channel = PreviewTree::ChannelEntry;

constexpr int kNvr = 3;
constexpr int kIpCamera = 4;
constexpr int kTalkTag = 1;   // the login answer's device-talk flag
constexpr int kNoMobile = 64; // bit 6 of an IP camera's PageControl2: no mobile stream

class PreviewTreeTest : public kxpreview_test::GridTest
{
protected:
    quint64 m_nextListedId = 500; // ids of the listed devices, apart from the live models' own
    void SetUp() override
    {
        GridTest::SetUp();
        // The registered factory runs in createServices, so getDevicesModel can be asked only
        // after both steps.
        KXExtensionTable::instance().registerService(
            {QStringLiteral("kx_equipmentModel"),
             [](QObject *registry) { return new KXEquipmentModel(registry); }});
        m_models->registry()->createServices();
        devices = Model_ServiceLocator::getDevicesModel();
        ASSERT_NE(devices, nullptr);
    }
    void TearDown() override
    {
        // The talk state is static and would carry over into the next test.
        PreviewVideo::m_nOpenTalk = 0;
        KXPreview::s_bOpenDevTalk = false;
        for (DeviceIteminfo *device : devices ? devices->deviceList() : QList<DeviceIteminfo *>())
            device->m_pTalkSession = nullptr;
        // The window takes the tree and its proxy with it, while the model under the proxy still
        // exists.
        window.reset();
        GridTest::TearDown();
    }

    /** A device of the devices model as its login leaves it, whose channels are in group (its group when
     *  owner). */
    DeviceIteminfo *listed(kxGroupData *group, bool owner, int vendor, int devType, int channels, int analog,
                           const QJsonObject &answer = {})
    {
        auto *device = new DeviceIteminfo(true);
        device->m_bVirtual = true; // listed without a login
        device->m_nDevID = m_nextListedId++;
        device->m_strName = QStringLiteral("dev%1").arg(device->m_nDevID);
        // Only an owner carries the group's id. With 0 the device's channels still sit in the
        // group, but the group's menu finds no device to talk with.
        device->m_nGroupID = owner ? group->getID() : 0;
        device->m_nFactoryType = vendor;
        device->m_nDevType = devType;
        device->m_nChannelNum = channels;
        device->m_nAnalogChNum = analog;
        device->m_jsonLoginRsp = kxpreview_test::loginAnswerWithAllRights();
        // The counts are written over the caller's answer, so the login data and the device's own
        // fields can't disagree.
        QJsonObject login = answer;
        login.insert(QStringLiteral("ChannelNum"), channels);
        login.insert(QStringLiteral("AnalogChNum"), analog);
        device->m_pParamWrap->init(devType, login, vendor);
        // Added last, so the model receives a device that is already filled in.
        devices->addDeviceInfo(device);
        return device;
    }
    /** A recorder listed under group, with its channels 0, 1, ... on the streams given; the group's status.
     */
    DeviceIteminfo *recorderIn(kxGroupData *group, const QJsonObject &answer, std::vector<int> streams,
                               int status)
    {
        DeviceIteminfo *device = listed(group, true, 0, kNvr, 4, 0, answer);
        // The channel number is the position in streams: {0, 1} makes channel 0 on stream 0 and
        // channel 1 on stream 1.
        for (size_t i = 0; i < streams.size(); ++i)
            channel(group, device, int(i), streams[i]);
        group->setGroupStatus(status);
        return device;
    }
    kxChannelData *channel(kxGroupData *group, DeviceIteminfo *device, int number, int stream)
    {
        kxChannelData *ch = addChannel(group, device, number);
        ch->setStreamType(quint64(stream));
        return ch;
    }
    /** Shows the tree as the page sets it up, in a window of its own, with the grid to its right when one
     *  is given. */
    void showTree(KXVideoScreen *grid = nullptr)
    {
        window = std::make_unique<QWidget>();
        auto *box = new QHBoxLayout(window.get());
        // The layout gives the tree to the window, and the proxy is the tree's child. Both
        // pointers are therefore good only until the window is reset.
        tree = new PreviewTree;
        tree->setFixedWidth(300);
        box->addWidget(tree);
        if (grid)
            box->addWidget(grid);
        proxy = new kxTreeModelProxy(true, tree);
        proxy->setRexType(kxTreeModelProxy::RexChannelsByName);
        proxy->setDynamicSortFilter(true);
        proxy->setSourceModel(m_model);
        proxy->update();
        tree->setModel(proxy);
        tree->setProxyModel(proxy);
        tree->setItemDelegate(new KXPreviewModelDelege(tree));
        tree->setFocusPolicy(Qt::NoFocus);
        // Rows in collapsed groups have no rectangle, and pointOf needs one for each item a test
        // points at.
        tree->expandAll();
        window->setGeometry(0, 0, grid ? 1100 : 300, 700);
        window->show();
        // A failed ASSERT only leaves this function, so the tests wrap the call in
        // ASSERT_NO_FATAL_FAILURE to stop as well.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    }
    QModelIndex viewIndexOf(kxItemData *item) const
    {
        // Items live in the source model while the tree shows the proxy, so the index has to be
        // translated. It is invalid for an item the proxy filters out.
        return proxy->mapFromSource(m_model->indexFromObject(item));
    }
    QPoint pointOf(kxItemData *item) const { return tree->visualRect(viewIndexOf(item)).center(); }

    /** Opens the menu at a view point as a right click does; answers the menu shown, or null. */
    QMenu *openMenuAt(QPoint at)
    {
        // A menu left open by an earlier call would look like the answer to this one.
        tree->groupMenu()->hide();
        tree->channelMenu()->hide();
        // The local position picks the item and the global one places the menu, so both have to
        // describe the same point.
        QContextMenuEvent event(QContextMenuEvent::Mouse, at, tree->viewport()->mapToGlobal(at));
        QApplication::sendEvent(tree->viewport(), &event);
        QMenu *shown = tree->groupMenu()->isVisible()     ? tree->groupMenu()
                       : tree->channelMenu()->isVisible() ? tree->channelMenu()
                                                          : nullptr;
        return shown;
    }

    /** The menu's visible entries in order: the text's id and "+" enabled or "-" disabled. */
    static QString entries(QMenu *menu)
    {
        // The texts depend on the language file, so entries are compared by text id. A text
        // outside this list shows as "?" and makes the case fail.
        static const int ids[] = {234, 235, 163, 43, 238, 243, 240, 266, 273};
        QStringList out;
        for (QAction *action : menu->actions()) {
            // Separators and other plain actions are passed over; hidden entries are too, so a
            // missing id in the expected text means that the entry isn't offered.
            auto *row = qobject_cast<KXWidgetAction *>(action);
            if (!row || !row->isVisible())
                continue;
            const QString text = row->rowWidget()->textLabel()->text();
            QString id = QStringLiteral("?");
            for (int candidate : ids)
                if (LoadStringFromID(candidate) == text)
                    id = QString::number(candidate);
            // An entry 234 that is visible but disabled becomes "234-", an enabled 235 becomes
            // "235+".
            out << id + (row->isEnabled() ? QLatin1Char('+') : QLatin1Char('-'));
        }
        return out.join(QLatin1Char(' '));
    }

    KXEquipmentModel *devices = nullptr;
    std::unique_ptr<QWidget> window;
    PreviewTree *tree = nullptr;
    kxTreeModelProxy *proxy = nullptr;
};

TEST_F(PreviewTreeTest, MenusOfferTheEntriesTheirItemAllows)
{
    const QJsonObject talks{{"DualtalkShowTag", kTalkTag}};
    // Groups and the devices listed under their ids.
    kxGroupData *allMain = addGroup(QStringLiteral("A all main"));
    // Kept by name because the talk cases below change this device's session.
    DeviceIteminfo *nvr = recorderIn(allMain, talks, {0, 0}, kxGroupData::Online);
    kxGroupData *mixed = addGroup(QStringLiteral("B mixed"));
    recorderIn(mixed, {}, {0, 1}, kxGroupData::Online); // no talk
    kxGroupData *allSub = addGroup(QStringLiteral("C all sub"));
    recorderIn(allSub, talks, {1, 1}, kxGroupData::Offline);

    kxGroupData *withMobile = addGroup(QStringLiteral("D mobile and main"));
    // The camera can talk but is listed without the group's id, so group D shows no talk entry.
    DeviceIteminfo *camera = listed(withMobile, false, 0, kIpCamera, 1, 0, talks);
    // Three items for the same channel 0 of one camera, differing only in stream, so the menus can
    // differ only in which stream entry is off.
    kxChannelData *onMain = channel(withMobile, camera, 0, 0);
    kxChannelData *onSub = channel(withMobile, camera, 0, 1);
    kxChannelData *onMobile = channel(withMobile, camera, 0, 2);
    withMobile->setGroupStatus(kxGroupData::Online);

    kxGroupData *empty = addGroup(QStringLiteral("E empty"));
    empty->setGroupStatus(kxGroupData::Online);

    kxGroupData *others = addGroup(QStringLiteral("F others"));
    DeviceIteminfo *onvif = listed(others, false, 3, kIpCamera, 1, 0);
    DeviceIteminfo *noMobile = listed(others, false, 0, kIpCamera, 1, 0, {{"PageControl2", kNoMobile}});
    // With 16 analogue channels of 16 the recorder has no digital ones. The hybrid has 16 of 24,
    // so its channel 16 is the first digital one, numbers 0 to 15 being analogue.
    DeviceIteminfo *recorder = listed(others, false, 0, 0, 16, 16);
    DeviceIteminfo *hybrid = listed(others, false, 0, 0, 24, 16);
    kxChannelData *onvifChannel = channel(others, onvif, 0, 1);
    kxChannelData *noMobileChannel = channel(others, noMobile, 0, 1);
    kxChannelData *analogue = channel(others, recorder, 3, 0);
    kxChannelData *hybridDigital = channel(others, hybrid, 16, 0);
    ASSERT_NO_FATAL_FAILURE(showTree());

    auto talking = [](DeviceIteminfo *device) {
        // A static gives a handle that is not null and whose address outlasts the call. No session
        // is opened for it.
        static int marker;
        device->m_pTalkSession = reinterpret_cast<kx_session_handle>(&marker);
    };
    struct Case
    {
        const char *why;
        kxItemData *item;
        std::function<void()> given; // runs before the menu opens; the next case starts without talk
        const char *expected;        // visible entries, "" for no menu
    };
    const Case cases[] = {
        {"group whose channels are all on main: 234 off; its talking-capable device offers talk",
         allMain,
         {},
         "234- 235+ 163+ 43+ 266+"},
        {"a cell talks: another device's talk is off", allMain, [] { PreviewVideo::m_nOpenTalk = 1; },
         "234- 235+ 163+ 43+ 266-"},
        {"the page talks with a device: the same", allMain, [] { KXPreview::s_bOpenDevTalk = true; },
         "234- 235+ 163+ 43+ 266-"},
        {"this device talks: its entry stops it, whatever else is open", allMain,
         [&] {
             // All three talk states at once: the device's own session has to win, giving 273+ and
             // not the 266- of the two cases before.
             talking(nvr);
             PreviewVideo::m_nOpenTalk = 1;
             KXPreview::s_bOpenDevTalk = true;
         },
         "234- 235+ 163+ 43+ 273+"},
        {"main and sub mixed: both stream entries; a device without talk hides the entry",
         mixed,
         {},
         "234+ 235+ 163+ 43+"},
        {"all on sub: 235 off; an offline group hides talk", allSub, {}, "234+ 235- 163+ 43+"},
        {"a mobile stream counts as neither; no device under the group's id: no talk",
         withMobile,
         {},
         "234+ 235+ 163+ 43+"},
        {"an empty group counts as all main", empty, {}, "234- 235+ 163+ 43+"},
        {"IP camera channel on main: mobile offered", onMain, {}, "238- 243+ 240+"},
        {"on sub", onSub, {}, "238+ 243- 240+"},
        {"on mobile", onMobile, {}, "238+ 243+ 240-"},
        {"an ONVIF camera never offers mobile", onvifChannel, {}, "238+ 243-"},
        {"a camera that says it has no mobile stream", noMobileChannel, {}, "238+ 243-"},
        {"a recorder with as many analogue channels as channels", analogue, {}, "238- 243+"},
        {"a digital channel without the ability", hybridDigital, {}, "238- 243+"},
        {"the root group has no menu", m_models->root(), {}, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.why);
        if (c.given)
            c.given();
        // An invalid index has an empty rectangle, and the click would land somewhere other than
        // on the item.
        ASSERT_TRUE(viewIndexOf(c.item).isValid());
        QMenu *menu = openMenuAt(pointOf(c.item));
        // No menu is compared as an empty text, which is what the root group's case expects.
        EXPECT_EQ(menu ? entries(menu).toStdString() : std::string(), c.expected);
        if (menu) {
            EXPECT_EQ(menu->pos(), tree->viewport()->mapToGlobal(pointOf(c.item))) << "opens at the pointer";
        }
        // Undoes what given may have set, so the cases don't depend on their order.
        PreviewVideo::m_nOpenTalk = 0;
        KXPreview::s_bOpenDevTalk = false;
        nvr->m_pTalkSession = nullptr;
    }
    // Near the lower edge of the viewport, below the last row, where no item lies.
    EXPECT_EQ(openMenuAt(QPoint(5, tree->viewport()->height() - 5)), nullptr) << "no item, no menu";
    tree->groupMenu()->hide();
    tree->channelMenu()->hide();
}

TEST_F(PreviewTreeTest, DragsCarryTheItemKindAndIdAndStartPastTheDragDistance)
{
    kxGroupData *group = addGroup(QStringLiteral("Gate"));
    // The dragged channel has number 1, while the drag must carry its item id, so a mix-up of the
    // two shows.
    DeviceIteminfo *device = listed(group, true, 0, kNvr, 2, 0);
    kxChannelData *ch = channel(group, device, 1, 0);
    ASSERT_NO_FATAL_FAILURE(showTree());

    // Gives "kind:id", with kind 3 for a channel and 2 for a group. Missing data and data that
    // can't be decoded both give an empty text, which stands for nothing to drag.
    auto decoded = [](const QMimeData *data) {
        qint32 kind = 0;
        qint64 id = 0;
        const bool ok =
            data && KXDragData::decodeTreeItem(data->data(QStringLiteral("grouptree-drag")), &kind, &id);
        return ok ? QStringLiteral("%1:%2").arg(kind).arg(id) : QString();
    };
    struct Place
    {
        const char *why;
        QPoint at;
        QString expected;
    };
    const Place places[] = {
        {"a channel", pointOf(ch), QStringLiteral("3:%1").arg(ch->getID())},
        {"a group", pointOf(group), QStringLiteral("2:%1").arg(group->getID())},
        {"the root group", pointOf(m_models->root()), QString()},
        {"no item", QPoint(5, tree->viewport()->height() - 5), QString()},
    };
    for (const Place &p : places) {
        SCOPED_TRACE(p.why);
        // The caller owns the data, so it is held in a unique_ptr; null is the proper answer for
        // the root group and for empty space.
        std::unique_ptr<QMimeData> data(tree->dragDataAt(p.at));
        EXPECT_EQ(decoded(data.get()).toStdString(), p.expected.toStdString());
        if (data) {
            // One format only, so the drag offers nothing but what decodeTreeItem reads.
            EXPECT_EQ(data->formats(), QStringList{QStringLiteral("grouptree-drag")}) << "nothing but ids";
        }
    }

    // Real drags: press, then move with the buttons held; a drag that starts is read and cancelled.
    const int distance = QApplication::startDragDistance();
    struct Move
    {
        const char *why;
        kxItemData *item;
        int dx;
        Qt::MouseButtons held;
        QString expected; // the drag's data, empty when no drag starts
        int pictureWidth;
    };
    // The limit is tested from both sides: a move of exactly the drag distance starts a drag, one
    // pixel less doesn't. The picture widths, 20 and 30, tell a channel's drag from a group's.
    const Move moves[] = {
        {"a channel dragged", ch, distance, Qt::LeftButton, QStringLiteral("3:%1").arg(ch->getID()), 20},
        {"a group dragged", group, distance + 3, Qt::LeftButton, QStringLiteral("2:%1").arg(group->getID()),
         30},
        {"shorter than the drag distance", ch, distance - 1, Qt::LeftButton, QString(), 0},
        {"the right button held", ch, distance + 3, Qt::RightButton, QString(), 0},
    };
    for (const Move &m : moves) {
        SCOPED_TRACE(m.why);
        const QPoint from = pointOf(m.item);
        // Sent to the viewport, where the view receives its mouse events. The press sets the point
        // from which the distance is measured.
        QMouseEvent press(QEvent::MouseButtonPress, from, tree->viewport()->mapToGlobal(from),
                          m.held == Qt::RightButton ? Qt::RightButton : Qt::LeftButton, m.held,
                          Qt::NoModifier);
        QApplication::sendEvent(tree->viewport(), &press);
        // Drag objects of earlier moves may still be waiting for deletion, so only one beyond this
        // count belongs to the present move.
        const int before = tree->findChildren<QDrag *>().size();
        std::optional<QString> dragged;
        int width = 0;
        // Has to be queued before the move is sent: a started drag runs its own event loop inside
        // that sendEvent, and this timer fires in there to read the drag and cancel it. Nothing
        // else would end the loop.
        QTimer::singleShot(0, tree, [&] {
            const QList<QDrag *> drags = tree->findChildren<QDrag *>();
            if (drags.size() <= before)
                return;
            dragged = decoded(drags.last()->mimeData());
            width = drags.last()->pixmap().width();
            QDrag::cancel();
        });
        const QPoint to = from + QPoint(m.dx, 0);
        // A move has no button of its own; the held ones are in the buttons argument, which is
        // what tells the left-button case from the right-button one.
        QMouseEvent move(QEvent::MouseMove, to, tree->viewport()->mapToGlobal(to), Qt::NoButton, m.held,
                         Qt::NoModifier);
        QApplication::sendEvent(tree->viewport(), &move);
        // When no drag started, the timer is still waiting and runs here, before the locals it
        // refers to go out of scope.
        QApplication::processEvents();
        EXPECT_EQ(dragged.value_or(QString()).toStdString(), m.expected.toStdString());
        EXPECT_EQ(width, m.pictureWidth);
        // Ends the press, so the next move doesn't begin with a button still down.
        QMouseEvent release(QEvent::MouseButtonRelease, to, tree->viewport()->mapToGlobal(to),
                            m.held == Qt::RightButton ? Qt::RightButton : Qt::LeftButton, Qt::NoButton,
                            Qt::NoModifier);
        QApplication::sendEvent(tree->viewport(), &release);
    }
}

// Drags with the real pointer: press at from, glide to to, release; the drag's own loop runs meanwhile.
bool pointerDrag(QPoint from, QPoint to)
{
    auto n = [](int v) { return QString::number(v); };
    QStringList script{QStringLiteral("mousemove"), n(from.x()), n(from.y()), QStringLiteral("mousedown"),
                       QStringLiteral("1")};
    // Ten moves 50 ms apart, so that the drag starts and is followed along the way. Multiplying
    // before dividing makes the last step land exactly on the target: over 55 pixels, step 1 gives
    // 5 and step 10 gives 55.
    for (int step = 1; step <= 10; ++step)
        script << QStringLiteral("sleep") << QStringLiteral("0.05") << QStringLiteral("mousemove")
               << n(from.x() + (to.x() - from.x()) * step / 10)
               << n(from.y() + (to.y() - from.y()) * step / 10);
    // A short rest on the target before the button goes up lets the last move be handled ahead of
    // the drop.
    script << QStringLiteral("sleep") << QStringLiteral("0.2") << QStringLiteral("mouseup")
           << QStringLiteral("1");
    return kxtest::XPointer().xdotool(script);
}

TEST_F(PreviewTreeTest, AChannelDroppedOnTheGridOpensInTheCellUnderThePointer)
{
    kxGroupData *group = addGroup(QStringLiteral("Yard"));
    DeviceIteminfo *device = listed(group, true, 0, kNvr, 4, 0);
    channel(group, device, 0, 0);
    kxChannelData *second = channel(group, device, 1, 0);
    auto *grid = new KXVideoScreen;
    // Layout 1 has to be set before cell 3 is asked for, as the layout decides which cells there
    // are.
    grid->setLayout(*KXVideoScreenLayoutManager::instance()->getLayout(1));
    ASSERT_NO_FATAL_FAILURE(showTree(grid));
    PreviewVideoFrame *target = grid->cellAt(3);
    // The real pointer moves in screen coordinates, so both ends of the drag are mapped to global
    // ones.
    const QPoint to = target->mapToGlobal(target->rect().center());
    ASSERT_TRUE(pointerDrag(tree->viewport()->mapToGlobal(pointOf(second)), to));
    // The drop is handled by the event loop, so the test waits for the channel to arrive in the
    // cell.
    ASSERT_TRUE(kxpreview_test::eventually([&] { return KXVideoScreen::channelOf(target) == second; }));
    // The channel must have opened in the cell under the pointer and in no other, though cells 0
    // to 2 were free as well.
    EXPECT_EQ(usedCells(*grid), QList<int>{3});
}

// The delegate's decoration by the type of the status icon (role 360).
class StatusIconDelegate : public ::testing::Test
{
protected:
    QStyleOptionViewItem optionFor(const QVariant &status, bool enabled = true)
    {
        // Each call starts again with a single row, so index(0, 0) is the item just made and an
        // earlier icon can't show through.
        m_model.clear();
        auto *item = new QStandardItem(QStringLiteral("ch 1"));
        // The blue base decoration is what must remain when the status icon isn't used.
        item->setData(QColor(Qt::blue), Qt::DecorationRole);
        // An invalid status leaves role 360 unset, which is the case of an item without a status
        // icon.
        if (status.isValid())
            item->setData(status, 360);
        item->setEnabled(enabled);
        m_model.appendRow(item);
        QStyleOptionViewItem option;
        option.decorationSize = QSize(16, 16);
        option.state = enabled ? QStyle::State_Enabled : QStyle::State_None;
        m_delegate.initStyleOption(&option, m_model.index(0, 0));
        return option;
    }
    static QRgb centreOf(const QStyleOptionViewItem &o)
    {
        // The centre pixel is enough because the test pictures are of one colour each, and it lies
        // clear of the edges that scaling could blend.
        return o.icon.pixmap(o.decorationSize)
            .toImage()
            .pixel(o.decorationSize.width() / 2, o.decorationSize.height() / 2);
    }

    QStandardItemModel m_model;
    KXPreviewModelDelege m_delegate;
};

TEST_F(StatusIconDelegate, DecorationFollowsTheStatusIconsType)
{
    // Each source has a colour of its own, and the pixmap and image have sizes other than the
    // option's 16 by 16, so a mix-up or an unwanted scaling shows.
    QPixmap pixmap(10, 12);
    pixmap.fill(Qt::red);
    QImage image(7, 9, QImage::Format_ARGB32);
    image.fill(Qt::green);
    // Larger than the option's 16 by 16, so the icon has to come out scaled down and not at 64 by
    // 64.
    QPixmap big(64, 64);
    big.fill(Qt::yellow);
    const QIcon icon(big);
    struct Case
    {
        const char *why;
        QVariant status;
        QSize size;
        QRgb centre;
    };
    const Case cases[] = {
        {"a pixmap, at its own size", pixmap, QSize(10, 12), qRgb(255, 0, 0)},
        {"a colour fills the option's size", QColor(Qt::magenta), QSize(16, 16), qRgb(255, 0, 255)},
        {"an icon at its actual size for the option's", icon, QSize(16, 16), qRgb(255, 255, 0)},
        {"an image, at its own size", image, QSize(7, 9), qRgb(0, 255, 0)},
        {"no status icon: the base decoration stays", QVariant(), QSize(16, 16), qRgb(0, 0, 255)},
        {"a value of another type: the base decoration stays", QStringLiteral("online"), QSize(16, 16),
         qRgb(0, 0, 255)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.why);
        const QStyleOptionViewItem o = optionFor(c.status);
        EXPECT_TRUE(o.features & QStyleOptionViewItem::HasDecoration);
        EXPECT_EQ(o.decorationSize, c.size);
        // Going through QColor sets alpha to full on the value read, so only red, green and blue
        // are compared.
        EXPECT_EQ(QColor(centreOf(o)).rgb(), c.centre);
        EXPECT_EQ(o.index, m_model.index(0, 0));
    }
}

TEST_F(StatusIconDelegate, PaintsNoFocusFrame)
{
    // Called for its side effect: it puts the row into the model that the painting below needs.
    optionFor(QVariant());
    // Paints the same row on a fresh white image each time, so two results can differ only through
    // the state passed in.
    auto render = [&](QStyle::State state) {
        QImage out(120, 24, QImage::Format_ARGB32);
        out.fill(Qt::white);
        QPainter painter(&out);
        QStyleOptionViewItem option;
        option.rect = QRect(0, 0, 120, 24);
        option.state = state;
        option.decorationSize = QSize(16, 16);
        option.showDecorationSelected = true;
        // Gives the style a widget to paint for, as a real view would.
        QWidget host;
        option.widget = &host;
        m_delegate.paint(&painter, option, m_model.index(0, 0));
        return out;
    };
    const QStyle::State shown = QStyle::State_Enabled | QStyle::State_Selected | QStyle::State_Active;
    // The two states differ only in the focus flag, so any frame drawn for it would make the
    // images unequal.
    EXPECT_EQ(render(shown | QStyle::State_HasFocus), render(shown));
}

} // namespace
