// The tree view's drags and levels, the hover and check-box tables, the search box and the waiting dialog.
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDrag>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QMovie>
#include <QPointer>
#include <QSignalSpy>
#include <QStandardItemModel>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <memory>

#include "devices/CheckBoxTableView.h"
#include "widgets/KXDragData.h"
#include "support/KitWidgetsFixture.h"
#include "widgets/KxTableView.h"
#include "devices/KxTreeView.h"
#include "widgets/WaitingDialog.h"
#include "widgets/Widget_SearchBox.h"
#include "devices/kxChannelData.h"
#include "devices/kxDevTableModelBase.h"

namespace {

using Views = kxtest::KitWidgetsTest;

// Runs body while the drag that the next action starts is in progress, then cancels it. Returns false
// when no drag started.
bool duringDrag(QObject *dragParent, const std::function<void(QDrag *)> &body,
                const std::function<void()> &action)
{
    // The flag is both the result and a once-only latch: it is set before body runs, so a later
    // tick that still finds the QDrag object does not run body again.
    bool ran = false;
    QTimer poll;
    poll.setInterval(5);
    // QDrag::exec() blocks in an event loop of its own, so code after action() would come too late
    // to look at the drag. A timer still ticks inside that loop, which makes it the place to
    // inspect and cancel.
    QObject::connect(&poll, &QTimer::timeout, [&] {
        // The drag is found as a child of dragParent, so callers must pass the object the QDrag
        // was created with as parent; with another object the drag is neither seen nor cancelled
        // here.
        QDrag *drag = dragParent->findChild<QDrag *>();
        if (!drag || ran)
            return;
        ran = true;
        body(drag);
        // Without the cancel the drag's loop would wait for a real button release and action()
        // would not return.
        QDrag::cancel();
    });
    // The timer must run before action(), since control may not come back until the drag is over.
    poll.start();
    action();
    return ran;
}

// group (id 100) > device (id 200) > channels (ids 301, 302); a second group (id 101) with one device.
std::unique_ptr<QStandardItemModel> treeModel()
{
    auto model = std::make_unique<QStandardItemModel>();
    // Builds one row with its id under the role from which KxTreeView takes a row's id.
    // appendRow() then hands the item to its parent or the model, so nothing here is deleted by
    // hand.
    auto item = [](const QString &text, qint64 id) {
        auto *i = new QStandardItem(text);
        i->setData(id, KxTreeView::kItemIdRole);
        return i;
    };
    QStandardItem *group = item(QStringLiteral("group"), 100);
    QStandardItem *device = item(QStringLiteral("device"), 200);
    // Channel 302 goes in ahead of 301 on purpose: once a proxy sorts by name, view row 0 is
    // source row 1, and a drag that mixed up the two would carry the wrong id.
    device->appendRow(item(QStringLiteral("ch B"), 302));
    device->appendRow(item(QStringLiteral("ch A"), 301));
    group->appendRow(device);
    model->appendRow(group);
    QStandardItem *group2 = item(QStringLiteral("group2"), 101);
    group2->appendRow(item(QStringLiteral("device2"), 201));
    model->appendRow(group2);
    return model;
}

} // namespace

