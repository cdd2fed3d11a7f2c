#pragma once

#include "widgets/Widget_DialogBase.h"

class QLineEdit;
class QPushButton;

/** The first and last address of a range search, handed over as a KXTextPair; only text on the way to a
 *  dotted IPv4 address can be typed, and neither field may be empty. GUI thread only. */
class Widget_Device_Online_NetFilter : public Widget_DialogBase
{
    Q_OBJECT
public:
    explicit Widget_Device_Online_NetFilter(QWidget *parent = nullptr);
    ~Widget_Device_Online_NetFilter() override;

private:
    void onSearchClicked();

    QLineEdit *m_startEdit;
    QLineEdit *m_endEdit;
    QPushButton *m_searchButton;
};
