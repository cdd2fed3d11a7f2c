#pragma once

#include <QJsonObject>
#include <QList>
#include <QPointer>

#include "widgets/Widget_DialogBase.h"

class DeviceIteminfo;
class FaceOperateObj;
class KXComparePicWidget;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QScrollArea;

/** One face record of a device, in one of four uses (mode): 0 modify a library face's person data
 *  ("AI_modifyFaces"), 1 add a snapped face to a group ("AI_addFaces"), 2 show a face snapshot (with the
 *  matched library face when there is one), 3 show an object snapshot. Modes 0 and 2 also show the face's
 *  extra pictures, which mode 0 adds to and deletes from.
 *  Each dialog tags its requests with a "MsgId" of its own and takes only the answers to them, so two open
 *  dialogs never fill or end each other. The record is the opener's; it is read, and in mode 1 its "GrpId"
 *  is set only once the add succeeded. Without the face right the dialog offers no change.
 *  Thread: GUI thread. */
class FaceItemInfo : public Widget_DialogBase
{
    Q_OBJECT
public:
    FaceItemInfo(int mode, DeviceIteminfo *device, QJsonObject *record, QWidget *parent = nullptr);
    ~FaceItemInfo() override;

    void InitModifyWidget();
    void InitAddToWidget(qint64 groupId);
    void InitShowInfoWidget(bool matched);
    void GetFaceInfoById(qint64 id);
    void GetExtraFace();

    /** Runs a modify dialog of the record in its frame; 1 when the device took the change (after its
     *  pop-up). */
    static int runModify(DeviceIteminfo *device, QJsonObject *record);
    /** Asks for a group, then runs an add dialog of the record in its frame; 1 when the device added it. */
    static int runAddTo(DeviceIteminfo *device, QJsonObject *record);

    int mode() const { return m_nMode; }
    QString tag() const { return m_strTag; }
    const QList<QJsonObject> &extraFaces() const { return m_extraFaces; }
    KXComparePicWidget *strip() const { return m_WidgetImage; }

public slots:
    void OnBtnBrowserClicked();
    void OnBtnAddImgClicked();
    void OnBtnRemoveClicked();
    void OnBtnAddToClicked();
    void OnBtnExitClicked();
    void OnBtnOKClicked();
    void OnBtnModifyClicked();
    void FillExtraFaceResp();
    void AddExtraResp(QJsonObject obj);
    void DelExtraResp(QJsonObject obj);
    void InitdetailsInfo();

signals:
    void OperateReq(QJsonObject request, DeviceIteminfo *dev);

private:
    void Init();
    void CreatConnection();
    void buildForm();
    /** Whether the reply being handled answers this dialog (its tag, or its face-by-id tag). */
    bool ownReply(const QString &tag) const;
    void send(const QString &type, QJsonObject data, const QString &tag);
    void onFaceResult(int result, int failedText);
    void selPictrues(QList<QJsonObject> &pictures);
    void selPicFromLocal(QList<QJsonObject> &pictures);
    void selPicFromSnap(QList<QJsonObject> &pictures, DeviceIteminfo *device);
    void OnFillMatchedPic(const QList<QJsonObject> &pictures);
    void OnFillAdditionPic(const QList<QJsonObject> &pictures);
    void showRemoveButton();
    bool mayChange() const;

    QJsonObject *m_pRecord = nullptr;
    QPointer<DeviceIteminfo> m_pDevice;
    QList<QJsonObject> m_extraFaces;
    FaceOperateObj *m_pFaceOperate = nullptr;
    int m_nMode = 0;
    qint64 m_nAddGroup = -1; ///< mode 1: the group the face goes into
    QString m_strTag;        ///< "VMS#n": this dialog's requests
    QList<QJsonObject> m_browsedPics;
    QList<QJsonObject> m_newExtraPics;
    QList<QJsonObject> m_selExtraPics;

    QWidget *m_LeftWidget = nullptr;
    QWidget *m_RightWidget = nullptr;
    QLabel *m_pSnapInfoLab = nullptr;
    QLabel *m_LabSnapPic = nullptr;
    QLabel *m_pSnapDevLab = nullptr;
    QLabel *m_LabSnapDev = nullptr;
    QLabel *m_pSnapChLab = nullptr;
    QLabel *m_LabSnapCh = nullptr;
    QLabel *m_pSnapTimeLab = nullptr;
    QLabel *m_LabSnapTime = nullptr;
    QLabel *m_AlarmPolicyLab = nullptr;
    QLabel *m_LabAlarmPolicy = nullptr;
    QLabel *m_SimilarityLab = nullptr;
    QLabel *m_LabSimilarity = nullptr;
    QLabel *m_LabBackPic = nullptr;
    QPushButton *m_BtnAddTo = nullptr;
    QPushButton *m_BtnExitAdd = nullptr;
    QLabel *m_LabTitleTip = nullptr;
    QLabel *m_Labgrp = nullptr;
    QLabel *m_LabGroup = nullptr;
    QLabel *m_pNameLab = nullptr;
    QLineEdit *m_EdtName = nullptr;
    QLabel *m_pSexLab = nullptr;
    QComboBox *m_ComSex = nullptr;
    QLabel *m_pAgeLab = nullptr;
    QLineEdit *m_EdtAge = nullptr;
    QLabel *m_pCountryLab = nullptr;
    QLineEdit *m_EdtCountry = nullptr;
    QLabel *m_pNationLab = nullptr;
    QLineEdit *m_EdtNation = nullptr;
    QLabel *m_pNativeLab = nullptr;
    QLineEdit *m_EdtNativePlace = nullptr;
    QLabel *m_pPhoneLab = nullptr;
    QLineEdit *m_EdtPhoneNum = nullptr;
    QLabel *m_pEmailLab = nullptr;
    QLineEdit *m_EdtEmail = nullptr;
    QLabel *m_pIDCodeLab = nullptr;
    QLineEdit *m_EdtIdCode = nullptr;
    QLabel *m_pOccuLab = nullptr;
    QLineEdit *m_EdtOccupation = nullptr;
    QLabel *m_pDomiLab = nullptr;
    QLineEdit *m_EdtDomicile = nullptr;
    QLabel *m_pRemarkLab = nullptr;
    QLineEdit *m_EdtRemark = nullptr;
    QLabel *m_LabMatchedPic = nullptr;
    QPushButton *m_BtnBroswer = nullptr;
    QLabel *m_AddImgLab = nullptr;
    QPushButton *m_BtnAddImg = nullptr;
    QScrollArea *scrollArea = nullptr;
    KXComparePicWidget *m_WidgetImage = nullptr;
    QPushButton *m_BtnRemove = nullptr;
    QPushButton *m_BtnOK = nullptr;
    QPushButton *m_BtnModify = nullptr;
    QPushButton *m_BtnExitModify = nullptr;
};
