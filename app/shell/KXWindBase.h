#pragma once

#include <QFrame>
#include <QHash>
#include <QIcon>
#include <QList>
#include <QMimeData>
#include <QPointer>
#include <QRect>
#include <QString>

class QMimeData;
class QScrollArea;
class QStackedWidget;
class QVBoxLayout;
class TitleBar;

/** A top-level window of the client: a header (the tab strip, or the lock bar while locked) above a
 *  stack of pages, one per tab. The main window derives it; every further window is a frameless
 *  sub-window made by dragging a tab out of a strip. Keeps the process-wide record of the main window and
 *  of the open pages, keeps each page name open once (live views excepted, up to four in account-login
 *  mode), and tells live-view and playback pages when they are hidden or shown.
 *  A tab's data is the page's address as a void* QVariant. GUI thread only. */
class KXWindBase : public QFrame
{
    Q_OBJECT
public:
    /** The page being dragged out of a window, kept by the source window. A drag carries the record's
     *  serial under "tab-drag-data"; a drop looks the serial up among the live records. */
    struct KXTabDragData
    {
        QPointer<QWidget> page;
        QIcon icon;
        QIcon hoverIcon;
        QString text;
        quint64 serial = 0;
    };
    static constexpr const char *kTabDragFormat = "tab-drag-data";
    static constexpr int kMaxLiveViews = 4;
    static constexpr int kMinWidth = 1062;
    static constexpr int kMinHeight = 720;
    static constexpr int kSubWindowWidth = 800;
    static constexpr int kSubWindowHeight = 600;

    KXWindBase(QWidget *parent, bool subWindow);
    ~KXWindBase() override;

    static KXWindBase *s_mainwindow;
    static QList<QWidget *> m_pPages;
    static QWidget *Alarmdialog;

    /** The drag record of a serial that a live window keeps, or null. */
    static KXTabDragData *liveDragRecord(quint64 serial);
    /** The serial carried by mime data of format "tab-drag-data", or 0. */
    static quint64 dragSerial(const QMimeData *data);

    /** Opens record's page as the only tab of a new sub-window of the main window (shown when the main
     *  window is), as a tab dropped outside every strip does. Returns the window. */
    static KXWindBase *openInNewWindow(const KXTabDragData &record);
    /** Shows the window (restored when minimised) above the others and makes it the active one. */
    void bringToFront();

    virtual void selPage(QWidget *page, int index);
    virtual bool isCtrBarShow(int y, int height);
    virtual void InitWindows() {}
    virtual void CreateWidget();
    virtual void CreateConnection();
    virtual void CreateLayout();
    virtual void SetStyle();
    virtual void translateLanguage(bool) {}

    void addTab(QWidget *page, const QString &text);
    void addTab(QWidget *page, const QIcon &icon, const QIcon &hoverIcon, const QString &text);
    void insertTab(int index, QWidget *page, const QIcon &icon, const QIcon &hoverIcon, const QString &text,
                   bool limitCheck);
    void removeDragTab(int index, bool release);
    void closePage(QWidget *page);
    void removeAllTab();
    void removeAllSubTab();
    QWidget *getCurrentWidget() const;
    int getAllWidgets(QList<QWidget *> &pages) const;
    QString getWidgetText(QWidget *page) const;
    void SetWindowTitle(const QString &title, const QString &subtitle);
    void SetTitlePixmap(const QString &path);
    void setSubWindowFlag();
    bool isSubWindow() const { return m_subWindow; }
    bool isBeyondPreViewNum() const;
    void ShieldSig(bool block);
    void openOrCloseSound(QWidget *page, bool hidden);
    void openOrClosePreview(QWidget *page, bool hidden);
    bool isMaximisedFlag() const { return m_maximised; }
    QRect normalGeometryRect() const { return m_normalGeometry; }
    bool isLocked() const;

    TitleBar *titleBar() const { return m_titleBar; }
    QWidget *lockBar() const { return m_lockBar; }
    QStackedWidget *pageStack() const { return m_pageStack; }
    QStackedWidget *headerStack() const { return m_headerStack; }
    QFrame *contentFrame() const { return m_contentFrame; }
    QList<KXWindBase *> &subWindows() { return m_subWindows; }
    /** The main window's list of sub-windows (empty without a main window). */
    static QList<KXWindBase *> allSubWindows();

public slots:
    void setWidget(int index);
    void removeTab(int index);
    void removeTab(int index, bool release);
    void tabClosed(QWidget *widget);
    void dragWidget(int index);
    void dragInWindow(int index, const QMimeData *dragDate);
    void MoveWindow(QPoint point);
    void DoubleClickedTitle() {}
    void closeWindBase();
    void minWindBase();
    void showMinResponse();
    void showMaxResponse();
    void maxWindowRespone();
    void CheckCuruserRights() {}
    void LockResponseBase();
    void UnlockResponseBase();
    void show1024768Response();
    void show1280800Response();
    void show19201280Response();

signals:
    void moveWindowRequest(QPoint point);
    void widgetRemoved(QWidget *widget);
    void closeWindowRequest();
    void maxWindowRequest();
    void moveAlarmBar();
    void mApplock();
    void mAppUnlock();

protected:
    void closeEvent(QCloseEvent *event) override;
    /** The window's own construction steps; a subclass runs its overrides from its own constructor. */
    void buildBase();
    void applyPreset(int width, int height, int areaLimit, int actionIndex);

    bool m_maximised = false;
    bool m_subWindow = false;
    QRect m_normalGeometry;
    QStackedWidget *m_headerStack = nullptr;
    TitleBar *m_titleBar = nullptr;
    QWidget *m_lockBar = nullptr;
    QStackedWidget *m_pageStack = nullptr;
    QList<KXWindBase *> m_subWindows;
    QVBoxLayout *m_windowLayout = nullptr;
    QFrame *m_contentFrame = nullptr;
    QScrollArea *m_scrollArea = nullptr;
    KXTabDragData m_dragData;

private:
    static QHash<quint64, KXTabDragData *> &dragRecords();
    static quint64 s_nextSerial;
};

/** The mime data of a tab drag; no behaviour of its own. */
template <class T>
class MimeData : public QMimeData
{
};
