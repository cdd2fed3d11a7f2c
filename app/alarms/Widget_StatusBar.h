#pragma once

#include <QFrame>

class QHBoxLayout;
class QPushButton;
class QToolButton;
class SSToolButton;

/** The title line of the alarm bar: the alarm and event list buttons, clear, the alarm sound and pop-up
 *  switches (kept in the settings file) and the auto-hide, maximise, restore and fold buttons. The main
 *  window connects its signals and decides what folding and maximising do.
 *  Thread: GUI thread only. */
class Widget_StatusBar : public QFrame
{
    Q_OBJECT
public:
    /** autoHide and hide: the auto-hide and folded states the main window starts the bar with. The two
     *  switches are read from the settings and handed to the message distributor (both off without
     *  settings; in device-login mode they stay off). */
    Widget_StatusBar(bool autoHide, bool hide, QWidget *parent = nullptr);

    bool isHide() const { return m_bHide; }
    bool isAutoHide() const { return m_bAutoHide; }
    bool isSoundOn() const { return m_bSoundOn; }
    bool isPopupOn() const { return m_bPopupOn; }
    /** Set by the main window while the alarm list is shown maximised: folding is then left alone. */
    void setMaximised(bool maximised) { m_bMaximised = maximised; }
    bool isMaximised() const { return m_bMaximised; }
    void setButtonVisiable(bool visible);
    void setPopVisiable(bool visible);

    QPushButton *alarmButton() const { return m_pAlarmBtn; }
    QToolButton *clearButton() const { return m_pClearBtn; }
    QToolButton *hideButton() const { return m_pHideBtn; }
    QToolButton *autoHideButton() const { return m_pAutoHideBtn; }
    QToolButton *maxButton() const { return m_pMaxBtn; }
    SSToolButton *restoreButton() const { return m_pRestoreBtn; }
    SSToolButton *soundButton() const { return m_pSoundBtn; }
    SSToolButton *popupButton() const { return m_pPopupBtn; }
    /** The picture name each icon button shows now, for what cannot be read back from an icon. */
    QString iconNameOf(const QToolButton *button) const;

signals:
    void AlarmClicked();
    void EventClicked();
    void ClearClicked();
    void AutoHideClicked(bool status);
    void MaxClicked();
    void HideClicked(bool hide);
    void AlarmSoundClicked(bool bopen);
    void RestoreClicked();
    void AlarmPopupClicked(bool open);

public slots:
    void setHide(bool hide);
    void setAutoHide(bool hide);
    void btnAlarmClicked();
    void btnEventClicked();
    void btnClearClicked();
    void btnAutoHideClicked();
    void btnMaxClicked();
    void btnHideClicked();
    void btnAlarmSoundClicked();
    void btnAlarmPopupClicked();

private:
    void setIcon(QToolButton *button, const QString &name);
    void readSwitches();

    bool m_bMaximised = false;
    QHBoxLayout *m_pMainLayout = nullptr;
    QPushButton *m_pAlarmBtn = nullptr;
    QPushButton *m_pEventBtn = nullptr;
    QToolButton *m_pClearBtn = nullptr;
    QToolButton *m_pAutoHideBtn = nullptr;
    QToolButton *m_pMaxBtn = nullptr;
    SSToolButton *m_pRestoreBtn = nullptr;
    QToolButton *m_pHideBtn = nullptr;
    SSToolButton *m_pSoundBtn = nullptr;
    SSToolButton *m_pPopupBtn = nullptr;
    bool m_bAutoHide;
    bool m_bHide;
    bool m_bSoundOn = false;
    bool m_bPopupOn = false;
};
