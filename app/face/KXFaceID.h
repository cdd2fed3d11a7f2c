#pragma once

#include <QFrame>
#include <QJsonObject>
#include <QList>
#include <QPointer>

class AlarmGrpWidget;
class DeviceIteminfo;
class FaceOperateObj;
class KXComparePicWidget;
class KXFacePicWidget;
class KXFacePlaybackWidget;
class KXSearchPicWidget;
class KxDateTimeEdit;
class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QStackedWidget;
class QTimer;
class QToolButton;
class SSToolButton;
class SelChannelWidget;
class WaitingDialog;

/** The face search page of one device with a face engine: searches its snapped faces (plainly or against
 *  the compare pictures) or its snapped humans and vehicles in a time span on chosen channels and groups,
 *  pages through the results 30 at a time, shows a clicked result in the playback panel and opens the large
 *  playback window. Requests go through the face protocol service; its signals bring the answers, and a modal
 *  wait dialog stands while a page of results is on its way.
 *  The compare pictures are the service's compare list, shown in the compare grid: added from local picture
 *  files or from the device's pictures, deleted by their check marks, and used by the compare search, by the
 *  quick compare of one result and by the manual compare of the checked results.
 *  Thread: GUI thread. */
class KXFaceID : public QFrame
{
    Q_OBJECT
public:
    /** True while the face search page shows its face search (not its human and vehicle search). */
    static bool s_bFaceSearch;
    static constexpr int kPageSize = 30;

    KXFaceID(DeviceIteminfo *dev, QWidget *parent = nullptr);
    /** Tells the device to end its snapshot searches. */
    ~KXFaceID() override;

    /** Sends the compare search with these compare pictures. */
    void OnCompareReq(const QList<QJsonObject> &pictures);

    /** Appends the pictures of the local picture file the operator chooses; message 630 when none. */
    void selPicByLocal(QList<QJsonObject> &pictures);
    /** Appends the pictures the operator checks in the device's picture chooser. True when they are
     *  snapshots, which the device must take in first (also when the chooser was not accepted); false for
     *  faces of a face group, which it holds already. */
    bool selPicByDevCapture(QList<QJsonObject> &pictures, DeviceIteminfo *dev);
    /** Sends pictures to the page's device as compare faces tagged msgId and waits for its answer; an empty
     *  list sends nothing. dev is not used: the request always goes to the page's device. */
    void OnFillComparePicJson(QList<QJsonObject> pictures, DeviceIteminfo *dev, QString msgId);

    /** The number of checked compare pictures. */
    int selCompareCount() const { return m_nSelCompareCount; }
    int pageCount() const { return m_nPageCount; }
    int currentPage() const { return m_nCurPage; }
    bool isWaiting() const { return m_pWaitDlg != nullptr; }

public slots:
    void OnSearchBtnClick();
    void OnHVSearchBtnClick();
    void updatePageCountRsp(int total);
    void updatePicForPageRsp();
    void updateHVPicForPageRsp();
    void stopWaitForDialg();
    void OnPageBtnClick();
    void picClickRsp(qint64 id);
    void OnFullScreenRsp();
    void OnAddBtnClick();
    void OnDelBtnClick();
    void OnAddComparePicFinish(int faileCount);
    void OnAddComparePicFinishEx();
    void setSelAllChkBoxStatus(int state);
    void QuickCompareRsp(qint64 objID);
    void OnMCompareBtnClick();

signals:
    void goBackMainWidget();

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    void buildForm();
    void OnSearchReq();
    void searchFaces(const QList<QJsonObject> &pictures, bool compare);
    void showFaceMode(bool face);
    void showPopup(QWidget *popup, QWidget *button);
    void requestPage();
    void clearDetail();
    void waitForDialog();
    void send(const QString &type, const QJsonObject &data);
    bool refusedWhilePlaying();
    bool checkedChannels(QList<int> &channels);
    void refreshComparePics();
    void showCompareChecks();

    FaceOperateObj *m_pFaceOperate = nullptr;
    QPointer<DeviceIteminfo> m_pDev;
    WaitingDialog *m_pWaitDlg = nullptr;
    QTimer *m_pWaitTimer = nullptr;
    AlarmGrpWidget *m_pAlarmGrpWidget = nullptr;
    SelChannelWidget *m_pSelChannelWidget = nullptr;
    qint64 m_nCurPicID = -1;
    int m_nPageCount = 0;
    int m_nCurPage = 0;
    int m_nFullScreenCount = 0;
    int m_nSelCompareCount = 0;

    QRadioButton *m_pRadFace = nullptr;
    QRadioButton *m_pRadHuman = nullptr;
    QLabel *m_pLabStartTime = nullptr;
    QLabel *m_pLabEndTime = nullptr;
    KxDateTimeEdit *m_pDateStart = nullptr;
    KxDateTimeEdit *m_pDateEnd = nullptr;
    QPushButton *m_pBtnAlarmGrp = nullptr;
    QPushButton *m_pBtnChannels = nullptr;
    QStackedWidget *m_pStack = nullptr;
    QWidget *m_pPageFace = nullptr;
    QWidget *m_pPageHuman = nullptr;
    KXFacePlaybackWidget *m_pVideo = nullptr;
    QPushButton *m_pBtnReturn = nullptr;
    QFrame *m_pFrameComparePic = nullptr;
    QCheckBox *m_pChkAll = nullptr;
    QToolButton *m_pBtnAdd = nullptr;
    QToolButton *m_pBtnDel = nullptr;
    KXComparePicWidget *m_pComparePic = nullptr;
    QLabel *m_pLabSimilarity = nullptr;
    QLineEdit *m_pEditSimilarity = nullptr;
    QPushButton *m_pBtnSearch = nullptr;
    QCheckBox *m_pChkHuman = nullptr;
    QCheckBox *m_pChkVehicle = nullptr;
    QPushButton *m_pBtnSearchHV = nullptr;
    QLineEdit *m_pEditCh = nullptr;
    QLineEdit *m_pEditStart = nullptr;
    QLineEdit *m_pEditEnd = nullptr;
    QLineEdit *m_pEditID = nullptr;
    QLineEdit *m_pEditType = nullptr;
    KXFacePicWidget *m_pHVPicWidget = nullptr;
    KXSearchPicWidget *m_pSearchPic = nullptr;
    QPushButton *m_pBtnMCompare = nullptr;
    SSToolButton *m_pBtnFirst = nullptr;
    SSToolButton *m_pBtnPrev = nullptr;
    QLineEdit *m_pEditPage = nullptr;
    QLabel *m_pLabPage = nullptr;
    SSToolButton *m_pBtnNext = nullptr;
    SSToolButton *m_pBtnLast = nullptr;
};
