#pragma once

#include <QStyledItemDelegate>

/** The item delegate of the channel trees in which the operator ticks channels: a check box on the rows
 *  whose value in the mode's check role is a check state, toggled by a left press on it through the
 *  model's setData; no focus frame. Mode 1 reads role 359 (remote playback), mode 2 role 357 (the device
 *  tree of the channel add dialog), any other mode role 369 (picture playback). What a check means is the
 *  model's business; the delegate only asks. GUI thread only. */
class KXPlayBackModelDelege : public QStyledItemDelegate
{
    Q_OBJECT
public:
    explicit KXPlayBackModelDelege(int mode, QObject *parent = nullptr);

    /** The check role of a mode. */
    static int checkRole(int mode);

    /** Where the check box of the row at index lies in option's cell (empty for a row without one). */
    QRect checkIndicatorRect(const QStyleOptionViewItem &option, const QModelIndex &index) const;

    void paint(QPainter *painter, const QStyleOptionViewItem &option,
               const QModelIndex &index) const override;
    /** Rows with a check value take every event; a left press or double-click on the indicator toggles
     *  (unchecked becomes checked, anything else unchecked). Rows without a value, and models whose flags
     *  lack user-checkable or enabled, leave the event to the view. */
    bool editorEvent(QEvent *event, QAbstractItemModel *model, const QStyleOptionViewItem &option,
                     const QModelIndex &index) override;

protected:
    void initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const override;

private:
    const int m_mode;
};
