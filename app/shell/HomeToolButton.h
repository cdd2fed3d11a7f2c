#pragma once

#include <QString>
#include <QWidget>

class QLabel;

/** A picture tile of the home page: its normal or hover picture scaled over the whole tile, the page's
 *  name near its bottom edge. A press of any button asks for the page. While blocked it reacts to
 *  nothing. GUI thread only. */
class HomeToolButton : public QWidget
{
    Q_OBJECT
public:
    explicit HomeToolButton(QWidget *parent = nullptr);

    void setTextAndID(const QString &text, int id);
    /** Stores the four paths, loads the normal picture and fixes the tile's size to it. */
    void setStatusIcon(const QString &normal, const QString &hover, const QString &third, const QString &fourth);
    void setDisable(bool disabled) { m_disabled = disabled; }
    bool isDisable() const { return m_disabled; }
    int id() const { return m_id; }
    int hoverState() const { return m_hover; }
    QString text() const;

signals:
    void mouseEnter(int id);
    void mouseLeave(int id);
    void mouseClicked(int id);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    QLabel *m_label = nullptr;
    int m_id = -1;
    QString m_normal;
    QString m_hoverPath;
    QString m_third;
    QString m_fourth;
    int m_hover = 0;
    bool m_disabled = false;
};
