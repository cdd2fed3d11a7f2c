#pragma once

#include <QJsonObject>

#include "widgets/Widget_DialogBase.h"

class QLabel;
class QPushButton;
class QStackedWidget;
struct KXDeviceUpdateRequest;

/** The firmware upgrade dialog content: the offer (page 0: device type, versions, note; Yes and No), an
 *  information text (page 1, through SetInfo) and, once the operator accepted, the upgrade's progress
 *  (page 2), whose OK button comes with the "done" status. GUI thread only. */
class KXDeviceUpdateWidget : public Widget_DialogBase
{
    Q_OBJECT
public:
    /** ftpUpgrade: the kind passed on when the operator accepts (true FTP, false HTTP). */
    explicit KXDeviceUpdateWidget(bool ftpUpgrade, QWidget *parent = nullptr);
    ~KXDeviceUpdateWidget() override;

    void SetLabel(const QString &devType, const QString &oldVersion, const QString &newVersion,
                  const QString &note);
    /** Shows page 1 with text. */
    void SetInfo(const QString &text);

    /** Shows the dialog for request in a frame titled with text 568 and runs it modally. */
    static void showRequest(const KXDeviceUpdateRequest &request);
    /** Registers showRequest as the application's firmware upgrade dialog. */
    static void registerMaker();

    /** The page shown: 0 offer, 1 information, 2 progress. */
    int currentPage() const;
    QString tipText() const;
    bool isOkShown() const;

signals:
    /** The operator accepted; the opener tells the device to upgrade (320 for FTP, 361 for HTTP). */
    void postUpgradeToDev(bool ftpUpgrade);

public slots:
    void OnBtnYesClicked();
    void OnBtnNoClicked();
    void OnBtnOKClicked();
    /** Shows the text of the report's "UpgradeStatus" (0 done, 1-3 under way); other values change nothing.
     */
    void upgradeStatusResp(QJsonObject obj);

private:
    bool m_ftpUpgrade;
    QStackedWidget *m_pages;
    QLabel *m_LabDevType;
    QLabel *m_LabOldVer;
    QLabel *m_LabNewVer;
    QLabel *m_LabNote;
    QPushButton *m_BtnYes;
    QPushButton *m_BtnNo;
    QLabel *m_LabLatest;
    QPushButton *m_BtnLatestOK;
    QLabel *m_LabTip;
    QPushButton *m_BtnOK;
};
