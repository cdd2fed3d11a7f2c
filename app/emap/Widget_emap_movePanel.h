#pragma once

#include <QPointer>
#include <QTimer>
#include <QWidget>

class QSlider;
class SSToolButton;

/** The pan and zoom panel floating in the map editor's top-left corner: four arrows and a fit button, and a
 *  zoom column of zoom in, a slider (33 to 330 percent) and zoom out. It keeps no map state and only
 *  reports what the operator does. An arrow or zoom button acts on its press and again every 150 ms while
 *  held. Thread: GUI thread. */
class Widget_emap_movePanel : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kRepeatMs = 150;

    explicit Widget_emap_movePanel(QWidget *parent = nullptr);
    ~Widget_emap_movePanel() override;

    QSlider *getSlider() const { return m_slider; }
    /** The slider to rate x 100, truncated; the slider clamps it and emits only on a change. */
    void setSliderValue(double rate);

    SSToolButton *buttonUp() const { return m_up; }
    SSToolButton *buttonLeft() const { return m_left; }
    SSToolButton *buttonFit() const { return m_fit; }
    SSToolButton *buttonRight() const { return m_right; }
    SSToolButton *buttonDown() const { return m_down; }
    SSToolButton *buttonLarger() const { return m_larger; }
    SSToolButton *buttonSmaller() const { return m_smaller; }

    bool eventFilter(QObject *watched, QEvent *event) override;

public slots:
    void moveContinue();

signals:
    void forwordToLeft();
    void forwordToUp();
    void forwordToDown();
    void forwordToRight();
    void fullScreen();
    void larger();
    void smaller();
    void valueChangedReq(int value);

private:
    void buildForm();
    void init();
    void createConnect();
    void setSTyle();
    void emitFor(QObject *button);

    SSToolButton *m_up = nullptr;
    SSToolButton *m_left = nullptr;
    SSToolButton *m_fit = nullptr;
    SSToolButton *m_right = nullptr;
    SSToolButton *m_down = nullptr;
    SSToolButton *m_larger = nullptr;
    SSToolButton *m_smaller = nullptr;
    QSlider *m_slider = nullptr;
    QTimer *m_repeat = nullptr;
    QPointer<QObject> m_held;
};
