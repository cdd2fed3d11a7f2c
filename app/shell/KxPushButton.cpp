/*
 * Draws a button by laying three frames of one picture over each other with the opacities o1, o2
 * and o3. The state machine built in the constructor writes these three as properties when a state
 * is entered, and paintEvent() reads them. Setting another picture changes only the source and the
 * frame size, so the machine keeps its state.
 */
#include "KxPushButton.h"

#include <QEventTransition>
#include <QPainter>
#include <QPixmap>
#include <QState>
#include <QStateMachine>
#include <QStyleOptionButton>
#include <QStylePainter>

KxPushButton::KxPushButton(QWidget *parent) : QPushButton(parent)
{
    setFlat(true);
    setStyleSheet(QStringLiteral("background-color: rgba(255, 255, 255, 0);"));
    CreateStateMachine();
}

KxPushButton::KxPushButton(const QString &picture, const QSize &frameSize, QWidget *parent)
    : QPushButton(parent), m_frameSize(frameSize), m_picture(picture)
{
    setFixedSize(frameSize);
    setFlat(true);
    setStyleSheet(QStringLiteral("background-color: rgba(255, 255, 255, 0);"));
    CreateStateMachine();
    setCursor(Qt::PointingHandCursor);
}

void KxPushButton::setResName(const QString &picture, const QSize &frameSize, const QString &toolTip)
{
    setFixedSize(frameSize);
    m_frameSize = frameSize;
    m_picture = picture;
    // An empty tip leaves the earlier one in place instead of clearing it.
    if (!toolTip.isEmpty())
        setToolTip(toolTip);
    update();
}

void KxPushButton::setResName(const QString &picture, int frames)
{
    const QPixmap pixmap(picture);
    if (frames <= 0)
        return;
    // A picture of 90 by 30 with 3 frames gives a frame of 30 by 30. A picture that cannot be
    // loaded measures 0 by 0, and the button is then fixed to that size.
    m_frameSize = QSize(pixmap.width() / frames, pixmap.height());
    setFixedSize(m_frameSize);
    m_picture = picture;
    update();
}

void KxPushButton::onAnimationChanged(const QVariant &)
{
    update();
}

void KxPushButton::CreateStateMachine()
{
    o1 = 1.0;
    o2 = 0.0;
    o3 = 0.0;
    m_machine = new QStateMachine(this);
    const auto state = [this](qreal a, qreal b, qreal c) {
        auto *s = new QState(m_machine);
        // The properties are found by name at run time. If a name here and its Q_PROPERTY differ,
        // the code still compiles, but Qt sets a dynamic property and the member keeps its value.
        s->assignProperty(this, "o1", a);
        s->assignProperty(this, "o2", b);
        s->assignProperty(this, "o3", c);
        return s;
    };
    QState *normal = state(1.0, 0.0, 0.0);
    QState *hover = state(0.0, 1.0, 0.0);
    QState *pressed = state(0.0, 0.0, 1.0);
    const auto on = [this](QState *from, QEvent::Type type, QState *to) {
        auto *transition = new QEventTransition(this, type);
        transition->setTargetState(to);
        from->addTransition(transition);
    };
    on(normal, QEvent::Enter, hover);
    on(hover, QEvent::Leave, normal);
    on(hover, QEvent::MouseButtonPress, pressed);
    // Release is the one way out of the pressed state, so the pressed frame stays while the button
    // is held, even when the pointer leaves.
    on(pressed, QEvent::MouseButtonRelease, hover);
    m_machine->setInitialState(normal);
    m_machine->start();
}

void KxPushButton::paintEvent(QPaintEvent *)
{
    {
        // This painter lives in a block of its own because a widget takes one active painter at a
        // time; it must be gone before the style painter below starts.
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QPixmap pixmap(m_picture);
        if (!pixmap.isNull() && m_frameSize.isValid()) {
            const qreal opacity[3] = {o1, o2, o3};
            for (int k = 0; k < 3; ++k) {
                painter.setOpacity(opacity[k]);
                // Frame k starts at k times the frame width: with frames 30 wide, the pressed one
                // (k = 2) is read from x = 60. It is scaled to the whole button if the sizes
                // differ.
                painter.drawPixmap(rect(), pixmap, QRect(QPoint(k * m_frameSize.width(), 0), m_frameSize));
            }
        }
    }
    // Only the text or icon on top: a flat button's own pressed panel would cover the pressed frame.
    QStylePainter painter(this);
    QStyleOptionButton option;
    initStyleOption(&option);
    painter.drawControl(QStyle::CE_PushButtonLabel, option);
}
