// The channel check delegate as the channel add dialog's device tree uses it (mode 2, over the real-device
// tree of a temporary database): which rows carry a check box, what a press, a release, another button, a
// press beside the box, a double click and a key do to the check state and whether the delegate takes them,
// the check role of each mode, and painting without a focus frame.
#include <QApplication>
#include <QImage>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QSortFilterProxyModel>
#include <QStandardItemModel>
#include <QTest>
#include <QTreeView>
#include <QWindow>

#include <memory>

#include "support/DeviceModelFixture.h"
#include "devices/KXPlayBackModelDelege.h"
#include "devices/KxTreeView.h"
#include "devices/kxChannelData.h"
#include "devicemanagement/widget_channel_add.h"

namespace {

using kxtest::DeviceModelTest;
using kxtest::waitUntil;

constexpr int kWaitMs = 20000;
constexpr int kDeviceTreeCheckRole = 357;

enum class Act
{
    LeftPressOnBox,
    LeftReleaseOnBox,
    LeftDoubleClickOnBox,
    RightPressOnBox,
    LeftPressBeside,
    Key
};

const char *actName(Act act)
{
    switch (act) {
    case Act::LeftPressOnBox:
        return "left press on the box";
    case Act::LeftReleaseOnBox:
        return "left release on the box";
    case Act::LeftDoubleClickOnBox:
        return "left double click event on the box";
    case Act::RightPressOnBox:
        return "right press on the box";
    case Act::LeftPressBeside:
        return "left press beside the box";
    case Act::Key:
        return "a typed key";
    }
    return "?";
}

// An image of one row painted by delegate with the option given.
QImage paintedRow(const QStyledItemDelegate &delegate, QStyleOptionViewItem option, const QModelIndex &index)
{
    QImage image(option.rect.size(), QImage::Format_ARGB32);
    image.fill(Qt::white);
    option.rect.moveTo(0, 0);
    QPainter painter(&image);
    delegate.paint(&painter, option, index);
    return image;
}

} // namespace

class ChannelCheckDelegate : public DeviceModelTest
{
protected:
    // One device, Cam, with two channels: the tree shows the root, the device and its channel nodes.
    void SetUp() override
    {
        DeviceModelTest::SetUp();
        ASSERT_EQ(addDevice(QStringLiteral("Cam"), 2), 0);
        ASSERT_NO_FATAL_FAILURE(load());
        m_dialog = std::make_unique<widget_channel_add>();
        m_dialog->setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
        m_dialog->setGeometry(0, 0, 700, 622);
        m_dialog->show();
        m_dialog->sourceTree()->expandAll();
        ASSERT_TRUE(waitUntil(
            [this] { return m_dialog->windowHandle() && m_dialog->windowHandle()->isExposed(); }, kWaitMs));
        m_delegate = qobject_cast<KXPlayBackModelDelege *>(tree()->itemDelegate());
        ASSERT_NE(m_delegate, nullptr);
    }
    void TearDown() override
    {
        m_dialog.reset();
        DeviceModelTest::TearDown();
    }

    KxTreeView *tree() const { return m_dialog->sourceTree(); }
    QAbstractItemModel *viewModel() const { return tree()->model(); }

    kxChannelData *channelNode(quint64 number) const
    {
        QList<kxChannelData *> nodes;
        m_realDevices->getChsForRealDev(deviceId(QStringLiteral("Cam")), nodes, int(number));
        return nodes.value(0);
    }
    QModelIndex channelIndex(quint64 number) const
    {
        auto *proxy = qobject_cast<QSortFilterProxyModel *>(viewModel());
        return proxy->mapFromSource(m_realDevices->getModelIndex(channelNode(number)));
    }
    QModelIndex deviceIndex() const { return channelIndex(0).parent(); }

    /** The option the view hands the delegate for the row of index. */
    QStyleOptionViewItem optionFor(const QModelIndex &index) const
    {
        QStyleOptionViewItem option;
        option.initFrom(tree()->viewport());
        option.rect = tree()->visualRect(index);
        option.widget = tree();
        option.state |= QStyle::State_Enabled;
        return option;
    }

