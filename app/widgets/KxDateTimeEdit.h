#pragma once

#include <QDateTime>
#include <QDateTimeEdit>
#include <QFrame>
#include <QPointer>

class KxCalendar;
class QFrame;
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

/** A date-time field whose drop-down area (the rightmost 17 pixels) opens the kit's pop-up; OK in the
 *  pop-up sets the field and emits dateChangeEvent. The pop-up is a top-level window that lives and dies
 *  with the editor. GUI thread only. */
class KxDateTimeEdit : public QDateTimeEdit
{
    Q_OBJECT
public:
    /** Presses closer than this to the last hide of the pop-up do not reopen it. */
    static constexpr qint64 kReopenGuardMs = 300;

    explicit KxDateTimeEdit(QWidget *parent = nullptr);
    ~KxDateTimeEdit() override;

    KxDateTimeEditPopup *popup() const { return m_popup; }

public slots:
    void currentDateTimeChanged(const QDateTime &datetime);

signals:
    void dateChangeEvent(const QDateTime &endTime);

protected:
    void mousePressEvent(QMouseEvent *event) override;

private:
    QPointer<KxDateTimeEditPopup> m_popup;
};
