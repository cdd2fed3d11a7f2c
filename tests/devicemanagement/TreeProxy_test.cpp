// The trees' filter proxy and the drag-and-drop row delegate over the group tree and the real-device tree
// loaded from a database that kxdb-tool and sqlite3 filled.
#include <QImage>
#include <QPainter>

#include "support/DeviceModelFixture.h"
#include "devices/TreeViewLineDelegate.h"
#include "devices/kxRealDevTreeModel.h"
#include "devices/kxTreeModel.h"
#include "devices/kxTreeModelProxy.h"

namespace {

using kxtest::DeviceModelTest;

// Checks which rows the trees' filter proxy lets through, how it sorts them, which tool tips it
// passes on, and where the row delegate draws its drop line. Database rows go through load() into
// the group and real-device models; a new proxy is put over one of them, set to a filter kind and
// in places an expression, and read back row by row. For some kinds the result hangs on update(),
// a pass that lets parents show because of the rows below them, so it comes after kind and
// expression are set. The delegate test paints straight from the group model, with no proxy
// between.
class TreeProxy : public DeviceModelTest
{
protected:
    // Device Gate (2 channels) in its group under the root, and a sub-group Porch with a channel "porch cam":
    //   root / Gate / {Porch / porch cam, Gate-01, Gate-02}; the real-device tree: Gate / {T11621, T11622}.
    void SetUp() override
    {
        DeviceModelTest::SetUp();
        ASSERT_EQ(addDevice(QStringLiteral("Gate"), 2), 0);
        // last_insert_rowid() is the id of the Porch group just inserted, so the second statement
        // must directly follow the first. With one device in the table each SELECT yields one row.
        // Channel 0 then stands twice in the group tree, as Gate-01 and as porch cam, but once in
        // the real-device tree.
        sql(QStringLiteral("INSERT INTO TGroup(Name, parentID) SELECT 'Porch', GroupID FROM TDevice;"
                           "INSERT INTO TGroupChannel(Name, GroupID, DeviceID, NO) "
                           "SELECT 'porch cam', last_insert_rowid(), ID, 0 FROM TDevice"));
    }
};

TEST_F(TreeProxy, FilterKindTimesItemKindTimesExpression)
{
    ASSERT_NO_FATAL_FAILURE(load());
    const QStringList all{"root", "  Gate", "    Porch", "      porch cam", "    Gate-01", "    Gate-02"};
    const QStringList allDevices{"Gate", "  T11621", "  T11622"};
    using P = kxTreeModelProxy;
    struct Case
    {
        const char *why;
        P::rexType kind;
        const char *expression;
        bool realDevices; // over the real-device tree, else the group tree
        // Whether update() is called; the pairs that differ here show what the pass adds.
        bool update;
        QStringList shown;
    };
    // Tracing "cam": only porch cam contains it, so Porch, Gate and root show merely as its path.
    // Without the pass the root fails the match itself and takes the whole tree with it. "gate"
    // matches Gate, Gate-01 and Gate-02 regardless of case, while Porch and its channel drop out.
    // An empty expression matches any name.
    const Case cases[] = {
        {"by name: groups on the path to a match show",
         P::RexByName,
         "cam",
         false,
         true,
         {"root", "  Gate", "    Porch", "      porch cam"}},
        {"by name without the pass: the root's own rule hides all", P::RexByName, "cam", false, false, {}},
        {"by name: a matching group and its matching channels",
         P::RexByName,
         "gate",
         false,
         true,
         {"root", "  Gate", "    Gate-01", "    Gate-02"}},
        {"channels by name: every group",
         P::RexChannelsByName,
         "cam",
         false,
         true,
         {"root", "  Gate", "    Porch", "      porch cam"}},
        {"channels by name, no match: the groups stay",
         P::RexChannelsByName,
         "zzz",
         false,
         true,
         {"root", "  Gate", "    Porch"}},
        {"channels by name, empty expression: all", P::RexChannelsByName, "", false, true, all},
        {"groups by name: no channel", P::RexGroupsByName, "", false, true, {"root", "  Gate", "    Porch"}},
        {"groups by name, a fresh proxy: no channel",
         P::RexGroupsByName,
         "",
         false,
         false,
         {"root", "  Gate", "    Porch"}},
        {"groups by name, no group matches", P::RexGroupsByName, "cam", false, true, {}},
        {"all but root: the pass keeps the root over shown rows", P::RexAllButRoot, "zzz", false, true, all},
        {"all but root without the pass: the root hides all", P::RexAllButRoot, "", false, false, {}},
        {"record channels: no right withheld",
         P::RexRecordChannelsByName,
         "cam",
         false,
         true,
         {"root", "  Gate", "    Porch", "      porch cam"}},
        {"face groups: groups only over shown channels", P::RexFaceGroups, "zzz", false, true, all},
        {"face groups but root", P::RexFaceGroupsButRoot, "", false, true, all},
        {"all", P::RexAll, "zzz", false, false, all},
        {"device nodes never pass by name", P::RexByName, "", true, true, {}},
        {"device nodes never pass channels by name", P::RexChannelsByName, "", true, true, {}},
        {"device nodes never pass groups by name", P::RexGroupsByName, "Gate", true, true, {}},
        {"all but root over the devices", P::RexAllButRoot, "zzz", true, true, allDevices},
        {"device nodes are not face groups", P::RexFaceGroups, "", true, true, {}},
        {"all over the devices", P::RexAll, "", true, false, allDevices},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.why);
        // A new proxy for every case, so nothing an earlier update() worked out carries over.
        kxTreeModelProxy proxy(true);
        // The casts give both branches one common pointer type, which the conditional operator
        // needs.
        proxy.setSourceModel(c.realDevices ? static_cast<QAbstractItemModel *>(m_realDevices.get())
                                           : static_cast<QAbstractItemModel *>(m_groups.get()));
        proxy.setRexType(c.kind);
        // FixedString takes the expression literally, so no character in it acts as a pattern.
        proxy.setRegExp(
            QRegExp(QString::fromLatin1(c.expression), Qt::CaseInsensitive, QRegExp::FixedString));
        if (c.update)
            proxy.update();
        EXPECT_EQ(rows(proxy, QModelIndex()), c.shown);
    }
}

