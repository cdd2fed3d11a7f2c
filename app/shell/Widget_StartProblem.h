#pragma once

#include "widgets/Widget_DialogBase.h"

class QLabel;
class QPushButton;

/** Why the client cannot start, as the content of a Dialog_Base: the text (which the operator can select
 *  and copy, paths included) above an OK button; OK, Return and the frame's close end it. */
class Widget_StartProblem : public Widget_DialogBase
{
    Q_OBJECT
public:
    explicit Widget_StartProblem(const QString &text, QWidget *parent = nullptr);

    QLabel *textLabel() const { return m_text; }
    QPushButton *okButton() const { return m_ok; }

protected:
    void showEvent(QShowEvent *event) override;

private:
    QLabel *m_text;
    QPushButton *m_ok;
};
