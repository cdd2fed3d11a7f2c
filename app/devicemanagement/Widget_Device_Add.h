#pragma once

#include <QString>

#include "widgets/Widget_DialogBase.h"

class DeviceIteminfo;
class KXEquipmentModel;
class KXXPComboBox;
class QAction;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

/** The form in which the operator enters one device by hand (add mode) or changes a configured device
 *  (modify mode). Confirm checks the fields (empty fields, an apostrophe in the name, user names and
 *  passwords the stored-password cipher cannot hold, names, addresses and P2P IDs of other devices) and
 *  ends the frame with ResultAccepted and the edited record; Cancel ends it with ResultClosed.
 *  Modify mode edits a copy: the listed record is never changed here (the device table stores the copy
 *  through KXEquipmentModel::ModifyDeviceInfo). GUI thread only. */
class Widget_Device_Add : public Widget_DialogBase
{
    Q_OBJECT
public:
    /** The DDNS server given to devices saved here; their ID logins go through it. */
    static constexpr const char *kDefaultDdnsAddress = "ddns.kxview.net";
    /** Customer flags this form reads (KXAppSettings::flag). */
    static constexpr int kAlternateP2PFlag = 9; ///< device IDs of no known kind log in with type 8
    static constexpr int kRedSchemeFlag = 78;   ///< the two other makers' protocols are not offered

    /** Login types the derivation gives. */
    enum LoginType : int
    {
        kLoginByAddress = 0,
        kLoginByIdServer = 1,
        kLoginP2P = 2,
        kLoginPemraP2P = 3,
        kLoginOwnP2P = 4,
        kLoginSecondP2P = 5,
        kLoginAlternateP2P = 8,
    };

    /** device: null for add mode, the listed DeviceIteminfo for modify mode (only read). devices: the list
     *  the clash checks ask; not owned. */
    Widget_Device_Add(QObject *device, const KXEquipmentModel *devices, QWidget *parent = nullptr);
    /** Deletes the edited record unless an add handed it over. */
    ~Widget_Device_Add() override;

    /** Puts the focus on the name field. */
    void setDefaultFouce();
    /** Whether the last check found a name other than the listed one. */
    bool isNameChanged() const { return m_nameChanged; }
    /** The record being edited: the new record (add) or the copy (modify). Owned by the dialog until an
     *  add hands it over with ResultAccepted; a modify's copy lives as long as the dialog. */
    DeviceIteminfo *record() const { return m_record; }
    bool checkInput();

    /** Derives the login type of a typed address or device ID: an id with "." is an address and changes
     *  nothing; otherwise isAddress becomes false and the id's prefix decides (the settings' customer flags
     *  for ids of no known kind). spare is not used. */
    static void setDeviceLoginType(bool &isAddress, int &loginType, int &port, QString &spare, QString id);
    /** The customer variant's derivation (by the id's length). */
    static void setPEMRAdevLoginType(bool &isAddress, int &loginType, int &port, QString &spare, QString id);
    /** setDeviceLoginType with the two customer flags given. */
    static void deriveLoginType(bool &isAddress, int &loginType, int &port, const QString &id,
                                bool alternateP2P, bool pemra);
    /** The text id of a login status code. */
    static int loginStatusTextId(int code);

public slots:
    void addDevice();
    void Canceladd();
    void ModifyLoginType(int index);
    void ModifyAgreementType(int index);
    void OnDevicePwdEdit(const QString &text);
    void ShowpassWord();

private:
    void buildForm();
    void fillFromRecord(const DeviceIteminfo &listed);
    /** Focuses field and shows text id at its top-left corner; false. */
    bool refuse(QLineEdit *field, int textId);
    /** 0 when the cipher can hold text, else the text id that says why not. */

    QLineEdit *m_pDeviceName = nullptr;
    KXXPComboBox *m_pLoginType = nullptr;
    QLineEdit *m_pIpAddress = nullptr;
    QComboBox *m_pAgreementType = nullptr;
    QLineEdit *m_pPort = nullptr;
    QLineEdit *m_pUserName = nullptr;
    QLineEdit *m_plinepassword = nullptr;
    QLabel *m_labIp = nullptr;
    QLabel *m_labPort = nullptr;
    QLabel *m_labLoginStatus = nullptr;
    QLabel *m_pDevLoginStatus = nullptr;
    QPushButton *m_pAddDevice = nullptr;
    QPushButton *m_pCancel = nullptr;

    const KXEquipmentModel *m_devices;
    DeviceIteminfo *m_record = nullptr;
    bool m_handedOver = false;
    bool m_pwdEdited = true;
    QAction *m_showPassword = nullptr;
    int m_cursorPos = -1;
    bool m_nameChanged = false;
    int m_modifyMode = 0;
    QString m_listedName;
    QString m_listedPassword;
};
