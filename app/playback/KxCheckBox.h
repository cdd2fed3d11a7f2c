#pragma once

#include <QCheckBox>

/** A check box that reports its state changes with itself as sender. GUI thread only. */
class KxCheckBox : public QCheckBox
{
    Q_OBJECT
public:
    explicit KxCheckBox(const QString &text, QWidget *parent = nullptr);

signals:
    void stateChanged(KxCheckBox *sender, int state);

private:
    void stateChangedResponse(int state);
};
