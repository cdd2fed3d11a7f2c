#pragma once

#include <QWidget>

/** The two-step progress line at the top of the registration pages. GUI thread. */
class Widget_Register_Wizard : public QWidget
{
    Q_OBJECT
public:
    explicit Widget_Register_Wizard(QWidget *parent = nullptr) : QWidget(parent) {}
    /** 0 the password page, 1 the questions page; no repaint is asked for. */
    void setStep(int step) { m_step = step; }
    int step() const { return m_step; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    int m_step = -1;
};
