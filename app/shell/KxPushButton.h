#pragma once

#include <QPushButton>
#include <QSize>
#include <QString>

class QStateMachine;

/** A flat button drawn from one picture of three equal frames side by side (normal, hover, pressed);
 *  a state machine on the button's own events sets which frame shows. GUI thread only. */
class KxPushButton : public QPushButton
{
    Q_OBJECT
    Q_PROPERTY(qreal o1 MEMBER o1)
    Q_PROPERTY(qreal o2 MEMBER o2)
    Q_PROPERTY(qreal o3 MEMBER o3)
public:
    explicit KxPushButton(QWidget *parent = nullptr);
    KxPushButton(const QString &picture, const QSize &frameSize, QWidget *parent = nullptr);

    void setResName(const QString &picture, const QSize &frameSize, const QString &toolTip);
    /** Measures the picture: a frame is its width / frames by its height. */
    void setResName(const QString &picture, int frames);

    QSize frameSize() const { return m_frameSize; }
    QString picturePath() const { return m_picture; }
    QStateMachine *stateMachine() const { return m_machine; }

    qreal o1 = 1.0;
    qreal o2 = 0.0;
    qreal o3 = 0.0;

public slots:
    void onAnimationChanged(const QVariant &value);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void CreateStateMachine();

    QSize m_frameSize;
    QString m_picture;
    QStateMachine *m_machine = nullptr;
};