// Pins the byte layout shared by both payloads: a 4-byte kind, then an 8-byte id, high byte first,
// 12 bytes in all. Each byte of the ids differs from its neighbours, so a swapped order shows up
// in the hex text.
TEST_F(Views, DragPayloadsDecodeByteByByte)
{
    const QByteArray tree = KXDragData::encodeTreeItem(3, 0x0102030405060708LL);
    EXPECT_EQ(tree.toHex().toStdString(), "000000030102030405060708");
    qint32 kind = 0;
    qint64 id = 0;
    EXPECT_TRUE(KXDragData::decodeTreeItem(tree, &kind, &id));
    EXPECT_EQ(kind, 3);
    EXPECT_EQ(id, 0x0102030405060708LL);
    // The length must be exact: 11 bytes (one missing) and 13 bytes (one extra) are both refused.
    EXPECT_FALSE(KXDragData::decodeTreeItem(tree.left(11), &kind, &id));
    EXPECT_FALSE(KXDragData::decodeTreeItem(tree + 'x', &kind, &id));

    const QByteArray table = KXDragData::encodeTableItem(3, 0x1122334455667788ULL);
    EXPECT_EQ(table.toHex().toStdString(), "000000031122334455667788");
    quint64 channel = 0;
    // Cleared so that the 3 left by the tree decoding cannot satisfy the check on the table
    // decoding.
    kind = 0;
    EXPECT_TRUE(KXDragData::decodeTableItem(table, &kind, &channel));
    EXPECT_EQ(kind, 3);
    EXPECT_EQ(channel, 0x1122334455667788ULL);
    EXPECT_FALSE(KXDragData::decodeTableItem(table.left(11), &kind, &channel));
    EXPECT_FALSE(KXDragData::decodeTableItem(table + 'x', &kind, &channel));

    // A drop while no drag of this process runs comes from another program: refused.
    QMimeData mime;
    // The payload itself is valid, so the refusal below rests on where the drop comes from and not
    // on a bad format.
    mime.setData(QLatin1String(KXDragData::kTreeFormat), tree);
    QDropEvent foreign(QPointF(1, 1), Qt::MoveAction, &mime, Qt::LeftButton, {});
    EXPECT_FALSE(KXDragData::isOwnDrop(&foreign));
    EXPECT_FALSE(KXDragData::isOwnDrop(nullptr));
}

// The kind of a row follows from its depth alone: top level is a group, one below a device, two
// below a channel. The invalid index, the invisible root, counts as a group too.
TEST_F(Views, TreeRowKindsByDepth)
{
    auto model = treeModel();
    const QModelIndex group = model->index(0, 0);
    const QModelIndex device = model->index(0, 0, group);
    const QModelIndex channel = model->index(0, 0, device);
    struct Case
    {
        QModelIndex index;
        bool group, device, channel;
    };
    for (const Case &c : {Case{QModelIndex(), true, false, false}, Case{group, true, false, false},
                          Case{device, false, true, false}, Case{channel, false, false, true}}) {
        EXPECT_EQ(KxTreeView::isGroup(c.index), c.group);
        EXPECT_EQ(KxTreeView::isDevice(c.index), c.device);
        EXPECT_EQ(KxTreeView::isChannel(c.index), c.channel);
    }
}