    /** Hands the delegate one event of act on the row of index, as the view does; whether it was taken. */
    bool send(Act act, const QModelIndex &index)
    {
        const QStyleOptionViewItem option = optionFor(index);
        QRect box = m_delegate->checkIndicatorRect(option, index);
        // A row without a box: where the channel rows have theirs.
        if (box.isEmpty())
            box = m_delegate->checkIndicatorRect(optionFor(channelIndex(0)), channelIndex(0))
                      .translated(0, option.rect.top() - tree()->visualRect(channelIndex(0)).top());
        const QPointF onBox = box.center();
        const QPointF beside(option.rect.right() - 4, option.rect.center().y());
        auto mouse = [&](QEvent::Type type, Qt::MouseButton button, QPointF at) {
            QMouseEvent event(type, at, tree()->viewport()->mapToGlobal(at.toPoint()), button,
                              type == QEvent::MouseButtonRelease ? Qt::NoButton : button, Qt::NoModifier);
            return m_delegate->editorEvent(&event, viewModel(), option, index);
        };
        switch (act) {
        case Act::LeftPressOnBox:
            return mouse(QEvent::MouseButtonPress, Qt::LeftButton, onBox);
        case Act::LeftReleaseOnBox:
            return mouse(QEvent::MouseButtonRelease, Qt::LeftButton, onBox);
        case Act::LeftDoubleClickOnBox:
            return mouse(QEvent::MouseButtonDblClick, Qt::LeftButton, onBox);
        case Act::RightPressOnBox:
            return mouse(QEvent::MouseButtonPress, Qt::RightButton, onBox);
        case Act::LeftPressBeside:
            return mouse(QEvent::MouseButtonPress, Qt::LeftButton, beside);
        case Act::Key: {
            QKeyEvent key(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "));
            return m_delegate->editorEvent(&key, viewModel(), option, index);
        }
        }
        return false;
    }

    std::unique_ptr<widget_channel_add> m_dialog;
    KXPlayBackModelDelege *m_delegate = nullptr;
};

TEST_F(ChannelCheckDelegate, ChannelNodesToggleOnALeftPressOnTheBoxAndEveryEventOfACheckedRowIsTaken)
{
    ASSERT_TRUE(channelIndex(0).isValid());
    struct Case
    {
        Act act;
        quint16 before;
        quint16 after;
    };
    const Case cases[] = {
        {Act::LeftPressOnBox, 0, 2},
        {Act::LeftPressOnBox, 2, 0},
        {Act::LeftPressOnBox, 1, 0},
        {Act::LeftDoubleClickOnBox, 0, 2},
        {Act::LeftReleaseOnBox, 0, 0},
        {Act::LeftReleaseOnBox, 2, 2},
        {Act::RightPressOnBox, 0, 0},
        {Act::RightPressOnBox, 2, 2},
        {Act::LeftPressBeside, 0, 0},
        {Act::LeftPressBeside, 2, 2},
        {Act::Key, 0, 0},
        {Act::Key, 2, 2},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(::testing::Message() << actName(c.act) << ", state " << c.before);
        channelNode(0)->setDevTreeCheck(c.before);
        EXPECT_TRUE(send(c.act, channelIndex(0))) << "a row with a check value takes the event";
        EXPECT_EQ(channelNode(0)->getDevTreeCheck(), c.after);
        EXPECT_EQ(channelNode(1)->getDevTreeCheck(), 0u) << "the other channel is untouched";
        EXPECT_EQ(channelIndex(0).data(kDeviceTreeCheckRole).toInt(), int(c.after)) << "the view's model";
    }
}

TEST_F(ChannelCheckDelegate, TheDeviceRowShowsNoBoxAndAPressOnItChangesNothing)
{
    const QModelIndex device = deviceIndex();
    ASSERT_TRUE(device.isValid());
    EXPECT_EQ(device.data(kDeviceTreeCheckRole).toString(), QStringLiteral("UnShowCheckBox"));
    EXPECT_TRUE(m_delegate->checkIndicatorRect(optionFor(device), device).isEmpty());
    EXPECT_FALSE(m_delegate->checkIndicatorRect(optionFor(channelIndex(1)), channelIndex(1)).isEmpty());
    for (Act act : {Act::LeftPressOnBox, Act::LeftDoubleClickOnBox, Act::Key}) {
        SCOPED_TRACE(actName(act));
        EXPECT_TRUE(send(act, device)) << "the row has a value: the event is taken";
    }
    kxItemData *item = m_realDevices->getGroupByDevID(deviceId(QStringLiteral("Cam")));
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->getDevTreeCheck(), 0u) << "no check written to a row without a box";
    for (quint64 ch : {0, 1})
        EXPECT_EQ(channelNode(ch)->getDevTreeCheck(), 0u) << ch;
}