TEST_F(TreeProxy, SortsNamesByCodeUnitsReversedUnderTheDescendingIndicator)
{
    // Parent 1 is the root group, so these three become siblings of Gate.
    sql(QStringLiteral("INSERT INTO TGroup(Name, parentID) VALUES('b', 1), ('A', 1), ('a', 1)"));
    ASSERT_NO_FATAL_FAILURE(load());
    kxTreeModelProxy proxy(false);
    proxy.setSourceModel(m_groups.get());
    proxy.setRexType(kxTreeModelProxy::RexGroupsByName);
    proxy.update();
    const QModelIndex root = proxy.index(0, 0);
    // Reads only the direct children of root, so Porch, one level deeper, is not among the names.
    const auto names = [&proxy, &root] {
        QStringList out;
        for (int row = 0; row < proxy.rowCount(root); ++row)
            out << proxy.index(row, 0, root).data().toString();
        return out;
    };
    // The order is turned round: Descending gives rising code units, A (0x41), G (0x47), a (0x61),
    // b (0x62), and Ascending gives the reverse.
    proxy.sort(0, Qt::DescendingOrder);
    EXPECT_EQ(names(), QStringList({"A", "Gate", "a", "b"}));
    proxy.sort(0, Qt::AscendingOrder);
    EXPECT_EQ(names(), QStringList({"b", "a", "Gate", "A"}));
}

TEST_F(TreeProxy, GroupRowsLoseTheirToolTipOnlyWithTheFlagOff)
{
    ASSERT_NO_FATAL_FAILURE(load());
    struct Case
    {
        bool showGroupToolTip;
        const char *rootTip;
        const char *groupTip;
        const char *channelTip;
    };
    // With the flag off only the group's tip goes empty; the root and the channel keep theirs.
    const Case cases[] = {{true, "root", "Gate", "Gate-01"}, {false, "root", "", "Gate-01"}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.showGroupToolTip);
        kxTreeModelProxy proxy(c.showGroupToolTip);
        proxy.setSourceModel(m_groups.get());
        // This kind shows all rows without an expression or update(), so the row numbers below are
        // those of the source tree.
        proxy.setRexType(kxTreeModelProxy::RexAll);
        const QModelIndex root = proxy.index(0, 0);
        const QModelIndex group = proxy.index(0, 0, root);
        // Row 0 under Gate is the sub-group Porch, so the first channel, Gate-01, is row 1.
        const QModelIndex channel = proxy.index(1, 0, group);
        EXPECT_EQ(root.data(Qt::ToolTipRole).toString(), QString::fromLatin1(c.rootTip));
        EXPECT_EQ(group.data(Qt::ToolTipRole).toString(), QString::fromLatin1(c.groupTip));
        // The display text must survive in both cases: the flag touches the tip, not the name.
        EXPECT_EQ(group.data(Qt::DisplayRole).toString(), QStringLiteral("Gate"));
        EXPECT_EQ(channel.data(Qt::ToolTipRole).toString(), QString::fromLatin1(c.channelTip));
    }
}

TEST_F(TreeProxy, DelegateDrawsTheDropLineOnTheMarkedRowOnly)
{
    ASSERT_NO_FATAL_FAILURE(load());
    const QModelIndex root = m_groups->index(0, 0);
    const QModelIndex gate = m_groups->index(0, 0, root);
    TreeViewLineDelegate delegate;
    const QRect rowRect(0, 0, 120, 24);
    // Paints one row on a fresh white image of exactly the row's size, so pixel positions equal
    // row positions and no line from an earlier call remains.
    const auto paintRow = [&delegate, &rowRect](const QModelIndex &index) {
        QImage image(rowRect.size(), QImage::Format_ARGB32);
        image.fill(Qt::white);
        QPainter painter(&image);
        QStyleOptionViewItem option;
        option.rect = rowRect;
        option.state = QStyle::State_Enabled;
        delegate.paint(&painter, option, index);
        // The painter has to let go of the image before it is returned.
        painter.end();
        return image;
    };
    const QRgb black = qRgb(0, 0, 0);
    struct Case
    {
        const char *why;
        bool lineAbove;
        int blackRow;
        int clearRow;
    };
    // bottom() is 0 + 24 - 1 = 23, the last pixel row inside the image, so either edge can be
    // read.
    const Case cases[] = {{"above", true, 0, rowRect.bottom()}, {"below", false, rowRect.bottom(), 0}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.why);
        // The second case replaces the mark on the same row, so its clearRow check also proves
        // that the line above has gone.
        m_groups->setDropMark(gate, c.lineAbove);
        const QImage marked = paintRow(gate);
        // right() is 119, so column 117 is read: close to the right edge, away from the start of
        // the row where a short name could put black pixels.
        EXPECT_EQ(marked.pixel(rowRect.right() - 2, c.blackRow), black);
        EXPECT_NE(marked.pixel(rowRect.right() - 2, c.clearRow), black);
        // The root carries no mark, so both its edges must stay free while gate is marked.
        const QImage other = paintRow(root);
        EXPECT_NE(other.pixel(rowRect.right() - 2, 0), black);
        EXPECT_NE(other.pixel(rowRect.right() - 2, rowRect.bottom()), black);
    }
}

} // namespace
