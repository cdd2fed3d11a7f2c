/*
 * Forwards the state signal of QCheckBox as an own signal that carries the box.
 */
#include "KxCheckBox.h"

KxCheckBox::KxCheckBox(const QString &text, QWidget *parent) : QCheckBox(text, parent)
{
    connect(this, qOverload<int>(&QCheckBox::stateChanged), this, &KxCheckBox::stateChangedResponse);
}

void KxCheckBox::stateChangedResponse(int state)
{
    emit stateChanged(this, state);
}
