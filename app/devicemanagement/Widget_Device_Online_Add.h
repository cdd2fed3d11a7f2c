#pragma once

#include "widgets/Widget_DialogBase.h"

class KXEquipment;
class QLineEdit;
class QPushButton;

/** The user name and password with which found devices are added: for one row (LoginDevice), written into
 *  the row, or for all ticked rows, handed over as a KXTextPair {user, password}. An empty user name is
 *  refused; an empty password is allowed. GUI thread only. */
class Widget_Device_Online_Add : public Widget_DialogBase
{
    Q_OBJECT
public:
    explicit Widget_Device_Online_Add(QWidget *parent = nullptr);
    ~Widget_Device_Online_Add() override;

    /** The row the dialog fills (not owned); called before the dialog is shown. */
    void LoginDevice(KXEquipment *row);

private:
    void onAddClicked();

    KXEquipment *m_row = nullptr;
    QLineEdit *m_userEdit;
    QLineEdit *m_passwordEdit;
    QPushButton *m_addButton;
};
