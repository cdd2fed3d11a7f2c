#pragma once

#include <QDate>
#include <QFrame>
#include <QList>
#include <QPoint>
#include <QStringList>

#include "KxCalendarButton.h"

class QGridLayout;
class QHBoxLayout;
class QLabel;
class QTimeEdit;
class QToolButton;
class QVBoxLayout;

/** The calendar's form: the widgets with their object names. */
struct Ui_KxCalendar
{
    QVBoxLayout *verticalLayout = nullptr;
    QWidget *title = nullptr;
    QToolButton *toolButton_monB_2 = nullptr;
    QLabel *label_mon_2 = nullptr;
    QToolButton *toolButton_monT_3 = nullptr;
    QToolButton *toolButton_yearB_2 = nullptr;
    QLabel *label_year_2 = nullptr;
    QToolButton *toolButton_yearT_2 = nullptr;
    QVBoxLayout *verticalLayout_3 = nullptr;
    QLabel *bosiTime = nullptr;
    QFrame *frame = nullptr;
    QHBoxLayout *horizontalLayout_3 = nullptr;
    QList<QLabel *> weekLabels; ///< "label_8" to "label_14", Sunday first
    QGridLayout *gridLayout = nullptr;
    QHBoxLayout *horizontalLayout = nullptr;
    QLabel *m_pLabBeginTime = nullptr;
    QTimeEdit *m_pEditBeginTime = nullptr;
    QHBoxLayout *horizontalLayout_2 = nullptr;
    QLabel *m_pLabEndTime = nullptr;
    QTimeEdit *m_pEditEndTime = nullptr;

    void setupUi(QFrame *calendar);
};

/** The month calendar: 6 × 7 day cells from Sunday, record marks per day, and drag selection of days of
 *  one month. Months from January 2000 to December 2036 by the title buttons. GUI thread only. */
class KxCalendar : public QFrame
{
    Q_OBJECT
public:
    static constexpr int kCells = 42;

    /** Today's month with today selected; drag selection on. */
    explicit KxCalendar(QWidget *parent = nullptr);
    /** noDrag turns drag selection off; flag2 is kept for callers and has no effect. */
    KxCalendar(const QDate &date, bool noDrag, bool flag2, QWidget *parent = nullptr);
    ~KxCalendar() override;

    QList<QDate> getSelectDates() const { return m_selection; }
    /** The first selected date; invalid when nothing is selected. */
    QDate getSelectDate() const;
    void setSelectDate(const QDate &date);
    /** Cells outside [min, max] are disabled while both bounds are valid. */
    void setDateRange(const QDate &min, const QDate &max);

    void setRecordFlag(QDate date);
    void clearRecordFlag(QDate date);
    void clearAllRecordFlag();
    bool curDateHasRecord() const;
    bool curMonthHasRecord() const;

    QDate GetCurrentDate() const { return m_curDate; }
    void getTime(QTime &begin, QTime &end) const;

    KxCalendarButton *itemAt(const QPoint &p) const;
    /** Selects the cells that touch r and lie in the shown month (none when nothing matches). */
    void itemsAt(QRect &r);
    void setStartPos(int x, int y) { m_startPos = QPoint(x, y); }
    void setStartPos(const QPoint &p) { m_startPos = p; }
    void setMouseStartPointButton(KxCalendarButton *cell)
    {
        // A new drag starts without a cell found, so that its first move is never skipped.
        m_startCell = cell;
        m_lastCell = nullptr;
    }
    const QList<KxCalendarButton *> &cells() const { return m_cells; }

    void calenderShow(const QDate &date);

public slots:
    void backTOLastMonth();
    void forwordToMonth();
    void backTolastyear();
    void forwordToyear();
    void currentDateChanged();

signals:
    void dateChanged();

protected:
    /** Keeps the month name whole when the title's width changes. */
    bool eventFilter(QObject *watched, QEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    void build(const QDate &date);
    void Init();
    void InitText();
    void initCalender();
    void placeSelected(int year, int month, int cellOffset, int maxDay);
    void assign(int cell, const QDate &date, KxCalendarButton::ButtonStatus status);

    Ui_KxCalendar *ui;
    QStringList m_monthNames;
    QDate m_curDate;
    QList<QDate> m_selection;
    QList<KxCalendarButton *> m_cells;
    QPoint m_startPos;
    KxCalendarButton *m_startCell = nullptr;
    KxCalendarButton *m_lastCell = nullptr;
    QDate m_min;
    QDate m_max;
    bool m_noDrag = false;
    bool m_flag2 = true;
};

/** Gregorian to Persian (Solar Hijri) in place: month, day and year become the Persian ones. Months 1 to
 *  12 only; returns false (arguments unchanged) for a date that does not exist. */
bool MiladiToShamsi(int &month, int &day, int &year);
bool MiladiIsLeap(int year);
