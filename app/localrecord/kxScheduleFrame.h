#pragma once

#include <QColor>
#include <QFrame>
#include <QRect>
#include <QStringList>

#include "kxScheduleBoard.h"

/** The week plan grid with its scale: hour numbers above, day names on the left, the board inside.
 *  The names come from the client's language; the day column widens when a name needs more room.
 *  Thread: GUI thread. */
class kxScheduleFrame : public QFrame
{
    Q_OBJECT
public:
    explicit kxScheduleFrame(QWidget *parent = nullptr);

    /** Copies the plan's kPlanBytes bytes into the board and redraws. Ownership: copies plan. */
    void setData(const quint8 *plan);
    /** The board's plan, kPlanBytes bytes, valid while the frame lives; callers copy from it. */
    quint8 *getData();
    /** Shows and edits the layer of type (a LocalScheduleType). */
    void SetRecordType(int type);

    kxScheduleBoard *board() const { return m_board; }
    /** The day names, Sunday first, as drawn from the top row down. */
    const QStringList &dayLabels() const { return m_dayLabels; }
    /** The hour number drawn above the hour's tick (0, 2, ... 22). */
    QString hourLabel(int hour) const;
    /** Where the name of day row (0 Sunday) is drawn, in the frame's coordinates. */
    QRect dayLabelRect(int row) const;
    /** Where the hour number of long tick tick (0 for 00:00 ... 11 for 22:00) is drawn. */
    QRect hourLabelRect(int tick) const;

signals:
    void ChangeScheduleReq(quint8 *plan);

protected:
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    static constexpr int kScaleMargin = 30;

    /** Widens the day column to the widest name, never below the scale's margin. */
    void fitDayColumn();
    float columnWidth() const;
    float rowHeight() const;

    QStringList m_dayLabels;
    QString m_hourFormat;
    int m_dayColumn = kScaleMargin;
    // Opaque: the translucent grey read below the text contrast on the client's light panels.
    QColor m_labelColour{72, 72, 72};
    kxScheduleBoard *m_board = nullptr;
};
