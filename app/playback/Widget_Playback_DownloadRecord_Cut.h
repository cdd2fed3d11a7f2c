#pragma once

#include <QList>
#include <QPointer>
#include <QString>
#include <QVector>

#include <vector>

#include "shell/DateTime.h"
#include "widgets/Widget_DialogBase.h"
#include "_recfile_info_t.h"
#include "kxwrapper.h"

class QDateTime;
class QGroupBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class devBase;
class kxChannelData;

/** The span of one playback window to download: the recording between the two clip marks of the timeline. */
struct KXDownload_Cut
{
    int window = 0;     ///< zero-based playback window
    DateTime endTime{}; ///< the later mark
    DateTime beginTime{};
    int reserved = 0;
    kxChannelData *channel = nullptr;           ///< not owned
    QList<_recfile_info_t> *recFiles = nullptr; ///< the window's segments of the day; not owned
};

/** Downloads the span between the clip marks for one window, or for up to four windows at once, each window
 *  as a session of its own running in parallel. A window counts as downloaded only when its session closes
 *  without an error; a window that fails or does not start is shown failed, and its partial file is
 *  removed. Events name their session by a tag looked up in the dialog's own list, so an event posted
 *  before its session was stopped finds nothing. GUI thread only. */
class Widget_Playback_DownloadRecord_Cut : public Widget_DialogBase
{
    Q_OBJECT
public:
    /** What a window's box shows after a run. */
    enum WindowState
    {
        Idle,
        Running,
        Done,
        Failed,
    };

    explicit Widget_Playback_DownloadRecord_Cut(QWidget *parent = nullptr);
    ~Widget_Playback_DownloadRecord_Cut() override;

    void SetCutInfo(KXDownload_Cut &cut);
    void InitDownloadWnd();
    void InitDownloadTimeAndSize(KXDownload_Cut cut, double sizeMB);
    /** MB of recording of the segments that falls into [begin, end]. */
    static double getSelectFileSize(QList<_recfile_info_t> *list, QDateTime begin, QDateTime end);
    void InitFreeDiskSize();
    bool IsDiskSizeSufficient() const;
    void SetBtnPathEnable(bool enable);
    /** 2 cancels every session, 3 ends the run once every session has ended; other kinds do nothing. */
    void Stop(int kind);

    bool isDownloading() const { return m_bDownloading; }
    int cutCount() const { return m_cuts.size(); }
    WindowState windowState(int window) const;
    /** The file the window's session writes; empty while it has not started. */
    QString filePath(int window) const;
    QString downloadDirectory() const { return m_strDownloadDir; }

public slots:
    void downloadFile();
    void stopDownload();
    void selectCustomDirectory();
    void openDownloadFilePath();

protected:
    void customEvent(QEvent *event) override;

private:
    struct Session
    {
        quint64 tag = 0;
        int window = 0;
        QPointer<devBase> device;
        kx_session_handle handle = nullptr;
        bool ended = false;
    };

    void InitWindows();
    void setControlsEnabled(bool idle);
    /** Stops a session that still runs; the device object is gone after a logout. */
    static void stopSession(Session &session);
    /** Ends one window: done or failed, the failed file removed; finishes the run when none runs any more. */
    void endWindow(Session &session, bool ok);
    void finishIfAllEnded();
    Session *findSession(quint64 tag);
    QProgressBar *bar(int window) const;

    double m_dSelectSize = 0;
    quint64 m_nCompleteCount = 0;
    quint64 m_nFreeSpace = 0;
    QString m_strDownloadDir;
    QString m_filePaths[4];
    WindowState m_states[4] = {Idle, Idle, Idle, Idle};
    QVector<KXDownload_Cut> m_cuts;
    std::vector<Session> m_sessions;
    quint64 m_nextTag = 1;
    bool m_bDownloading = false;
    QVector<QPushButton *> m_btnPaths;
    QVector<QGroupBox *> m_groupBoxes;
    QVector<QProgressBar *> m_bars;

    QLabel *m_pLabStart = nullptr;
    QLabel *m_pLabStartTime = nullptr;
    QLabel *m_pLabEnd = nullptr;
    QLabel *m_pLabEndTime = nullptr;
    QLabel *m_pLabSelect = nullptr;
    QLabel *m_pLabSelectSize = nullptr;
    QLabel *m_pLabFree = nullptr;
    QLabel *m_pLabFreeSize = nullptr;
    QLabel *m_pLabDownload = nullptr;
    QLineEdit *m_pLineEditDownload = nullptr;
    QPushButton *m_pBtnDownloadDir = nullptr;
    QPushButton *m_pBtnDownload = nullptr;
    QPushButton *m_pBtnStop = nullptr;
};
