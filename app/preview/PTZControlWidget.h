#pragma once

#include <QHash>
#include <QString>
#include <QWidget>

class PTZPushButton;
class QPushButton;
class QSlider;
class QSpinBox;
class QTabWidget;
class QTableWidget;
class QToolButton;

/** The PTZ page of the live view's side bar: the direction disc, the speed slider, the zoom, focus and iris
 *  buttons, and the preset and tour tabs. It keeps no device state and talks to no device: every control
 *  ends in one of its three signals, which the page that holds it turns into device requests. The only data
 *  it keeps is the preset name column, which lives as long as the panel.
 *  Its controls are made when it first shows or is first used: the live view holds it on a page that is
 *  rarely opened. Thread: GUI thread. */
class PTZControlWidget : public QWidget
{
    Q_OBJECT
public:
    /** Command codes beyond the disc's 1 to 9. */
    enum Code : int
    {
        ZoomIn = 10,
        ZoomOut = 11,
        FocusNear = 12,
        FocusFar = 13,
        IrisOpen = 14,
        IrisClose = 15,
    };
    /** Preset operations of ptzPresetCtrlReq. */
    enum PresetOperation : int
    {
        PresetSet = 16,
        PresetClear = 17,
        PresetCall = 18,
    };
    static constexpr int kPresetRows = 255;
    static constexpr int kMaxSpeed = 100;

    explicit PTZControlWidget(QWidget *parent = nullptr);
    ~PTZControlWidget() override;

    /** Whether a preset may be set on a row of the preset table (some numbers are the camera's own). */
    static bool isPresetRowSettable(int row);

    /** A control by its form name ("PtzDisc", "PTZZoomIn", "ptzhorizontalSlider", "m_preset_set", ...), or
     *  null. The style sheet's object names replace several form names, so this is how to reach them. */
    QWidget *formControl(const QString &name) const;
    /** Whether the controls have been made. */
    bool isBuilt() const { return m_built; }

public slots:
    /** Sets the preset of the current row, unless the row is one that may not be set. */
    void presetSite();
    void presetCall();
    /** Asks for confirmation and clears the preset of the current row, when its name cell holds text. */
    void presetClear();
    void CurisePlay();
    void CuriseStop();
    /** Called right after a preset set was sent: names the current row's preset when it has no name. */
    void presetEditSuccess();
    /** Called right after a preset clear was sent: empties the current row's name. */
    void presetDeleteSuccess();
    /** Hides the preset and tour tabs (the fisheye window's panel). */
    void hideTabWiget();

signals:
    /** Type: a command code (1 to 15); flag: start (true) or stop; Speed: the slider's value. */
    void ptzNormalCtrl(int Type, bool flag, int Speed);
    /** Row: the preset table's row (the preset shown as "01" is row 0); Type: a PresetOperation. */
    void ptzPresetCtrlReq(int Row, int Type);
    /** Intervals: the tour's dwell time in seconds; flag: start or stop; Speed: the slider's value. */
    void ptzCruiseCtrl(int Intervals, bool flag, int Speed);

protected:
    /** Lens buttons send start on a press and stop on a release; a press on the slider moves its handle
     *  there. Never consumes the event. */
    bool eventFilter(QObject *watched, QEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void ensureBuilt();
    void buildForm();
    void Init();
    void InintText();
    void CreatConnect();
    void onDiscCode(int code, bool pressed);
    int currentPresetRow() const;
    QString presetName(int row) const;
    void setPresetName(int row, const QString &name);

    bool m_built = false;
    bool m_tabsHidden = false; ///< asked before the controls were made
    QHash<QString, QWidget *> m_controls;
    PTZPushButton *m_disc = nullptr;
    QSlider *m_slider = nullptr;
    QToolButton *m_sliderMinus = nullptr;
    QToolButton *m_sliderPlus = nullptr;
    QHash<QObject *, int> m_lensCodes;
    QTabWidget *m_tabs = nullptr;
    QTableWidget *m_presets = nullptr;
    QSpinBox *m_intervals = nullptr;
    QPushButton *m_presetSet = nullptr;
    QPushButton *m_presetDelete = nullptr;
    QPushButton *m_presetCall = nullptr;
    QPushButton *m_patrolPlay = nullptr;
    QPushButton *m_patrolStop = nullptr;
};