// Presses a row and moves by a chosen distance to see whether a drag starts and which id it
// carries. The sorting proxy makes view rows and source rows differ, so the id also proves the
// mapping.
TEST_F(Views, TreeDragCarriesTheSourceRowsIdOnlyBeyondTheDragDistance)
{
    auto model = treeModel();
    QSortFilterProxyModel proxy;
    proxy.setSourceModel(model.get());
    proxy.sort(0); // "ch A" (301) above "ch B" (302) in the view, the other way round in the source
    KxTreeView view;
    view.setModel(&proxy);
    view.setProxyModel(&proxy);
    view.setChannelDragEnabled(true);
    view.expandAll();
    view.resize(300, 300);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    const QModelIndex group = proxy.index(0, 0);
    const QModelIndex device = proxy.index(0, 0, group);
    const QModelIndex channelA = proxy.index(0, 0, device);
    ASSERT_EQ(channelA.data().toString(), QStringLiteral("ch A"));

    QWidget *viewport = view.viewport();
    // The move is built by hand so that it reports the left button as held and covers an exact
    // distance. sendEvent() returns only when the view has handled it, so a drag run from there
    // has ended before the release is sent.
    const auto pressAndMove = [&](const QModelIndex &row, int distance) {
        const QPoint at = view.visualRect(row).center();
        QTest::mousePress(viewport, Qt::LeftButton, {}, at);
        QMouseEvent move(QEvent::MouseMove, at + QPoint(distance, 0), Qt::NoButton, Qt::LeftButton, {});
        QApplication::sendEvent(viewport, &move);
        QTest::mouseRelease(viewport, Qt::LeftButton, {}, at + QPoint(distance, 0));
    };
    // The limit is inclusive: one pixel less than startDragDistance() starts nothing, while
    // exactly that distance, tried next, starts a drag.
    const int distance = QApplication::startDragDistance();
    EXPECT_FALSE(duringDrag(
        &view, [](QDrag *) {}, [&] { pressAndMove(channelA, distance - 1); }));

    // Results are copied out of the drag while it runs, because the drag owns its mime data and
    // both are gone once it ends.
    QByteArray payload;
    bool own = false;
    EXPECT_TRUE(duringDrag(
        &view,
        [&](QDrag *drag) {
            payload = drag->mimeData()->data(QLatin1String(KXDragData::kTreeFormat));
            // The drop event is made while the drag is still in progress; the same kind of event
            // with no drag running is refused in DragPayloadsDecodeByByteByByte.
            QDropEvent drop(QPointF(1, 1), Qt::MoveAction, drag->mimeData(), Qt::LeftButton, {});
            own = KXDragData::isOwnDrop(&drop);
        },
        [&] { pressAndMove(channelA, distance); }));
    EXPECT_EQ(payload.toHex().toStdString(), "00000003000000000000012d"); // kind 3, id 301
    EXPECT_TRUE(own) << "a drag of our own view is taken";

    // Groups and devices keep their drag flags off.
    for (const QModelIndex &row : {group, device})
        EXPECT_FALSE(duringDrag(
            &view, [](QDrag *) {}, [&] { pressAndMove(row, distance + 5); }));
    // The same group row and the same distance that just started nothing now start a drag, so the
    // flag alone makes the difference.
    view.setGroupDragEnabled(true);
    EXPECT_TRUE(duringDrag(
        &view, [&](QDrag *drag) { payload = drag->mimeData()->data(QLatin1String(KXDragData::kTreeFormat)); },
        [&] { pressAndMove(group, distance + 5); }));
    // Kind 1 for a group, then 0x64, which is id 100.
    EXPECT_EQ(payload.toHex().toStdString(), "000000010000000000000064");
    // A press on the empty area starts nothing.
    EXPECT_FALSE(duringDrag(
        &view, [](QDrag *) {},
        [&] {
            // The point lies below the last row of the expanded tree. The move goes 5 pixels
            // beyond the drag distance, so a move that is too short cannot be why nothing starts.
            QTest::mousePress(viewport, Qt::LeftButton, {}, QPoint(150, 280));
            QMouseEvent move(QEvent::MouseMove, QPoint(150 + distance + 5, 280), Qt::NoButton, Qt::LeftButton,
                             {});
            QApplication::sendEvent(viewport, &move);
            QTest::mouseRelease(viewport, Qt::LeftButton, {}, QPoint(150, 280));
        }));
}

// Uses a chain of four levels, g > d > s > x, so that there is a level (s) which the actions must
// leave as it was. Expanding opens g and d; collapsing closes the same two.
TEST_F(Views, ExpandAndCollapseTouchOneLevelBelowTheGroup)
{
    QStandardItemModel model;
    auto *group = new QStandardItem(QStringLiteral("g"));
    auto *device = new QStandardItem(QStringLiteral("d"));
    auto *sub = new QStandardItem(QStringLiteral("s"));
    sub->appendRow(new QStandardItem(QStringLiteral("x")));
    device->appendRow(sub);
    group->appendRow(device);
    model.appendRow(group);
    KxTreeView view;
    view.setModel(&model);
    view.setCurrentIndex(group->index());
    view.expandAction()->trigger();
    EXPECT_TRUE(view.expandAction()->isChecked());
    EXPECT_FALSE(view.collapseAction()->isChecked());
    EXPECT_TRUE(view.isExpanded(group->index()));
    EXPECT_TRUE(view.isExpanded(device->index()));
    EXPECT_FALSE(view.isExpanded(sub->index()));
    // Opened by hand first, so that its state after the collapse shows that the action stops at d.
    // With s still closed, the later check could not tell the two apart.
    view.expand(sub->index());
    view.collapseAction()->trigger();
    EXPECT_FALSE(view.expandAction()->isChecked());
    EXPECT_FALSE(view.isExpanded(group->index()));
    EXPECT_FALSE(view.isExpanded(device->index()));
    EXPECT_TRUE(view.isExpanded(sub->index()));
    EXPECT_EQ(view.GroupMenu()->actions().size(), 2);
}