TEST_F(ChannelCheckDelegate, ADoubleClickOnTheBoxInTheTreeLeavesTheStateAsItWas)
{
    // Through the view, as the display delivers a double click: press, release, double click, release.
    // The single click before shows that the pointer path itself toggles.
    const QModelIndex index = channelIndex(1);
    const QPoint box = m_delegate->checkIndicatorRect(optionFor(index), index).center();
    QTest::mouseClick(tree()->viewport(), Qt::LeftButton, Qt::NoModifier, box);
    ASSERT_EQ(channelNode(1)->getDevTreeCheck(), 2u);
    const QPoint global = tree()->viewport()->mapToGlobal(box);
    for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease,
                              QEvent::MouseButtonDblClick, QEvent::MouseButtonRelease}) {
        const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
        QMouseEvent event(type, box, global, Qt::LeftButton, held, Qt::NoModifier);
        QApplication::sendEvent(tree()->viewport(), &event);
    }
    EXPECT_EQ(channelNode(1)->getDevTreeCheck(), 2u);
}

TEST_F(ChannelCheckDelegate, TheFocusedRowIsPaintedWithoutAFocusFrame)
{
    const QModelIndex index = channelIndex(0);
    QStyleOptionViewItem plain = optionFor(index);
    plain.state &= ~QStyle::State_HasFocus;
    QStyleOptionViewItem focused = plain;
    focused.state |= QStyle::State_HasFocus;
    // The style draws a frame for the focus: the base delegate's pictures differ.
    QStyledItemDelegate base;
    ASSERT_NE(paintedRow(base, plain, index), paintedRow(base, focused, index));
    const QImage painted = paintedRow(*m_delegate, focused, index);
    EXPECT_EQ(painted, paintedRow(*m_delegate, plain, index));
    EXPECT_NE(painted, paintedRow(base, plain, index)) << "the check box is drawn";
}

TEST(ChannelCheckDelegateModes, EachModeReadsAndWritesItsOwnRoleAndUncheckableRowsAreLeftToTheView)
{
    // One row with a check value in each mode's role: the press toggles only the mode's own.
    struct Case
    {
        int mode;
        int role;
    };
    const Case cases[] = {{2, 357}, {1, 359}, {0, 369}, {7, 369}};
    const QList<int> roles{357, 359, 369};
    QTreeView view;
    view.resize(300, 200);
    for (const Case &c : cases) {
        SCOPED_TRACE(::testing::Message() << "mode " << c.mode);
        QStandardItemModel model;
        auto *item = new QStandardItem(QStringLiteral("channel"));
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
        for (int role : roles)
            item->setData(0, role);
        model.appendRow(item);
        view.setModel(&model);
        KXPlayBackModelDelege delegate(c.mode);
        EXPECT_EQ(KXPlayBackModelDelege::checkRole(c.mode), c.role);
        QStyleOptionViewItem option;
        option.initFrom(&view);
        option.widget = &view;
        option.rect = QRect(0, 0, 300, 24);
        const QModelIndex index = model.index(0, 0);
        const QRect box = delegate.checkIndicatorRect(option, index);
        ASSERT_FALSE(box.isEmpty());
        QMouseEvent press(QEvent::MouseButtonPress, box.center(), Qt::LeftButton, Qt::LeftButton,
                          Qt::NoModifier);
        EXPECT_TRUE(delegate.editorEvent(&press, &model, option, index));
        for (int role : roles)
            EXPECT_EQ(index.data(role).toInt(), role == c.role ? 2 : 0) << "role " << role;

        // Without user-checkable, or disabled, the view keeps the events.
        for (Qt::ItemFlags flags :
             {Qt::ItemFlags(Qt::ItemIsEnabled), Qt::ItemFlags(Qt::ItemIsUserCheckable)}) {
            item->setFlags(flags);
            EXPECT_FALSE(delegate.editorEvent(&press, &model, option, index));
            EXPECT_EQ(index.data(c.role).toInt(), 2);
        }
        // A row without a value in the role is the view's too.
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
        item->setData(QVariant(), c.role);
        EXPECT_TRUE(delegate.checkIndicatorRect(option, index).isEmpty());
        EXPECT_FALSE(delegate.editorEvent(&press, &model, option, index));
        view.setModel(nullptr);
    }
}
