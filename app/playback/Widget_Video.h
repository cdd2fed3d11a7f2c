#pragma once

#include <QWidget>

/** The bare surface a player draws decoded video into: its native window (winId()) goes to the device
 *  object as a session's render window. While rendering is on Qt paints nothing into it, so the player's
 *  picture is never overdrawn; otherwise it shows a plain dark rectangle. Thread: GUI thread. */
class Widget_Video : public QWidget
{
    Q_OBJECT
public:
    /** The colour of a surface without video: RGB 18, 27, 35. */
    static constexpr QRgb kEmptyColour = 0xff121b23;

    explicit Widget_Video(QWidget *parent = nullptr);
    ~Widget_Video() override;

    /** On while a player draws into the native window: Qt then paints nothing and has no paint engine.
     *  Repaints and logs the new state every time, even when it did not change. */
    void setRender(bool on);
    bool isRender() const { return m_bRender; }

    QPaintEngine *paintEngine() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    bool m_bRender = false;
};
