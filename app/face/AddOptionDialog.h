#pragma once

#include "widgets/Widget_DialogBase.h"

class QPushButton;

/** Asks where new face pictures come from: local image files (0) or the device's pictures (1). A button
 *  ends the dialog at once with result 1; closing the frame leaves m_nOption at -1.
 *  Thread: GUI thread. */
class AddOptionDialog : public Widget_DialogBase
{
    Q_OBJECT
public:
    explicit AddOptionDialog(QWidget *parent = nullptr);
    ~AddOptionDialog() override;

    int m_nOption = -1;

    QPushButton *localButton() const { return m_pBtnLocal; }
    QPushButton *captureButton() const { return m_pBtnCaptrue; }

private:
    void choose(int option);

    QPushButton *m_pBtnLocal = nullptr;
    QPushButton *m_pBtnCaptrue = nullptr;
};