namespace {

// Paints the background of the row named by the inherited hoverRow red, which lets a test see the
// hover both as a number and as a pixel. The 30 rows are there to overflow the view, so that a
// wheel turn has something to scroll.
class HoverModel : public KxTableModel
{
public:
    int rowCount(const QModelIndex & = {}) const override { return 30; }
    int columnCount(const QModelIndex & = {}) const override { return 3; }
    QVariant data(const QModelIndex &index, int role) const override
    {
        if (role == Qt::BackgroundRole && index.row() == hoverRow)
            return QColor(Qt::red);
        return role == Qt::DisplayRole ? QVariant(index.row()) : QVariant();
    }
};

} // namespace

// The hover row is kept in the view and in the model, and must follow three kinds of event: a
// move, a wheel turn under a resting pointer, and the pointer entering the header.
TEST_F(Views, HoverTableFollowsPointerWheelAndHeader)
{
    HoverModel model;
    KxTableView view;
    view.resize(300, 400);
    // Without a model nothing happens.
    QTest::mouseMove(view.viewport(), QPoint(5, 5));
    // With no model set, the call must neither crash nor record row 3: the hover stays at -1, the
    // value for no row.
    view.updateRow(3);
    EXPECT_EQ(view.hoverRow(), -1);

    view.setModel(&model);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    const auto moveTo = [&](int row) {
        QMouseEvent move(QEvent::MouseMove, view.visualRect(model.index(row, 1)).center(), Qt::NoButton,
                         Qt::NoButton, {});
        QApplication::sendEvent(view.viewport(), &move);
    };
    moveTo(3);
    EXPECT_EQ(model.hoverRow, 3);
    moveTo(5);
    EXPECT_EQ(model.hoverRow, 5);
    // The pointer is in column 1 but the pixel is taken from column 0, so the highlight is shown
    // to cover more than the cell under the pointer.
    EXPECT_EQ(kxtest::pixelAt(view.viewport(), 2, view.visualRect(model.index(5, 0)).center().y()),
              QColor(Qt::red));

    const QPoint resting = view.visualRect(model.index(5, 1)).center();
    // One notch down (-120) with the pointer at rest. No move event follows a scroll, so the view
    // has to work out the new hover row from the wheel event's position.
    QWheelEvent wheel(resting, view.viewport()->mapToGlobal(resting), QPoint(), QPoint(0, -120), Qt::NoButton,
                      {}, Qt::NoScrollPhase, false);
    QApplication::sendEvent(view.viewport(), &wheel);
    // Read after the scroll: the same point now lies on a later row, and that row is the expected
    // hover.
    const int under = view.indexAt(resting).row();
    EXPECT_GT(under, 5);
    EXPECT_EQ(model.hoverRow, under);

    QEvent enter(QEvent::Enter);
    QApplication::sendEvent(view.horizontalHeader(), &enter);
    EXPECT_EQ(model.hoverRow, -1);
    EXPECT_EQ(view.hoverRow(), -1);
}

namespace {

// Channel rows: column 0 a bool, 1 an int, 2 a date-time, 3 a text (some without a value), 7 the check.
class ChannelTable : public kxDevTableModelBase
{
public:
    // The unique_ptr makes a row movable but not copyable. It also keeps the channel object at a
    // fixed address when the vector grows, so pointers given out by objectPointFromIndex() survive
    // an add().
    struct Row
    {
        QVariant flag, number, when, text;
        Qt::CheckState check = Qt::Unchecked;
        std::unique_ptr<kxChannelData> channel = std::make_unique<kxChannelData>();
    };
    std::vector<Row> rows;
    QSet<int> paintedHover;

