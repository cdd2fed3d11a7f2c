// The strategy editor worked with the X pointer as the operator does: a channel's tick in its tree, a drag
// over the week board, and the answer to the next confirmation box.
#pragma once

#include <QAbstractProxyModel>
#include <QApplication>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionViewItem>
#include <QTimer>

#include "devices/KxTreeView.h"
#include "devices/kxChannelData.h"
#include "devices/kxTreeModel.h"
#include "localrecord/kxScheduleBoard.h"
#include "localrecord/kxScheduleFrame.h"
#include "localrecord/localrecordscheduleWidget.h"
#include "support/XPointer.h"
#include "widgets/CXmlLanguage.h"
#include "widgets/Widget_ConfirmBox.h"

namespace kxlocalrecord_test {

constexpr int kEditorWaitMs = 20000;

/** Clicks the channel's tick box in the editor's tree and waits for its new state in tree. */
inline bool tickByPointer(kxtest::XPointer &pointer, localrecordscheduleWidget *editor, kxTreeModel *tree,
                          kxChannelData *channel, int state)
{
    KxTreeView *view = editor->treeView();
    const QModelIndex index =
        channel ? static_cast<QAbstractProxyModel *>(view->model())->mapFromSource(channel->getModelIndex())
                : QModelIndex();
    if (!index.isValid())
        return false;
    QStyleOptionViewItem option;
    option.initFrom(view->viewport());
    option.rect = view->visualRect(index);
    option.features |= QStyleOptionViewItem::HasCheckIndicator;
    const QRect box = view->style()->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &option, view);
    auto stateNow = [&] {
        return tree->data(channel->getModelIndex(), kxTreeModel::LocalRecordCheckRole).toInt();
    };
    return pointer.clickAt(view->viewport()->mapToGlobal(box.center())) &&
           kxdev_test::waitFor([&] { return stateNow() == state; }, kEditorWaitMs);
}

/** Where the middle of a board cell lies on the screen; day 0 is Sunday. */
inline QPoint cellOnScreen(localrecordscheduleWidget *editor, int day, int cell)
{
    kxScheduleBoard *board = editor->board()->board();
    const double cellW = (board->width() - 1) / 48.0, rowStep = (board->height() - 1) / 7.0;
    return board->mapToGlobal(QPoint(int((cell + 0.5) * cellW), int((day + 0.5) * rowStep)));
}

/** Drags over one day's cells from to to and waits until the board took the drag. */
inline bool dragOnBoard(kxtest::XPointer &pointer, localrecordscheduleWidget *editor, int day, int from,
                        int to)
{
    int changes = 0;
    const QMetaObject::Connection counting =
        QObject::connect(editor->board(), &kxScheduleFrame::ChangeScheduleReq, [&](quint8 *) { ++changes; });
    const QPoint b = cellOnScreen(editor, day, to);
    const bool done = pointer.pointTo(cellOnScreen(editor, day, from),
                                      {"mousedown", "1", "mousemove", QString::number(b.x()),
                                       QString::number(b.y()), "mouseup", "1"}) &&
                      kxdev_test::waitFor([&] { return changes == 1; }, kEditorWaitMs);
    QObject::disconnect(counting);
    return done;
}

/** Answers the next confirmation box with its yes or its cancel button; the watch lives with owner. */
inline void answerNextConfirm(QObject *owner, bool yes)
{
    auto *timer = new QTimer(owner);
    QObject::connect(timer, &QTimer::timeout, [timer, yes] {
        for (QWidget *top : QApplication::topLevelWidgets()) {
            auto *box = top->isVisible() ? top->findChild<Widget_ConfirmBox *>() : nullptr;
            if (!box)
                continue;
            for (QPushButton *b : box->findChildren<QPushButton *>()) {
                if (b->text() == LoadStringFromID(yes ? 315 : 151)) {
                    timer->stop();
                    timer->deleteLater();
                    b->click();
                    return;
                }
            }
        }
    });
    timer->start(20);
}

} // namespace kxlocalrecord_test
