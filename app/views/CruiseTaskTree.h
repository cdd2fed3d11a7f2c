#pragma once

#include <QPoint>
#include <QTreeView>

class QSortFilterProxyModel;

/** The group and channel tree of the add-task dialog, the drag source of the view layout editor: a left
 *  drag of a group or a channel carries its kind and id in the editor's format (KXViewScreen::treeFormat).
 *  GUI thread only. */
class CruiseTaskTree : public QTreeView
{
    Q_OBJECT
public:
    explicit CruiseTaskTree(QWidget *parent = nullptr);
    ~CruiseTaskTree() override;

    /** The proxy (also the view's model) whose indexes map to the group tree model. Not owned. */
    void setProxyModel(QSortFilterProxyModel *proxy);
    /** The group tree model's index of the row shown at pos (viewport coordinates); invalid when none. */
    QModelIndex sourceIndexAt(const QPoint &pos) const;

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;

private:
    QSortFilterProxyModel *m_pProxy = nullptr;
    QPoint m_pressPos;
};