    int rowCount(const QModelIndex &parent = {}) const override
    {
        return parent.isValid() ? 0 : int(rows.size());
    }
    int columnCount(const QModelIndex & = {}) const override { return 8; }
    QVariant data(const QModelIndex &index, int role) const override
    {
        // The row number goes straight into the vector, so data() must be called with a valid
        // index. The row here is a source row, as is hoverRow; the proxy has already mapped it.
        const Row &r = rows[size_t(index.row())];
        if (role == Qt::BackgroundRole && index.row() == hoverRow)
            return QColor(Qt::red);
        if (role == Qt::CheckStateRole && index.column() == 7)
            return r.check;
        if (role != Qt::DisplayRole)
            return {};
        switch (index.column()) {
        case 0:
            return r.flag;
        case 1:
            return r.number;
        case 2:
            return r.when;
        case 3:
            return r.text;
        default:
            return {};
        }
    }
    Qt::ItemFlags flags(const QModelIndex &index) const override
    {
        Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
        // The check column can be ticked but not dragged, and the other columns the reverse, so a
        // drag test has to press outside column 7.
        return index.column() == 7 ? f | Qt::ItemIsUserCheckable : f | Qt::ItemIsDragEnabled;
    }
    bool setData(const QModelIndex &index, const QVariant &value, int role) override
    {
        if (role != Qt::CheckStateRole || !index.isValid())
            return false;
        rows[size_t(index.row())].check = Qt::CheckState(value.toInt());
        // Sent after the write, because headerState() counts the rows as they are now. This is the
        // path from the rows to the header box.
        emit dataChangeToheader(headerState());
        return true;
    }
    // The path from the header box to the rows. It sends no dataChangeToheader, so a change made
    // by the header does not echo back to it.
    void checkStateChange(Qt::CheckState state) override
    {
        beginResetModel();
        for (Row &r : rows)
            r.check = state;
        endResetModel();
    }
    kxChannelData *objectPointFromIndex(const QModelIndex &index) const override
    {
        return index.isValid() ? rows[size_t(index.row())].channel.get() : nullptr;
    }
    Qt::CheckState headerState() const
    {
        int checked = 0;
        for (const Row &r : rows)
            checked += r.check == Qt::Checked;
        // The test for none comes first, so a table without rows gives Unchecked, although 0 also
        // equals its row count. With four rows, 0 checked gives Unchecked, 4 give Checked, and 1
        // to 3 give PartiallyChecked.
        return checked == 0                  ? Qt::Unchecked
               : checked == int(rows.size()) ? Qt::Checked
                                             : Qt::PartiallyChecked;
    }
    void add(QVariant flag, QVariant number, QVariant when, QVariant text)
    {
        Row r;
        r.flag = flag;
        r.number = number;
        r.when = when;
        r.text = text;
        // The id is taken before the row is pushed, so source row 0 gets 7000 and row 3 gets 7003.
        // An id therefore tells the source row whatever the sort order.
        r.channel->setID(quint64(7000 + rows.size()));
        rows.push_back(std::move(r));
    }
};

// A shown table of four rows behind the sorting proxy, shared by the tests below. The rows are
// added out of order in each of the first four columns, so a sort has to move them.
struct CheckTable
{
    CheckTable()
    {
        const QDateTime t0(QDate(2024, 5, 1), QTime(10, 0));
        // The numbers 10, 9, 100 and -1 are chosen because sorting them as text would put 9 after
        // 100. The row without a text tests the place of an empty cell.
        model.add(true, 10, t0.addDays(2), QStringLiteral("b"));
        model.add(false, 9, t0, QVariant());
        model.add(true, 100, t0.addDays(1), QStringLiteral("a"));
        model.add(false, -1, t0.addSecs(60), QStringLiteral("c"));
        proxy.setSourceModel(&model);
        view.setModelAndDelegate(&proxy, CheckBoxTableView::kCheckColumn, true, -1);
        view.resize(900, 300);
        // Fixed widths put the check column at x = 7 * 80 = 560, which the header test relies on
        // to find the box.
        for (int c = 0; c < 8; ++c)
            view.setColumnWidth(c, 80);
        view.show();
        // EXPECT and not ASSERT: the ASSERT macros return from the function in a form that a
        // constructor does not allow.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&view));
    }
    // Reads the values through the proxy, so they come in the order the view shows and not in the
    // order they were added.
    QVariantList column(int c) const
    {
        QVariantList values;
        for (int r = 0; r < proxy.rowCount(); ++r)
            values << proxy.index(r, c).data();
        return values;
    }
    // The order of these members matters. They are destroyed from the last to the first, so the
    // view goes before the proxy it shows, and the proxy before its source model.
    ChannelTable model;
    TableViewSortProxy proxy;
    CheckBoxTableView view;
};

} // namespace

