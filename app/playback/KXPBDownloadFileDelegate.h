#pragma once

#include <QStyledItemDelegate>

/** Draws the download list's check images with row numbers, the progress bars and the downloaded files'
 *  paths as links; a click on a check image toggles the row, a click on a path reveals the file's folder. */
class KXPBDownloadFileDelegate : public QStyledItemDelegate
{
    Q_OBJECT
public:
    KXPBDownloadFileDelegate() = default;

    void paint(QPainter *painter, const QStyleOptionViewItem &option,
               const QModelIndex &index) const override;
    /** Where the check image sits in a cell: centred on the cell's first quarter point, vertically centred.
     */
    static QRect getCheckBoxRect(const QStyleOptionViewItem &option);
    bool editorEvent(QEvent *event, QAbstractItemModel *model, const QStyleOptionViewItem &option,
                     const QModelIndex &index) override;

    /** Opens the folder holding path in the file manager. The path travels as one URL argument, never
     *  through a shell, so no character of it is interpreted. False when nothing could be started. */
    static bool revealFile(const QString &path);
};
