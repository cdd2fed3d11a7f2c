#pragma once

#include <QStyledItemDelegate>

/** Draws and toggles the check ticks of a group tree: the alarm-copy tick (mode non-zero) or the
 *  local-record tick (mode 0). A left press or double-click inside the indicator turns unchecked and
 *  partially checked into checked and checked into unchecked. GUI thread only. */
class KXAlarmConfigDelege : public QStyledItemDelegate
{
    Q_OBJECT
public:
    KXAlarmConfigDelege(int mode, QObject *parent = nullptr);

    void paint(QPainter *painter, const QStyleOptionViewItem &option,
               const QModelIndex &index) const override;
    bool editorEvent(QEvent *event, QAbstractItemModel *model, const QStyleOptionViewItem &option,
                     const QModelIndex &index) override;

    /** The tree model role that holds the tick of this mode. */
    int checkRole() const;

signals:
    void UpDateConfigView();
    void UpDatascheduleView();

protected:
    void initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const override;

private:
    int m_mode;
};
