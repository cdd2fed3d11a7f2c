#pragma once

#include <QToolButton>

/** A borderless tool button that reports a press with itself as sender; the press does not reach
 *  QToolButton. GUI thread only. */
class KxToolButton : public QToolButton
{
    Q_OBJECT
public:
    explicit KxToolButton(QWidget *parent = nullptr);

    /** Emits clicked(this). */
    void clickResponse();

signals:
    void clicked(KxToolButton *toolButton);

protected:
    void mousePressEvent(QMouseEvent *event) override;
};
