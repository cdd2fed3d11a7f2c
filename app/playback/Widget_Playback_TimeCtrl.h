#pragma once

#include <QColor>
#include <QList>
#include <QPixmap>
#include <QPoint>
#include <QRect>
#include <QTime>
#include <QVector>
#include <QWidget>

#include <cstdint>
#include <memory>
#include <vector>

#include "KXTimelineScale.h"
#include "_recfile_info_t.h"

class KxToolButton;
class QCheckBox;
class QPainter;
class SSToolButton;
class Widget_Playback_TimeCtrl_Popup_Menu;

/** One playback window's state on the timeline. */
struct _WndInfo
{
    uint8_t carried = 0;                        ///< copied along with the segments; read by nobody
    uint8_t showPointer = 0;                    ///< the timeline draws this window's play pointer
    QTime pointerTime = QTime(0, 0, 0);         ///< the play position as a time of day
    QColor carriedColor;                        ///< copied along with the segments; read by nobody
    QList<_recfile_info_t> *segments = nullptr; ///< owned by the timeline
};

/** The 24-hour timeline under the playback windows: record segments of one window or of the first four
 *  as coloured bars on a ruler of twelve divisions at six zoom levels, play pointers, the hover time, seeks
 *  by click or drag and the clip selection. Holds copies of the segments; no device work.
 *  Widths below 212 pixels keep one pixel per division, so no conversion divides by zero.
 *  GUI thread only. */
class Widget_Playback_TimeCtrl : public QWidget
{
    Q_OBJECT
public:
    explicit Widget_Playback_TimeCtrl(QWidget *parent = nullptr);
    ~Widget_Playback_TimeCtrl() override;

    /** Appends a copy of rec to window wnd's list (kept in the order added); repaints. */
    void AddWndRecTime(int wnd, _recfile_info_t rec);
    /** Empties window wnd's list; repaints. */
    void ClearWndRecFile(int wnd);
    int GetWndRecFileNum(int wnd) const;
    /** 0 for a negative index, else the number of segments. */
    int getAllRecFilesCount(int wnd) const;
    /** Window wnd's list itself, owned by the timeline. */
    QList<_recfile_info_t> *getAllRecFiles(int wnd) const;
    /** Null when wnd is out of range; else remembers wnd for AddWndRecTimeFish and returns its state. */
    _WndInfo *getWndRecTime(int wnd);
    /** Enters fisheye mode and copies info (segments included) into the window last asked of any
     *  timeline's getWndRecTime; repaints. */
    void AddWndRecTimeFish(_WndInfo *info);

    /** 4: the four-row view of windows 0..3; any other n: the one-row view of the current window. */
    void setSearchChlNum(int n);
    void setCurSelWnd(int wnd);
    int GetCurSelWnd_() const;
    /** The window whose row band holds p (edges included), -1 for none. */
    int GetCurSelWnd(QPoint p) const;

    /** With sync switches the common pointer (wnd ignored), else window wnd's pointer; repaints. */
    void ShowPointer(int wnd, bool show, bool sync);
    /** Moves window wnd's pointer (or with sync the common one). In face or fisheye mode a time at the end
     *  of the window's last segment emits RecfileOutOfBounds instead. An index out of range is ignored. */
    void SetPointerPos(int wnd, int h, int m, int s, bool sync);
    void SetFaceModeState(bool on);

    /** The second of the day at the ruler's start. */
    int GetStartSecondTime() const;
    /** x offset from the ruler start of a time of day; negative or past the ruler when outside the view. */
    int ChangeTimeToPos(int h, int m, int s) const;
    /** False when widget x lies outside the ruler; else adds the time at x to t and returns true. */
    bool GetCurTimeByPos(int x, QTime &t) const;
    /** 1 when a is later, -1 when earlier, 0 when equal (year to second; the daylight mark is ignored). */
    static int compareTime(const DateTime &a, const DateTime &b);
    /** False when window wnd holds no segment, or t lies before its first begin and after its last begin. */
    bool IsValidTime(int wnd, QTime t) const;

    void setVideoClipModel(bool on);
    /** Drops the clip selection and leaves clip mode; repaints. */
    void setVideoClipArgument();
    /** Bit w set: window w (0..3) is covered by the clip drag and holds segments. A mask, not a count. */
    int GetCutCheckCount() const;
    /** Null when no time was taken. */
    QTime getCutStartTime() const;
    QTime getCutEndTime() const;
    void getVideoClipFillRectCount(int y);
    /** Clamps p into the clip area unless it lies strictly inside. */
    void setVideoClipValidPoint(QPoint &p) const;
    void setVideoClipFillRect(QPainter &painter);
    void displayCheckBox(int row, QPoint, QPoint);

