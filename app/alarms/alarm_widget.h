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
 *  A click on a row's picture opens it in the picture viewer and on its record opens the local player;
 *  without the viewer or the player such a click does nothing.
 *  Thread: GUI thread only. */
class alarm_widget : public QWidget
{
    Q_OBJECT
public:
    /** Opens a picture file in the viewer, parented to the widget. */
    using PictureOpener = std::function<void(const QString &path, QWidget *parent)>;

    explicit alarm_widget(QWidget *parent = nullptr);

    /** Column widths 130, 260, 130, 130, 130, 130 of the alarm view. */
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

    alarm_tableview *m_pAlarmView;
    alarm_tableview *m_pEventView;
    QVBoxLayout *m_pLayout;
    QStackedWidget *m_pStack;
    Widget_StatusBottom *m_pBottom;
};
