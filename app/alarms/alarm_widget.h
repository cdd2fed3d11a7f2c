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
 *  The views and the filter row are made when the widget first shows or is first asked for one: the bar
 *  starts collapsed, and the rows live in the alarm model meanwhile. Thread: GUI thread only. */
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

    // The accessors make the views and the filter row if they are not made yet.
    alarm_tableview *alarmView() const;
    alarm_tableview *eventView() const;
    Widget_StatusBottom *filterRow() const;
    QStackedWidget *pages() const;
    /** Whether the views and the filter row have been made. */
    bool isBuilt() const { return m_built; }

public slots:
    void setCurrentIndex(int index);
    void clicked(const QModelIndex &index);
    void stateChanged(int state);
    void SetHideIoAlarm();
    void SetHidePirAlarm();

protected:
    void showEvent(QShowEvent *event) override;

private:
    void ensureBuilt();
    static PictureOpener &pictureOpener();
    /** Widens the time column to its text, never below its set width. */
    void fitTimeColumn();

    bool m_built = false;
    // Asked before the views were made.
    int m_nPage = 0;
    bool m_bHideIo = false;
    bool m_bHidePir = false;
    alarm_tableview *m_pAlarmView = nullptr;
    alarm_tableview *m_pEventView = nullptr;
    QVBoxLayout *m_pLayout = nullptr;
    QStackedWidget *m_pStack = nullptr;
    Widget_StatusBottom *m_pBottom = nullptr;
};