// Sorts each typed column in turn and compares the whole column: false before true, numbers by
// value, times by moment, and texts with the empty cell at the end.
TEST_F(Views, SortOrderFollowsTheCellType)
{
    CheckTable t;
    const QDateTime t0(QDate(2024, 5, 1), QTime(10, 0));
    t.view.sortByColumn(0, Qt::AscendingOrder);
    EXPECT_EQ(t.column(0), (QVariantList{false, false, true, true}));
    t.view.sortByColumn(1, Qt::AscendingOrder);
    EXPECT_EQ(t.column(1), (QVariantList{-1, 9, 10, 100}));
    t.view.sortByColumn(2, Qt::AscendingOrder);
    EXPECT_EQ(t.column(2), (QVariantList{t0, t0.addSecs(60), t0.addDays(1), t0.addDays(2)}));
    t.view.sortByColumn(3, Qt::AscendingOrder);
    EXPECT_EQ(t.column(3), (QVariantList{"a", "b", "c", QVariant()}))
        << "a cell without a value is never first";
    EXPECT_TRUE(TableViewSortProxy::compareVariant(qQNaN(), 1.0) == false);
    // The answer is false although "a" comes above "b" in the ascending column just checked, so a
    // true result must not be read as "the left value goes first" for texts.
    EXPECT_FALSE(TableViewSortProxy::compareVariant(QStringLiteral("a"), QStringLiteral("b")));
}

// Follows the check state in both directions, from the header box to the rows and back, and counts
// the signals to show that neither direction sets off the other again.
TEST_F(Views, HeaderBoxAndRowsKeepInStep)
{
    CheckTable t;
    // QSignalSpy can record an argument only if its type is known to the meta-type system, so this
    // comes before the spies are made.
    qRegisterMetaType<Qt::CheckState>();
    CheckBoxHeaderView *header = t.view.getHeaderView();
    // A header is a scroll area, so its mouse events have to be sent to the viewport and not to
    // the header itself.
    QWidget *headerArea = header->viewport();
    QSignalSpy toggled(header, &CheckBoxHeaderView::checkStateChange);
    QSignalSpy state(header, &CheckBoxHeaderView::checkState);
    const QRect box = header->boxRect();
    // Seven columns of 80 pixels lie to the left, and the box starts 3 pixels into its section: x
    // = 563.
    EXPECT_EQ(box, QRect(3 + 7 * 80, 9, 13, 13));
    const QImage unchecked = header->grab(box).toImage();

    QTest::mouseClick(headerArea, Qt::LeftButton, {}, box.center());
    EXPECT_EQ(header->checkStateValue(), Qt::Checked);
    EXPECT_EQ(toggled.count(), 1);
    for (const auto &r : t.model.rows)
        EXPECT_EQ(r.check, Qt::Checked);
    const QImage checked = header->grab(box).toImage();
    EXPECT_NE(checked, unchecked) << "the box is drawn";

    // Rows to header: one row unchecked makes it partial, without flowing back to the rows.
    t.model.setData(t.model.index(1, 7), Qt::Unchecked, Qt::CheckStateRole);
    EXPECT_EQ(header->checkStateValue(), Qt::PartiallyChecked);
    EXPECT_EQ(toggled.count(), 1);
    EXPECT_EQ(t.model.rows[0].check, Qt::Checked);
    // The partial state has a look of its own, different from the checked one.
    EXPECT_NE(header->grab(box).toImage(), checked);

    // A press in the check section outside the box sorts and leaves the rows alone.
    const int before = state.count();
    // The box ends at x = 575, so this click at 605 is still inside the check section, which spans
    // 560 to 639.
    QTest::mouseClick(headerArea, Qt::LeftButton, {}, QPoint(box.right() + 30, 15));
    EXPECT_EQ(toggled.count(), 1);
    EXPECT_EQ(state.count(), before);
    EXPECT_EQ(t.model.rows[1].check, Qt::Unchecked);
    EXPECT_EQ(header->sortIndicatorSection(), 7);
    // Another section: no box signal either.
    QTest::mouseClick(headerArea, Qt::LeftButton, {}, QPoint(40, 15));
    EXPECT_EQ(toggled.count(), 1);

    // Partial becomes checked on a press in the box.
    QTest::mouseClick(headerArea, Qt::LeftButton, {}, box.center());
    EXPECT_EQ(header->checkStateValue(), Qt::Checked);
    EXPECT_EQ(t.model.rows[1].check, Qt::Checked);
    // The same state from the rows: no signal.
    const int settled = state.count();
    // Sets the state the header already has. Leaving out the signal here is what keeps rows and
    // header from answering each other without end.
    t.view.headerCheckBoxChange(Qt::Checked);
    EXPECT_EQ(state.count(), settled);
}

