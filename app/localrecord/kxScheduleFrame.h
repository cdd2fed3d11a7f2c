#pragma once

#include <QColor>
#include <QFrame>
#include <QStringList>

#include "kxScheduleBoard.h"

/** The week plan grid with its scale: hour numbers above, day names on the left, the board inside.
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

signals:
    void ChangeScheduleReq(quint8 *plan);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    static constexpr int kScaleMargin = 30;

    QStringList m_dayLabels;
    QColor m_labelColour{72, 72, 72, 200};
    kxScheduleBoard *m_board = nullptr;
};
