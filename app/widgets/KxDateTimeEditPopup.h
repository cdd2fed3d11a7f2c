#pragma once

#include <QDateTime>
#include <QFrame>

class KxCalendar;
class QLabel;
class QListWidget;
class QListWidgetItem;
class QPushButton;
class QTimeEdit;

/** The editor's pop-up: a month calendar, a list of half-hour times, a time field and OK. GUI thread. */
class KxDateTimeEditPopup : public QFrame
{
    Q_OBJECT
public:
    static constexpr int kWidth = 323;
    static constexpr int kHeight = 238;

    explicit KxDateTimeEditPopup(QWidget *parent = nullptr);

    void setCurrentDateTime(const QDateTime &dt);
    /** When the pop-up was last hidden (its construction time before the first hide). */
    QDateTime lastHideTime() const { return m_lastHide; }

    KxCalendar *calendar() const { return m_calendar; }
    QListWidget *timeList() const { return m_timeList; }
    QTimeEdit *timeEdit() const { return m_timeEdit; }
    QFrame *frame() const { return m_frame; }
    QPushButton *okButton() const { return m_ok; }

public slots:
    void currentItemChanged(QListWidgetItem *current, QListWidgetItem *previous);
    void yesResponse();

signals:
    void currentDateTimeChanged(const QDateTime &datetime);

protected:
    void hideEvent(QHideEvent *event) override;

private:
    void Init();

    QDateTime m_lastHide;
    KxCalendar *m_calendar = nullptr;
    QLabel *m_title = nullptr;
    QListWidget *m_timeList = nullptr;
    QTimeEdit *m_timeEdit = nullptr;
    QFrame *m_frame = nullptr;
    QPushButton *m_ok = nullptr;
};
