#pragma once

#include <QList>

#include "Widget_Playback_SearchConfig.h"

class KXSwitchControl;
class QGroupBox;
class QLabel;
class QRadioButton;
class QTimeEdit;
class Widget_Playback_CheckBox;

/** The check-box search options: stream radio buttons, coloured record-type boxes under an All header,
 *  the searched hours and the synchronous switch. A pop-up beside the page's options button.
 *  GUI thread only. */
class Widget_Playback_Option : public Widget_Playback_SearchConfig
{
    Q_OBJECT
public:
    explicit Widget_Playback_Option(QWidget *parent = nullptr);

    void InitWindows() override;
    void CreateConnection() override;
    void updateStreamRadio() override;
    void setRemotePlayWay(bool on) override;
    quint64 getRecordType(bool) override;
    QString getEndTime() override;
    QString getStartTime() override;
    QString getStreamType() override;

    /** Sets the twelve type boxes, hidden ones included; emits nothing. */
    void CheckAll(bool on);
    /** Recomputes the header from the shown type boxes. */
    void UpdateCheckBox(bool);

    /** The boxes by row: 0 All, then Normal, IO, Motion, Alarm, Smart, PIR, Manual, Sensor, PEA, AVD, OSC,
     *  In-ALL. */
    Widget_Playback_CheckBox *box(int row) const { return m_boxes.value(row); }
    QRadioButton *mainStreamRadio() const { return m_pCbMainStreamType; }
    QRadioButton *subStreamRadio() const { return m_pCbSubStreamType; }
    QTimeEdit *beginEdit() const { return m_pEditBeginTime; }
    QTimeEdit *endEdit() const { return m_pEditEndTime; }
    KXSwitchControl *syncSwitch() const { return m_pSynchronous; }

protected:
    bool event(QEvent *event) override;

private:
    QRadioButton *m_pCbMainStreamType = nullptr;
    QRadioButton *m_pCbSubStreamType = nullptr;
    QGroupBox *m_pSearchConfigGroupBox = nullptr;
    QList<Widget_Playback_CheckBox *> m_boxes;
    QLabel *m_pLabBegin = nullptr;
    QLabel *m_pLabEnd = nullptr;
    QTimeEdit *m_pEditBeginTime = nullptr;
    QTimeEdit *m_pEditEndTime = nullptr;
    QLabel *m_SynchronousLab = nullptr;
    KXSwitchControl *m_pSynchronous = nullptr;
    QList<Widget_Playback_CheckBox *> m_typeBoxes; ///< Normal, IO, Motion, Alarm, Smart, Manual, PIR
};
