#pragma once

#include <QFrame>
#include <QPointer>

#include "Widget_Config_File.h"

class KXUser;
class QGridLayout;
class QLabel;
class QPushButton;
class QTabWidget;
class Widget_Config_General;

/** The system configuration page's widgets. */
struct Ui_Widget_Config
{
    void setupUi(QFrame *page);

    QTabWidget *tabWidget = nullptr;
    QFrame *configframe = nullptr;
    QLabel *configlabel = nullptr;
    QLabel *configlabel_2 = nullptr;
    QFrame *configframe_2 = nullptr;
    QPushButton *configdefaultButton = nullptr;
    QPushButton *configsaveButton = nullptr;
};

/** The system configuration page (KXPage::SystemConfig): the general tab (account login only) and the file tab
 *  over Default and Save. Save writes the tabs' values to the settings and the account's auto-login choice
 *  to the account table; Default resets the shown tab's controls. GUI thread only. */
class Widget_Config : public QFrame
{
    Q_OBJECT
public:
    /** account: the logged-in account or null; device: the device of device-login mode. Neither is owned. */
    explicit Widget_Config(KXUser *account = nullptr, const KXLoginDeviceKind &device = {},
                           QWidget *parent = nullptr);
    ~Widget_Config() override;

    Widget_Config_General *generalTab() const { return m_general; }
    Widget_Config_File *fileTab() const { return m_file; }
    Ui_Widget_Config m_ui;

signals:
    void triggerTimer();
    void recordFilePathSwitchReq();

private:
    void SaveSet();
    void DefaultSet();

    Widget_Config_File *m_file = nullptr;
    Widget_Config_General *m_general = nullptr;
    QPointer<KXUser> m_account;
};
