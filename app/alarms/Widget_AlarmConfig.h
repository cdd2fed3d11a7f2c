#pragma once

#include <QFrame>
#include <QList>
#include <QPoint>

class KXSwitchControl;
class QCheckBox;
class QModelIndex;
class QPushButton;
class QTabWidget;
class QTreeView;
class WaitingDialog;
class kxChannelAlarm;
class kxChannelData;
class kxTreeModelProxy;

/** The alarm linkage page: per channel and alarm kind, whether an alarm takes snapshots, records, pops up
 *  the video and sounds, and which analysis kinds count. It edits the shared linkage records in place on
 *  Save and saves them through its own store object behind a modal waiting dialog; Copy hands the shown
 *  channel's stored linkage to the channels ticked in a copy dialog. GUI thread only. */
class Widget_AlarmConfig : public QFrame
{
    Q_OBJECT
public:
    /** The tabs, in order, with the alarm kind of their records. */
    enum Tab : int
    {
        MotionTab,
        IoTab,
        VideoLossTab,
        PirTab,
        IntelligentTab,
        TabCount
    };
    /** The switches of a tab, in order (the video-loss tab has only the sound switch). */
    enum Column : int
    {
        Capture,
        Record,
        Popup,
        Sound,
        ColumnCount
    };

    explicit Widget_AlarmConfig(QWidget *parent = nullptr);
    ~Widget_AlarmConfig() override;

    /** Every switch off, every analysis box unchecked. */
    void InitSwitchStatus();
    /** Writes the shown switches and boxes into the current channel's records, marking those that changed.
     *  Returns false when no channel is shown or it has no motion record. */
    bool SaveCurConfig();
    /** Runs a modal waiting dialog centred at (x, y) until stopWaitForDialg; nothing when one runs. */
    void startWaitForDialg(int x, int y);
    /** The page's centre in global coordinates. */
    QPoint getCenterPos() const;
    /** Checks or unchecks the six analysis boxes. */
    void checkAll(bool checked);

    /** The alarm kind of a tab's records. */
    static int alarmTypeOf(Tab tab);
    /** The switch of a tab and column; null for the video-loss tab's missing columns. */
    KXSwitchControl *switchAt(Tab tab, Column column) const { return m_switches[tab][column]; }
    QTreeView *treeView() const { return m_pConfigTreeView; }
    kxTreeModelProxy *proxy() const { return m_proxy; }
    QTabWidget *tabs() const { return m_tabs; }
    QPushButton *copyButton() const { return m_CopyConfig; }
    QPushButton *saveButton() const { return m_SaveConfig; }
    QCheckBox *allBox() const { return m_all; }
    const QList<QCheckBox *> &analysisBoxes() const { return m_analysis; }
    kxChannelData *currentChannel() const { return m_channel; }
    kxChannelAlarm *store() const { return m_store; }
    WaitingDialog *waitingDialog() const { return m_waiting; }

public slots:
    void clickTreeItemRes(const QModelIndex &index);
    void SaveAlarmConfig();
    void stopWaitForDialg();
    void CopyChannelConfig();
    void SelectAll();
    void checkedSingle();

private:
    void Init();
    void InitText();
    void CreateConnect();
    void setTabsEnabled(bool enabled);
    void saveWithWaiting();

    QTreeView *m_pConfigTreeView;
    QTabWidget *m_tabs;
    QPushButton *m_CopyConfig;
    QPushButton *m_SaveConfig;
    KXSwitchControl *m_switches[TabCount][ColumnCount] = {};
    QCheckBox *m_all = nullptr;
    QList<QCheckBox *> m_analysis; // PID, LCD, SOD, PD, FD, CC: position i is bit i of IntelligentBit
    QList<QWidget *> m_labels;
    kxTreeModelProxy *m_proxy = nullptr;
    kxChannelData *m_channel = nullptr;
    kxChannelAlarm *m_store;
    WaitingDialog *m_waiting = nullptr;
};
