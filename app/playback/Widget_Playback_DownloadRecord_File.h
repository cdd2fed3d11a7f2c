#pragma once

#include <QList>
#include <QSet>
#include <QString>

#include "widgets/Widget_DialogBase.h"
#include "_recfile_info_t.h"
#include "kxwrapper.h"

class KXPBDownloadFileDelegate;
class KXPBDownloadFileModel;
class QCheckBox;
class QDateTime;
class QGridLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableView;
class QTimer;
class devBase;
class kxChannelData;

/** Downloads chosen record files of one channel, one after another, into a local folder. The list holds the
 *  segments the page found for one window; ticked rows download in the order they were ticked. A file counts
 *  as downloaded only when its session ends cleanly; a failed file is removed, its row waits again and the
 *  run goes on with the others. GUI thread only. */
class Widget_Playback_DownloadRecord_File : public Widget_DialogBase
{
    Q_OBJECT
public:
    explicit Widget_Playback_DownloadRecord_File(QWidget *parent = nullptr);
    ~Widget_Playback_DownloadRecord_File() override;

    /** The channel (which must belong to a device) and the page's segments of its window; not owned, both
     *  must outlive the dialog. Called once, before the dialog is shown. */
    void SetChannelInfo(kxChannelData *channel, QList<_recfile_info_t> *list);

    /** Ends the running file: 3 when the device closed it, any other value when it is stopped. */
    void Stop(int why);
    /** Free space above the selected size plus 10 MiB. */
    bool IsDiskSizeSufficient() const;
    void InitFreeDiskSize();

    bool isRunning() const;
    QString downloadDirectory() const { return m_strDownloadDir; }

signals:
    void headerViewStateChange(int state);

public slots:
    void timeOut();
    void downloadFile();
    void stopDownload();
    void headerCheckBoxRsp();
    void tableItemChangedRsp(int state);
    void updateSelectFileSizeRes(double mib);
    void selectCustomDirectory();

protected:
    void customEvent(QEvent *event) override;

private:
    void InitWindows();
    void CreateConnection();
    void startDownload(int index, const QDateTime &begin);
    void showSelectedSize();
    void setRunning(bool running);
    void endRun();
    /** The first checked row that waits and has not failed in this run; -1 when none. */
    int nextWaitingRow() const;
    devBase *device() const;

    int m_nCurRow = 0;
    int m_nStartedCount = 0;
    int m_nCheckedCount = 0;
    quint64 m_nFreeSpace = 0;
    double m_dSelectedSize = 0;
    bool m_bDownloading = false;
    QString m_strCurFilePath;
    QString m_strDownloadDir;
    kx_session_handle m_pSession = nullptr;
    devBase *m_pSessionDevice = nullptr; ///< the device object the running session was opened on
    kxChannelData *m_pChannel = nullptr;
    QList<_recfile_info_t> *m_pRecords = nullptr;
    // The running file's outcome so far: a clean close needs "download ok" and no failure status.
    bool m_bFileOk = false;
    QString m_strFileError;
    QSet<int> m_failedRows; ///< rows that failed in the present run; a new run tries them again

    QGridLayout *gridLayout_3 = nullptr;
    QLabel *m_pLabTitle = nullptr;
    QTableView *tableWiew = nullptr;
    QLabel *m_pLabSelect = nullptr;
    QLabel *m_pLabSelectSize = nullptr;
    QLabel *m_pLabFree = nullptr;
    QLabel *m_pLabFreeSize = nullptr;
    QLabel *m_pLabDownload = nullptr;
    QLineEdit *m_pLineEditDownload = nullptr;
    QPushButton *m_pBtnDownloadDir = nullptr;
    QPushButton *m_pBtnDownload = nullptr;
    QPushButton *m_pBtnStop = nullptr;

    QTimer *m_pTimer = nullptr;
    QCheckBox *m_pHeaderCheckBox = nullptr;
    KXPBDownloadFileModel *m_pModel = nullptr;
    KXPBDownloadFileDelegate *m_pDelegate = nullptr;
};
