#pragma once

#include <QFrame>

class KxCheckBox;
class QHBoxLayout;
class QPushButton;
class QVBoxLayout;

/** The timeline's record-type pop-up: which record types (alarm, normal, both) one window shows.
 *  Choice values: -1 both (all types), 2 alarm, 1 normal, 0 neither. GUI thread only. */
class Widget_Playback_TimeCtrl_Popup_Menu : public QFrame
{
    Q_OBJECT
public:
    explicit Widget_Playback_TimeCtrl_Popup_Menu(QWidget *parent = nullptr);

    void Init();
    void SetStyle();
    /** Edits window index's choice, the boxes preset from type. */
    void setIndex(int index, int type);

    KxCheckBox *allBox() const { return m_pAllBox; }
    KxCheckBox *alarmBox() const { return m_pAlarmBox; }
    KxCheckBox *normalBox() const { return m_pNormalBox; }
    QPushButton *confirmButton() const { return m_pBtnMenuConfirm; }
    QPushButton *cancelButton() const { return m_pBtnMenuCancel; }

signals:
    void RecTypeChanged(int index, int type);

public slots:
    void stateChangedResponse(KxCheckBox *sender, int state);
    void confirm();
    void cancel();

private:
    void connectBoxes();
    void disconnectBoxes();

    KxCheckBox *m_pAllBox = nullptr;
    KxCheckBox *m_pAlarmBox = nullptr;
    KxCheckBox *m_pNormalBox = nullptr;
    QPushButton *m_pBtnMenuConfirm = nullptr;
    QPushButton *m_pBtnMenuCancel = nullptr;
    QVBoxLayout *m_pMenuLayout = nullptr;
    QHBoxLayout *m_pMenuBtnLayout = nullptr;
    int m_iIndex = 0;
};
