/*
 * Keeps the rows of saved views and the KXView objects behind them in step with the view table.
 * viewMap ties each row widget to its view, and hovering, double-clicking, renaming and deleting
 * all find their view through it. A change appears in the list only once KXViewTable has accepted
 * it. The views are children of the list, while a row widget goes when its item is removed.
 */
#include "PreviewViewScreenList.h"

#include <QEvent>
#include <QMouseEvent>

#include "widgets/CXmlLanguage.h"
#include "widgets/Dialog_Base.h"
#include "widgets/KXModifyNameDialog.h"
#include "settings/KXView.h"
#include "settings/KXViewTable.h"
#include "ListWidgetItem.h"
#include "shell/Model_ServiceLocator.h"
#include "widgets/Widget_ConfirmBox.h"

PreviewViewScreenList::PreviewViewScreenList(QWidget *parent) : QListWidget(parent)
{
    KXViewTable table;
    const QList<KXView *> stored = table.getViews();
    for (KXView *row : stored) {
        // The list works on its own copies, because the objects getViews() returned are deleted at
        // the end of the constructor.
        auto *view = new KXView(*row);
        view->setParent(this);
        table.getViewChs(view->m_mapChannels, view->m_nID);
        viewMap.insert(addScreenViewItemSub(view), view);
    }
    qDeleteAll(stored);
}

PreviewViewScreenList::~PreviewViewScreenList() = default;

ListWidgetItem *PreviewViewScreenList::addScreenViewItemSub(KXView *view)
{
    auto *row = new ListWidgetItem(Model_ServiceLocator::getViewPicPath(view->m_nScreenIndex),
                                   view->m_strName, false);
    connect(row, &ListWidgetItem::modifyOrDelReq, this, &PreviewViewScreenList::ModifyOrDelItemRsp);
    row->installEventFilter(this);
    auto *item = new QListWidgetItem(this);
    item->setSizeHint(QSize(0, 40));
    setItemWidget(item, row);
    return row;
}

// Takes ownership of view: it is deleted when the naming is cancelled or the table refuses it, and
// otherwise becomes a child of the list. The caller may use the pointer afterwards only if the
// view was added.
void PreviewViewScreenList::addScreenViewItem(KXView *view)
{
    if (!view)
        return;
    QStringList names;
    for (const KXView *listed : qAsConst(viewMap))
        names << listed->m_strName;
    const QString name = KXModifyNameDialog::ask(876, names, QString());
    // Only a null name counts as cancelled; an empty but non-null one goes on to the table.
    if (name.isNull()) {
        delete view;
        return;
    }
    view->m_strName = name;
    KXViewTable table;
    if (!table.addView(*view)) {
        delete view;
        return;
    }
    // The view and its channels are stored in two steps. If the second fails, the first is undone
    // by id, so that no view stays stored without its channels.
    if (!table.addViewChs(*view)) {
        table.delView(view->m_nID);
        delete view;
        return;
    }
    view->setParent(this);
    viewMap.insert(addScreenViewItemSub(view), view);
}

bool PreviewViewScreenList::eventFilter(QObject *watched, QEvent *event)
{
    auto *row = qobject_cast<ListWidgetItem *>(watched);
    // deleteView takes a row out of viewMap before the widget is gone, so late events of that row
    // end here.
    if (!row || !viewMap.contains(row))
        return QListWidget::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::MouseButtonDblClick:
        if (static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton) {
            // The row widget receives the click in place of the list, so the current item is set
            // by hand.
            if (QListWidgetItem *item = listItemOf(row))
                setCurrentItem(item);
            emit switchScreenView(viewMap.value(row));
        }
        break;
    case QEvent::Enter:
        if (!row->noOpButtons())
            row->ShowOrHideOpBtn(true);
        break;
    case QEvent::Leave:
        if (!row->noOpButtons())
            row->ShowOrHideOpBtn(false);
        break;
    default:
        break;
    }
    return QListWidget::eventFilter(watched, event);
}

QList<KXView *> PreviewViewScreenList::views() const
{
    QList<KXView *> listed;
    for (int i = 0; i < count(); ++i) {
        // Walks the items and not viewMap, so the views come in the order shown.
        auto *row = qobject_cast<ListWidgetItem *>(itemWidget(item(i)));
        if (KXView *view = viewMap.value(row))
            listed << view;
    }
    return listed;
}

void PreviewViewScreenList::ModifyOrDelItemRsp(QPoint globalPos, bool modify)
{
    Q_UNUSED(globalPos) // the row is the sender's own: a position at a row's edge could name its neighbour
    auto *row = qobject_cast<ListWidgetItem *>(sender());
    KXView *view = viewMap.value(row);
    if (!view)
        return;
    if (modify)
        renameView(row, view);
    else
        deleteView(row, view);
}

void PreviewViewScreenList::renameView(ListWidgetItem *row, KXView *view)
{
    QStringList others;
    for (auto it = viewMap.cbegin(); it != viewMap.cend(); ++it) {
        // The view's own name is left out, so keeping it does not count as a clash.
        if (it.key() != row)
            others << it.value()->m_strName;
    }
    const QString name = KXModifyNameDialog::ask(144, others, view->m_strName);
    if (name.isNull() || name == view->m_strName)
        return;
    const QString old = view->m_strName;
    view->m_strName = name;
    if (KXViewTable().modView(*view))
        row->setViewName(name);
    else
        view->m_strName = old; // the row and the stored view keep the old name; so does the view
}

void PreviewViewScreenList::deleteView(ListWidgetItem *row, KXView *view)
{
    Dialog_Base frame(new Widget_ConfirmBox(LoadStringFromID(20)), LoadStringFromID(312));
    frame.activateWindow();
    frame.raise();
    if (frame.exec() != ResultConfirmed)
        return;
    if (!KXViewTable().delView(view->m_nID))
        return;
    viewMap.remove(row);
    // The view stays a child of the list: the page may be showing it.
    if (QListWidgetItem *item = listItemOf(row)) {
        // removeItemWidget disposes of the row with deleteLater, so the row whose signal led here
        // outlives this call. takeItem only hands the item over, hence the delete.
        removeItemWidget(item);
        delete takeItem(indexFromItem(item).row());
    }
}

QListWidgetItem *PreviewViewScreenList::listItemOf(ListWidgetItem *row) const
{
    for (int i = 0; i < count(); ++i) {
        if (itemWidget(item(i)) == row)
            return item(i);
    }
    return nullptr;
}
