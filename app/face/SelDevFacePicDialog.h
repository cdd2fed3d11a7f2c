#pragma once

#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QPointer>

#include "widgets/Widget_DialogBase.h"

class DeviceIteminfo;
class FaceOperateObj;
class KXSearchPicWidget;
class KxDateTimeEdit;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QListWidgetItem;
class QPushButton;
class QStackedWidget;
class QTimer;
class SSToolButton;
class SelChannelWidget;
class WaitingDialog;

/** Picks face pictures a device already holds: faces it snapped in a time span on chosen channels (the last
 *  source row), or the faces of one of its face groups (groups with policy 2 are not offered). Pages of 30;
 *  the span buttons move the span by the chosen number of days and search again. The opener sets the face
 *  service's chooser mode while it runs, and reads the checked pictures with getSelPic once it ends with 1.
 *  Thread: GUI thread. */
class SelDevFacePicDialog : public Widget_DialogBase
{
    Q_OBJECT
public:
    static constexpr int kPageSize = 30;
    static constexpr int kWaitMs = 15000;

    explicit SelDevFacePicDialog(DeviceIteminfo *dev, QWidget *parent = nullptr);
    /** Tells the device to end its snapshot searches. */
    ~SelDevFacePicDialog() override;

    /** Appends the checked pictures of the page on view; fromSnapped: they are snapped faces. */
    void getSelPic(QList<QJsonObject> &pics, bool &fromSnapped) const;

    int pageCount() const { return m_nPageCount; }
    int currentPage() const { return m_nCurPage; }

public slots:
    void OnSearchBtnClick();
    void updatePageCountRsp(int total);
    void updatePicForPageRsp();
    void updateGrpFacePicForPageRsp();
    void startWaitForDialg(QWidget *pParent);
    void stopWaitForDialg();
    void OnPageBtnClick();
    void setSelAllChkBoxStatus(int state);
    void OnPrevDayBtnClick();
    void OnNextDayBtnClick();
    void OnNameEditTextChange(QString text);

signals:
    void OperateReq(QJsonObject request, DeviceIteminfo *dev);

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    void buildForm();
    void InitGrpList();
    void OnSearchSnappedFaces();
    void OnSearchGrpFaces(qint64 group);
    bool snappedSource() const;
    void requestPage();
    void waitForDialog(QWidget *parent);
    void moveSpan(int direction);

    FaceOperateObj *m_pFaceOperate = nullptr;
    WaitingDialog *m_pWaitDlg = nullptr;
    QPointer<DeviceIteminfo> m_pDev;
    QTimer *m_pTimer = nullptr;
    SelChannelWidget *m_pSelChannelWidget = nullptr;
    QMap<QListWidgetItem *, qint64> m_grpItems;
    int m_nPageCount = 0;
    int m_nCurPage = 0;
    int m_nSelCount = 0;

    QListWidget *m_pListGrp = nullptr;
    QStackedWidget *m_pRightStack = nullptr;
    QLabel *m_pLabName = nullptr;
    QLineEdit *m_pEditName = nullptr;
    QLabel *m_pLabStartTime = nullptr;
    KxDateTimeEdit *m_pDateStart = nullptr;
    QLabel *m_pLabEndTime = nullptr;
    KxDateTimeEdit *m_pDateEnd = nullptr;
    SSToolButton *m_pBtnPrevDay = nullptr;
    QComboBox *m_pComDay = nullptr;
    SSToolButton *m_pBtnNextDay = nullptr;
    QPushButton *m_pBtnChannels = nullptr;
    QPushButton *m_pBtnSearch = nullptr;
    KXSearchPicWidget *m_pSearchPic = nullptr;
    QCheckBox *m_pChkAll = nullptr;
    SSToolButton *m_pBtnFirst = nullptr;
    SSToolButton *m_pBtnPrev = nullptr;
    QLineEdit *m_pEditPage = nullptr;
    QLabel *m_pLabPage = nullptr;
    SSToolButton *m_pBtnNext = nullptr;
    SSToolButton *m_pBtnLast = nullptr;
    QPushButton *m_pBtnOK = nullptr;
    QPushButton *m_pBtnCancel = nullptr;
};
