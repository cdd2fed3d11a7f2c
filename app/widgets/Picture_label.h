#pragma once

#include <QLabel>

/** The clickable picture line of a pop-up: a press asks for the file to be opened and goes on to the
 *  parent. */
class Picture_label : public QLabel
{
    Q_OBJECT
public:
    explicit Picture_label(QWidget *parent = nullptr);

signals:
    void openFileReq();

protected:
    void mousePressEvent(QMouseEvent *event) override;
};