// The model compares hoverRow with source rows, so each path that sets it must map the view row
// first. The order 2, 0, 1, 3 makes a missing mapping visible in view rows 0 to 2; row 3 maps to
// itself.
TEST_F(Views, HoverIsASourceRowOnEveryPathEvenAfterSorting)
{
    CheckTable t;
    t.view.sortByColumn(1, Qt::DescendingOrder); // view rows 100, 10, 9, -1 = source rows 2, 0, 1, 3
    QWidget *viewport = t.view.viewport();
    const auto moveTo = [&](int viewRow) {
        QMouseEvent move(QEvent::MouseMove, t.view.visualRect(t.proxy.index(viewRow, 1)).center(),
                         Qt::NoButton, Qt::NoButton, {});
        QApplication::sendEvent(viewport, &move);
    };
    moveTo(0);
    EXPECT_EQ(t.model.hoverRow, 2);
    // Source row 2 is hovered and it is view row 0 that turns red, so the number and the picture
    // agree.
    EXPECT_EQ(kxtest::pixelAt(viewport, 3, t.view.visualRect(t.proxy.index(0, 0)).center().y()),
              QColor(Qt::red));
    moveTo(3);
    EXPECT_EQ(t.model.hoverRow, 3);

    const QPoint onRow1 = t.view.visualRect(t.proxy.index(1, 1)).center();
    QWheelEvent wheel(onRow1, viewport->mapToGlobal(onRow1), QPoint(), QPoint(0, -120), Qt::NoButton, {},
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(viewport, &wheel);
    // The hover was 3 before the wheel event. View row 1 is source row 0, so an unmapped row would
    // give 1 here.
    EXPECT_EQ(t.model.hoverRow, 0) << "the wheel maps the view row to its source row";

    // Five pixels above the lower edge, beneath the four rows, where no index is found and the
    // hover must be cleared.
    const QPoint below(50, viewport->height() - 5);
    QWheelEvent emptyWheel(below, viewport->mapToGlobal(below), QPoint(), QPoint(0, -120), Qt::NoButton, {},
                           Qt::NoScrollPhase, false);
    QApplication::sendEvent(viewport, &emptyWheel);
    EXPECT_EQ(t.model.hoverRow, -1);

    // Sets a hover again, so that the -1 after the header is entered comes from that event and is
    // not left over from the wheel.
    moveTo(2);
    EXPECT_EQ(t.model.hoverRow, 1);
    QEvent enter(QEvent::Enter);
    QApplication::sendEvent(t.view.horizontalHeader(), &enter);
    EXPECT_EQ(t.model.hoverRow, -1);
}

// Checks the payload, hot spot and picture of a row drag, then that a press on the empty area
// starts no drag and drops the selection.
TEST_F(Views, RowDragCarriesTheChannelIdAndAPressBelowTheRowsClearsTheSelection)
{
    CheckTable t;
    t.view.setDragEnabled(true);
    t.view.sortByColumn(1, Qt::DescendingOrder);
    QWidget *viewport = t.view.viewport();
    const QPoint onRow1 = t.view.visualRect(t.proxy.index(1, 1)).center(); // source row 0
    QByteArray payload;
    bool own = false;
    EXPECT_TRUE(duringDrag(
        &t.view,
        [&](QDrag *drag) {
            payload = drag->mimeData()->data(QLatin1String(KXDragData::kTableFormat));
            QDropEvent drop(QPointF(1, 1), Qt::MoveAction, drag->mimeData(), Qt::LeftButton, {});
            own = KXDragData::isOwnDrop(&drop);
            EXPECT_EQ(drag->hotSpot(), QPoint(20, 13));
            EXPECT_EQ(drag->pixmap().height(), 28);
        },
        [&] {
            QTest::mousePress(viewport, Qt::LeftButton, {}, onRow1);
            QMouseEvent move(QEvent::MouseMove, onRow1 + QPoint(20, 0), Qt::NoButton, Qt::LeftButton, {});
            QApplication::sendEvent(viewport, &move);
            QTest::mouseRelease(viewport, Qt::LeftButton, {}, onRow1);
        }));
    quint64 id = 0;
    qint32 kind = 0;
    ASSERT_TRUE(KXDragData::decodeTableItem(payload, &kind, &id));
    EXPECT_EQ(kind, 3);
    // View row 1 holds the number 10, which is source row 0 and so id 7000. Taking the view row
    // for the source row would give 7001.
    EXPECT_EQ(id, 7000u);
    EXPECT_TRUE(own);

    // A selection is made and confirmed first; otherwise the final check would pass with nothing
    // to clear.
    t.view.selectRow(1);
    ASSERT_TRUE(t.view.selectionModel()->hasSelection());
    const QPoint below(50, viewport->height() - 5);
    EXPECT_FALSE(duringDrag(
        &t.view, [](QDrag *) {},
        [&] {
            QTest::mousePress(viewport, Qt::LeftButton, {}, below);
            QMouseEvent move(QEvent::MouseMove, below + QPoint(20, 0), Qt::NoButton, Qt::LeftButton, {});
            QApplication::sendEvent(viewport, &move);
            QTest::mouseRelease(viewport, Qt::LeftButton, {}, below);
        }));
    EXPECT_FALSE(t.view.selectionModel()->hasSelection());
}

// The box starts out with a text, which is sent as it stands. After it is cleared, the same action
// sends nothing, so the count stays at 1.
TEST_F(Views, SearchBoxEmitsOnlyANonEmptyText)
{
    Widget_SearchBox box;
    QSignalSpy search(&box, &Widget_SearchBox::searchRequest);
    EXPECT_EQ(box.edit()->text(), QStringLiteral("T764"));
    box.searchAction()->trigger();
    // ASSERT, because the next line reads the first recorded signal and must not run when there is
    // none.
    ASSERT_EQ(search.count(), 1);
    EXPECT_EQ(search.at(0).at(0).toString(), QStringLiteral("T764"));
    box.edit()->clear();
    box.searchAction()->trigger();
    EXPECT_EQ(search.count(), 1);
}

// Kind 1 has no close button and stays until its owner deletes it; kind 0 can be cancelled by the
// user and deletes itself. The QPointers turn null on deletion, which lets the test ask whether a
// dialog still exists.
TEST_F(Views, WaitingDialogKindsStopStartAndSafeClose)
{
    QPointer<WaitingDialog> fixed = new WaitingDialog(nullptr, 1);
    fixed->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(fixed.data()));
    EXPECT_EQ(fixed->size(), QSize(130, 89));
    EXPECT_FALSE(fixed->closeButton()->isVisible());
    EXPECT_EQ(fixed->movie()->state(), QMovie::Running);
    fixed->Stop();
    // The second Stop() must change nothing. The single Start() below then gets the animation
    // running again, so stops are not counted.
    fixed->Stop();
    EXPECT_TRUE(fixed->isStopped());
    EXPECT_EQ(fixed->movie()->state(), QMovie::NotRunning);
    fixed->Start();
    EXPECT_EQ(fixed->movie()->state(), QMovie::Running);
    QTest::keyClick(fixed.data(), Qt::Key_Escape);
    // A deletion asked for with deleteLater() waits for the event loop. Running such deletions now
    // makes sure that a dialog wrongly ended by Escape is really gone when the pointer is checked.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_FALSE(fixed.isNull()) << "Escape does not end the wait";
    EXPECT_TRUE(fixed->isVisible());
    // The translucent fill inside the rounded mask.
    const QColor fill = kxtest::pixelAt(fixed.data(), 65, 80);
    // 204 of 255 is an opacity of 80 %.
    EXPECT_EQ(fill.alpha(), 204);
    // The dialog has no parent and does not end by itself in this test, so it is deleted here.
    delete fixed.data();

    QPointer<WaitingDialog> cancellable = new WaitingDialog(nullptr, 0);
    QSignalSpy cancel(cancellable.data(), &WaitingDialog::canselProcessReq);
    cancellable->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(cancellable.data()));
    ASSERT_TRUE(cancellable->closeButton()->isVisible());
    QTest::mouseClick(cancellable->closeButton(), Qt::LeftButton);
    EXPECT_EQ(cancel.count(), 1);
    // The deletion does not have to happen within the click, so the test waits for it. There is no
    // delete here because the dialog frees itself.
    EXPECT_TRUE(kxtest::waitUntil([&] { return cancellable.isNull(); }));
}
