#pragma once

#include <QFrame>
#include <QHash>
#include <QList>
#include <QPen>
#include <QPointer>
#include <QStyledItemDelegate>
#include <QTimer>

#include "devices/DeviceIteminfo.h"
#include "devices/kxChannelData.h"
#include "devices/kxGroupData.h"

class KXLocalLogsModel;
class KXRemoteLogObj;
class KXUser;
class KXXPComboBox;
class KxDateTimeEdit;
class KxTreeView;
class QGridLayout;
class QLabel;
class QLineEdit;
class QListWidget;
class QListWidgetItem;
class QPushButton;
class QTabWidget;
class QTableView;
class SSToolButton;
class WaitingDialog;
class kxTreeModelProxy;

/** The widgets of the log page. */
struct Ui_KXLogPage
{
    QLabel *m_pLabUser, *m_pLabMainType, *m_pLabSubType, *m_pLabStart, *m_pLabEnd, *m_pLabItems, *m_pLabPages;
    KXXPComboBox *m_pComUser, *m_pComMainType, *m_pComSubType;
    KxDateTimeEdit *m_pDateStart, *m_pDateEnd;
    QPushButton *m_pBtnSearch, *m_pBtnBackup, *m_pBtnImport;
    QTabWidget *m_pTabWidget;
    QWidget *m_pTabLocalLog, *m_pTabRemoteLog;
    KxTreeView *m_pTreeGrp;
    QListWidget *m_pListDev;
    QTableView *m_pTableLog;
    SSToolButton *m_pBtnFrist, *m_pBtnPrev, *m_pBtnNext, *m_pBtnLast;
    QLineEdit *m_pEditPage;

    void setupUi(QFrame *page);
};

/** The log page (KXPage::LocalLog): searches the local logs by account, group or channel, kind and time, or a
 *  logged-in device's own log, and shows the result 30 rows a page; backs the result up to a workbook and
 *  shows XML log files. Thread: GUI thread. */
class KXLogPage : public QFrame
{
    Q_OBJECT
public:
    static constexpr int kWaitMs = 30000;

    explicit KXLogPage(QWidget *parent = nullptr);
    ~KXLogPage() override;

    void Init();
    void CreateConnect();
    void pageChange();
    bool OnSearchLocalLog();
    bool OnSearchRemoteLog();
    void SetMainTypeForIndex(int tab);
    void SetVisbleForIndex(int tab);
    void LogRightCheck();

    /** Writes every record of the last result to path as a workbook; false when it cannot be saved. */
    bool backupTo(const QString &path);
    /** Shows the records of an XML log file.
     *  Returns false with *error (may be null) naming the file when it does not open, is larger than
     *  16 MiB, nests deeper than a log file has or is not well-formed; the table is then left as it was. */
    bool importFrom(const QString &path, QString *error = nullptr);
    /** The workbook path of a chosen path: its extension replaced by ".xlsx". */
    static QString workbookPath(const QString &chosen);

    const Ui_KXLogPage &ui() const { return m_ui; }
    KXLocalLogsModel *model() const { return m_pModel; }
    KXRemoteLogObj *remoteSearch() const { return m_pRemote; }
    int currentPage() const { return m_nCurPage; }
    int pageCount() const { return m_nPageCount; }
    WaitingDialog *waitingDialog() const { return m_pWaiting; }
    kxGroupData *chosenGroup() const { return m_pGroup; }
    kxChannelData *chosenChannel() const { return m_pChannel; }

public slots:
    void searchBtnOnClicked();
    void backupBtnOnClicked();
    void importBtnOnClicked();
    void doTreeItemClicked(QModelIndex index);
    void logTypeCurrentIndexChangedRes(int index);
    void subTypeCurrentIndexChangedRes(int index);
    void nextPage();
    void prevPage();
    void firstPage();
    void lastPage();
    void InitRemoteLogDevList();
    void startWaitForDialg(QWidget *pParent);
    void stopWaitForDialg();

protected:
    void customEvent(QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void tabSwitched(int tab);
    void setTabIcons(int tab);
    void fillLocalMainKinds();
    void showPage(int page);
    void showResult(const QList<class KXLogBaseClass *> &logs, bool setCurrentPage);
    void clearChoice();

    Ui_KXLogPage m_ui;
    QTimer *m_pTimer = nullptr;
    WaitingDialog *m_pWaiting = nullptr;
    KXLocalLogsModel *m_pModel = nullptr;
    QPointer<kxGroupData> m_pGroup;
    QPointer<kxChannelData> m_pChannel;
    KXRemoteLogObj *m_pRemote = nullptr;
    QHash<QListWidgetItem *, QPointer<DeviceIteminfo>> m_devices;
    int m_nCurPage = 1;
    int m_nPageSize = 30;
    int m_nPageCount = 0;
    kxTreeModelProxy *m_pProxy = nullptr;
    QList<KXUser *> m_accounts; ///< owned
};

/** The log table's row delegate: the cell without its focus frame and a grid-coloured line under it. */
class QLineDelegate : public QStyledItemDelegate
{
    Q_OBJECT
public:
    explicit QLineDelegate(QTableView *table);
    void paint(QPainter *painter, const QStyleOptionViewItem &option,
               const QModelIndex &index) const override;

private:
    QTableView *m_pTable;
    QPen m_pen;
};
