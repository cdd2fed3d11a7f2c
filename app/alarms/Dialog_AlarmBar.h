#pragma once

#include <QFrame>

class QLabel;
class QToolButton;

/** The red urgent alarm bar: a title, an icon and a close button. A left press anywhere on it asks for the
 *  list of pending alarms. GUI thread only. */
class Dialog_AlarmBar : public QFrame
{
    Q_OBJECT
public:
    explicit Dialog_AlarmBar(QWidget *parent = nullptr);

    void setTitle(const QString &text);
    QLabel *titleLabel() const { return m_title; }
    QToolButton *closeButton() const { return m_close; }

signals:
    void closeRequest();
    void ViewAlarm();

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    QLabel *m_title;
    QToolButton *m_close;
    QLabel *m_icon;
};
