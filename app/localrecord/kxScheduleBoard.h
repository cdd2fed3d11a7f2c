#pragma once

#include <QColor>
#include <QFrame>
#include <QPixmap>
#include <QPoint>

#include "KXLocalRecordStrategy.h"

/** The record kind a plan cell can carry; the value is the bit's index in the cell's byte. */
enum LocalScheduleType
{
    LocalScheduleNormal = 0,
    LocalScheduleAlarm = 1
};

/** The week plan grid: 7 day rows of 48 half-hour cells, one record kind (layer) shown and edited at a
 *  time. A left-button drag inverts the shown layer's bit in every cell of the dragged block.
 *  Thread: GUI thread. */
class kxScheduleBoard : public QFrame
{
    Q_OBJECT
public:
    static constexpr int kPlanBytes = KXLocalRecordStrategy::kPlanBytes;

    /** options: kept by the callers' convention; nothing reads it. */
    explicit kxScheduleBoard(unsigned options, QWidget *parent = nullptr);

    /** Copies kPlanBytes bytes from plan and redraws. changed (may be null) is set after each edit.
     *  Ownership: copies plan; borrows changed while the board lives or until the next setData. */
    void setData(const quint8 *plan, bool *changed);
    /** The board's own plan, kPlanBytes bytes, valid while the board lives. */
    quint8 *getDataPointer() { return m_plan; }
    /** Shows and edits the layer of type. */
    void SetRecType(LocalScheduleType type);
    LocalScheduleType recType() const { return m_recordType; }

signals:
    /** After every edit by the mouse, with the board's plan. */
    void ChangeSchedule(quint8 *plan);

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    void updateGeometryFigures();
    void redraw();
    void toggleDraggedBlock();
    bool dragShown() const;

    quint8 m_plan[kPlanBytes] = {};
    bool *m_changed = nullptr;
    LocalScheduleType m_recordType = LocalScheduleNormal;
    bool m_dragging = false;
    QPoint m_press;
    QPoint m_current;
    float m_cellWidth = 0;
    float m_rowStep = 0;
    float m_cellHeight = 0;
    int m_width = 0;
    int m_height = 0;
    QPixmap m_picture;
    const QColor m_normalColour{0, 150, 30, 255};
    const QColor m_alarmColour{200, 0, 0, 255};
    const QColor m_majorLineColour{100, 100, 100, 200};
    const QColor m_minorLineColour{100, 100, 100, 80};
};
