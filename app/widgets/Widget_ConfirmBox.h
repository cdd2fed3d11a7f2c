#pragma once

#include <memory>

#include "Widget_DialogBase.h"

namespace Ui {
class Widget_ConfirmBox;
}

/** A yes-or-cancel question, shown inside a Dialog_Base: yes (or Return/Enter) ends the frame with
 *  ResultConfirmed, cancel with ResultClosed. GUI thread only. */
class Widget_ConfirmBox : public Widget_DialogBase
{
    Q_OBJECT
public:
    /** withCheckBox shows a check box labelled checkText; otherwise checkText is not read. */
    Widget_ConfirmBox(const QString &text, QWidget *parent = nullptr, bool withCheckBox = false,
                      const QString &checkText = QString());
    ~Widget_ConfirmBox() override;

    bool isChecked() const;
    /** Leaves the yes button alone. */
    void hideCancelBtn();

public slots:
    void yesRequest();
    void cancelRequest();

protected:
    /** Return and Enter answer yes; every key goes on to the frame as well. */
    void keyPressEvent(QKeyEvent *event) override;
    /** The yes button takes the focus, so that Return answers yes as soon as the frame opens. */
    void showEvent(QShowEvent *event) override;

private:
    std::unique_ptr<Ui::Widget_ConfirmBox> m_ui;
};
