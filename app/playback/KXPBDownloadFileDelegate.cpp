/*
 * Draws extra content over the standard cell in columns 0, 4 and 5 and turns mouse presses on two
 * of them into actions. What to draw comes from the model's own roles; an invalid path or
 * percentage leaves the standard cell as it is. Painting and hit testing share getCheckBoxRect, so
 * the clickable area matches the drawn image. A tick goes back through the model's setData, whose
 * change signal makes the view repaint the row.
 */
#include "KXPBDownloadFileDelegate.h"

#include <QApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QMouseEvent>
#include <QPainter>
#include <QPalette>
#include <QProgressBar>
#include <QUrl>

#include "KXPBDownloadFileModel.h"

namespace {

const char kChecked[] = ":/png/res/darkgreen/png/Equipmentmanagement/Checkbox_selected.png";
const char kUnchecked[] = ":/png/res/darkgreen/png/Equipmentmanagement/Checkbox_unselected.png";

// Leaves a margin of 8 pixels on each side: a cell of 100 by 30 gives a box of 84 by 14.
QRect shrunk(const QRect &cell)
{
    return QRect(cell.left() + 8, cell.top() + 8, cell.width() - 16, cell.height() - 16);
}

} // namespace

void KXPBDownloadFileDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option,
                                     const QModelIndex &index) const
{
    // The base class goes first, because its background and display text would cover anything
    // drawn before it.
    QStyledItemDelegate::paint(painter, option, index);
    const QRect cell = option.rect;
    switch (index.column()) {
    case 5: {
        const QVariant path = index.data(KXPBDownloadFileModel::PathRole);
        if (!path.isValid())
            return;
        const QRect box = shrunk(cell);
        // Cut in the middle to the width of the box, so both the start of the path and the file
        // name stay readable.
        const QString text = QFontMetrics(QApplication::font())
                                 .elidedText(path.toString(), Qt::ElideMiddle, cell.width() - 16);
        painter->save();
        painter->setPen(QPen(Qt::blue, 1));
        painter->drawText(box, text, QTextOption());
        // The underline spans the cell between its margins, whatever the length of the text.
        painter->drawLine(QPoint(cell.left() + 8, cell.bottom() - 8),
                          QPoint(cell.right() - 8, cell.bottom() - 8));
        painter->restore();
        return;
    }
    case 4: {
        // Valid only while the row is downloading and above 0 percent; otherwise the cell keeps
        // what the base class drew.
        const QVariant percent = index.data(KXPBDownloadFileModel::PercentRole);
        if (!percent.isValid())
            return;
        QStyleOptionProgressBar bar;
        bar.initFrom(const_cast<QWidget *>(option.widget));
        // Set after initFrom, which fills in the rectangle and palette of the whole view.
        bar.rect = shrunk(cell);
        bar.minimum = 0;
        bar.maximum = 100;
        bar.progress = percent.toInt();
        bar.text = QStringLiteral("%1%").arg(percent.toInt());
        bar.textAlignment = Qt::AlignCenter;
        bar.textVisible = true;
        // The list's selection colours are pale for its dark texts; the bar is drawn in the buttons' green
        // so that it stands out from the white row, its percentage white on it.
        bar.palette.setColor(QPalette::Highlight, QColor(0, 120, 55));
        bar.palette.setColor(QPalette::HighlightedText, Qt::white);
        // Never shown; it gives the style a progress bar to consult in place of the list.
        QProgressBar widget;
        painter->save();
        painter->setPen(Qt::black);
        QApplication::style()->drawControl(QStyle::CE_ProgressBar, &bar, painter, &widget);
        painter->restore();
        return;
    }
    case 0: {
        const bool checked = index.data(KXPBDownloadFileModel::CheckedRole).toBool();
        QStyleOptionButton button;
        button.state = QStyle::State_Enabled | (checked ? QStyle::State_On : QStyle::State_Off);
        button.icon = QIcon(QString::fromLatin1(checked ? kChecked : kUnchecked));
        button.iconSize = QSize(14, 14);
        // The same rectangle that editorEvent tests clicks against, so a change of position
        // belongs in getCheckBoxRect.
        button.rect = getCheckBoxRect(option);
        QApplication::style()->drawControl(QStyle::CE_PushButtonLabel, &button, painter, nullptr);
        painter->save();
        painter->setPen(Qt::black);
        // The row number, counted from 1, starts 6 pixels right of the image.
        const QRect number(button.rect.right() + 6, button.rect.top(), 50, button.rect.height());
        painter->drawText(number, QString::number(index.row() + 1), QTextOption());
        painter->restore();
        return;
    }
    default:
        return;
    }
}

QRect KXPBDownloadFileDelegate::getCheckBoxRect(const QStyleOptionViewItem &option)
{
    QStyleOptionButton probe;
    const QSize indicator(QApplication::style()->pixelMetric(QStyle::PM_IndicatorWidth, &probe, nullptr),
                          QApplication::style()->pixelMetric(QStyle::PM_IndicatorHeight, &probe, nullptr));
    const QRect &cell = option.rect;
    // right() is left + width - 1, hence the + 1. A cell at 0 that is 80 wide with a 14 pixel
    // indicator gives x = 80 / 4 - 7 = 13.
    const int x = cell.left() + (cell.right() - cell.left() + 1) / 4 - indicator.width() / 2;
    const int y = cell.top() + (cell.bottom() - cell.top() + 1) / 2 - indicator.height() / 2;
    return QRect(x, y, indicator.width(), indicator.height());
}

bool KXPBDownloadFileDelegate::editorEvent(QEvent *event, QAbstractItemModel *model,
                                           const QStyleOptionViewItem &option, const QModelIndex &index)
{
    if (!model || index.row() < 0 || index.column() < 0 || !index.model())
        return false;
    if (index.column() == 5 && event->type() == QEvent::MouseButtonPress) {
        const QString path = index.data(KXPBDownloadFileModel::PathRole).toString();
        // A row without a saved file yields an empty path, and the press then opens nothing.
        if (!path.isEmpty())
            revealFile(path);
        return QStyledItemDelegate::editorEvent(event, model, option, index);
    }
    if (index.column() == 0 && event->type() == QEvent::MouseButtonPress) {
        const auto *mouse = static_cast<QMouseEvent *>(event);
        // Only a left press inside the image toggles; a press elsewhere in the cell goes to the
        // base class.
        if (mouse->button() == Qt::LeftButton && getCheckBoxRect(option).contains(mouse->pos())) {
            const bool checked = index.data(KXPBDownloadFileModel::CheckedRole).toBool();
            // The role reads as a bool but is written as a Qt check state, which is what setData
            // compares with.
            model->setData(index, checked ? Qt::Unchecked : Qt::Checked, KXPBDownloadFileModel::CheckedRole);
            return true;
        }
    }
    return QStyledItemDelegate::editorEvent(event, model, option, index);
}

bool KXPBDownloadFileDelegate::revealFile(const QString &path)
{
    // Native separators are converted first, so that QFileInfo splits a path with backslashes
    // correctly on Windows.
    const QString folder = QFileInfo(QDir::fromNativeSeparators(path)).absolutePath();
    return QDesktopServices::openUrl(QUrl::fromLocalFile(folder));
}
