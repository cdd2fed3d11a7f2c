#pragma once

#include <QDate>
#include <QPushButton>

class KxCalendar;

/** One day cell of the calendar. GUI thread only. */
class KxCalendarButton : public QPushButton
{
    Q_OBJECT
public:
    enum ButtonStatus : int
    {
        None = -1,
        Ordinary = 0,
        Weekend = 1,
        Selected = 2,
        OtherMonth = 3
    };

    /** owner: the calendar whose drag state a press sets; may be null. */
    KxCalendarButton(int index, QWidget *parent);

    int index() const { return m_index; }
    void setDate(int year, int month, int day);
    QDate getDate() const { return m_date; }
    /** Restyles the cell through the style-sheet service, only when the status changes. */
    void select(ButtonStatus status);
    ButtonStatus status() const { return m_status; }
    void setHasRecord(bool on);
    bool hasRecord() const { return m_hasRecord; }
    bool filled() const { return m_filled; }
    void setFilled(bool filled) { m_filled = filled; }

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    int m_index;
    KxCalendar *m_owner;
    QDate m_date;
    ButtonStatus m_status = None;
    bool m_hasRecord = false;
    bool m_filled = false;
};
