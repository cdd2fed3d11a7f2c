#pragma once

#include <QDateTime>
#include <QTableView>
#include <QWidget>

#include <functional>

class QStackedWidget;
class QVBoxLayout;
class Widget_StatusBottom;

/** A table view of the alarm bar with nothing of its own. */
class alarm_tableview : public QTableView
{
    Q_OBJECT
public:
    using QTableView::QTableView;
};

/** The alarm bar's content: the live alarm list (page 0) or the event list (page 1) above the filter row.
 *  A click on a row's picture opens it in the picture viewer (without the viewer nothing happens) and on
 *  its record opens the local player, or the desktop's player for the file when there is no local player.
 *  Thread: GUI thread only. */
class alarm_widget : public QWidget
{
    Q_OBJECT
public:
    /** Opens a picture file in the viewer, parented to the widget. */
    using PictureOpener = std::function<void(const QString &path, QWidget *parent)>;

    explicit alarm_widget(QWidget *parent = nullptr);

    /** Column widths 130, 260, 130, 130, 130, 130 of the alarm view; the time column wider when its text
     *  needs more. */
    void setColumnWidth();
    /** The picture viewer of the local files; an empty function removes it. */
    static void setPictureOpener(PictureOpener opener);
    /** The time read as UTC, in microseconds less half a second. */
    static quint64 changeQDateTimeToQuint64(const QDateTime &time);

    alarm_tableview *alarmView() const { return m_pAlarmView; }
    alarm_tableview *eventView() const { return m_pEventView; }
    Widget_StatusBottom *filterRow() const { return m_pBottom; }
    QStackedWidget *pages() const { return m_pStack; }

public slots:
    void setCurrentIndex(int index);
    void clicked(const QModelIndex &index);
    void stateChanged(int state);
    void SetHideIoAlarm();
    void SetHidePirAlarm();

private:
    static PictureOpener &pictureOpener();
    /** Widens the time column to its text, never below its set width. */
    void fitTimeColumn();

    alarm_tableview *m_pAlarmView;
    alarm_tableview *m_pEventView;
    QVBoxLayout *m_pLayout;
    QStackedWidget *m_pStack;
    Widget_StatusBottom *m_pBottom;
};
