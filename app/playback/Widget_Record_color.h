#pragma once

#include <QColor>
#include <QFrame>

/** The colour swatch beside a record-type check box: fills itself with one colour. GUI thread only. */
class Widget_Record_color : public QFrame
{
    Q_OBJECT
public:
    explicit Widget_Record_color(QWidget *parent = nullptr);

    void setBackground(QColor color);
    QColor background() const { return m_color; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QColor m_color;
};
