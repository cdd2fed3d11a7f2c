#pragma once

#include "DevinceInfo.h"
#include "widgets/Widget_DialogBase.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;

/** The network settings of one found device (DHCP or static address, mask, gateway, media and HTTP port)
 *  with the device account that authorises the change. Modify writes them into the record (not owned; it
 *  outlives the dialog) and asks the opener to send it; the opener closes the dialog through
 *  CloseSetDevDlg. An address that is no dotted IPv4 address, or a port outside 1-65535, is refused at its
 *  field and nothing is sent. GUI thread only. */
class widget_device_modify_new : public Widget_DialogBase
{
    Q_OBJECT
public:
    widget_device_modify_new(QWidget *parent, DevinceInfo *record);
    ~widget_device_modify_new() override;

    void OnInitDlg();
    void CloseSetDevDlg(ResultType result, QObject *object);

    /** A port field's number when it is 1-65535, else 0. */
    static quint16 portOf(const QString &text);

signals:
    void ModifyOnlineDevRequest(DEV_INFO_S *record);

public slots:
    void ModifyOnlineDevInfo();
    void OnChechBoxStateChanged(int state);

private:
    /** Puts the focus on field and shows the text there. */
    void refuse(QLineEdit *field, int textId);

    DevinceInfo *m_record;
    QCheckBox *m_checkBox;
    QLabel *m_clientPort;
    QLabel *m_httpPort;
    QLabel *m_ipAddress;
    QLabel *m_subnetMask;
    QLabel *m_gateWay;
    QLabel *m_userName;
    QLabel *m_passWord;
    QLineEdit *m_clientPortEdit;
    QLineEdit *m_httpPortEdit;
    QLineEdit *m_ipAddressEdit;
    QLineEdit *m_subnetMaskEdit;
    QLineEdit *m_gateWayEdit;
    QLineEdit *m_userNameEdit;
    QLineEdit *m_passWordEdit;
    QPushButton *m_okButton;
};