    Widget_Playback_TimeCtrl_Popup_Menu *getPopupMenu() const;
    /** The per-window choice of the record-type menu (-1 all types). */
    int rectType(int wnd) const;
    const QList<KxToolButton *> &menuButtons() const { return m_menuButtons; }
    int zoomLevel() const { return m_scale.zoomLevel; }
    /** The n of the last setSearchChlNum. */
    int searchChlNum() const { return m_iShowNum; }
    /** The common pointer of a synchronous playback: whether it is drawn, and where. */
    bool isSyncPointerShown() const { return m_bSyncPointer; }
    QTime syncPointerTime() const { return m_syncTime; }
    int scaleWidth() const { return m_scale.tickWidth; }
    QTime startTime() const { return m_scale.viewStart; }
    QString hoverText() const { return m_strTip; }

    static int segmentPriority(uint32_t recordType);

    bool m_bSingleWnd = false;

signals:
    void SendChangePos(QTime tm, int wndIndex);
    void ResetVideoClipRequest();
    void RecfileOutOfBounds(int wnd);

public slots:
    void btnZoomIn();
    void btnZoomOut();
    void btnNext();
    void btnForward();
    void setRectType(int index, int type);
    void popupMenuResponse(KxToolButton *button);
    void checkFillRectCount(bool checked);

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void InitWindows();
    void CreateConnection();
    void ZoomChange();
    void AutoGoToMovPos();
    void refreshHoverText(QPoint p);
    void setCursorShape(Qt::CursorShape shape);
    int rulerRight() const { return 12 * m_scale.tickWidth + 119; }
    int timeToPos(QTime t) const;
    int shownRows() const;
    int windowOfRow(int row) const;
    bool holdsSegments(int wnd) const;
    void paintSegments(QPainter &painter, int row);
    void paintPointers(QPainter &painter);
    void DrawPointer(QPainter *painter, int x, int y, int len, QColor c, bool arrow);
    void DrawPointerImage(QPainter *painter, int x, int y, int len, QColor c);

    SSToolButton *m_pBtnLeft = nullptr;
    SSToolButton *m_pBtnRight = nullptr;
    SSToolButton *m_pBtnZoomPlus = nullptr;
    SSToolButton *m_pBtnZoomMinus = nullptr;
    QList<KxToolButton *> m_menuButtons;
    Widget_Playback_TimeCtrl_Popup_Menu *m_pPopupMenu = nullptr;
    int m_iWndCount = 0;
    int m_iHeadHeight = 30;
    int m_iLeftWidth = 120;
    int m_iRightMargin = 15;
    int m_iRowHeight = 25;
    int m_iDragX = 0;
    int m_iPressWnd = -1;
    int m_iCursorShape = -1;
    std::vector<int> m_pRectType;
    int m_iShowNum = 4;
    int m_iCurSelWnd = 0;
    int m_iClipWidth = 0;
    uint8_t m_clipRecordMask = 0;
    uint8_t m_clipCoverMask = 0;
    bool m_bPressHead = false;
    bool m_bPressRows = false;
    bool m_bShowDrag = false;
    bool m_bSyncPointer = false;
    bool m_bFishMode = false;
    bool m_bFaceMode = false;
    QColor m_headColor;
    QColor m_bodyColor;
    QColor m_textColor;
    QColor m_scaleColor;
    QPoint m_mousePos;
    QPoint m_lastMousePos;
    QTime m_syncTime;
    QTime m_curTime;
    KXTimelineScale m_scale;
    QString m_strTip;
    std::unique_ptr<QFont> m_pFont;
    std::vector<_WndInfo> m_pWndInfo;
    std::vector<std::unique_ptr<QList<_recfile_info_t>>> m_segmentLists;
    bool m_bClipMode = false;
    QString m_strCutStart;
    QString m_strCutEnd;
    QVector<QCheckBox *> m_checkBoxes;
    bool m_bClipSelected = false;
    bool m_bMoveClipEnd = false;
    bool m_bPressClip = false;
    QRect m_clipEndRect;
    QPoint m_clipEnd;
    QPoint m_clipStart;
    QPixmap m_pointerPicture;

    static int m_iFishWndIndex;
};
