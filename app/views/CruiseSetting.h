#pragma once

#include <QFrame>

class KXCruisePlanList;
class KXCruisePlanWidget;
class QCheckBox;
class QLabel;
class QToolButton;

/** The cruise plan page (page kind 8): the plan list with its check-all box, add and delete buttons on the
 *  left, the current plan's name and its plan editor on the right. GUI thread only. */
class CruiseSetting : public QFrame
{
    Q_OBJECT
public:
    explicit CruiseSetting(QWidget *parent = nullptr);
    ~CruiseSetting() override;

    KXCruisePlanList *planList() const { return m_pCruiseSettingList; }
    KXCruisePlanWidget *planEditor() const { return m_pWidgetTask; }
    QCheckBox *checkAll() const { return m_pChkAll; }

public slots:
    /** One row's check box changed to the Qt check state. */
    void StateChangeRsp(int state);

private:
    void buildForm();
    void onCheckAllClicked(bool checked);
    void onDeleteClicked();
    void onCurrentRowChanged();

    int m_nChecked = 0;
    QCheckBox *m_pChkAll = nullptr;
    KXCruisePlanList *m_pCruiseSettingList = nullptr;
    QToolButton *m_pBtnAdd = nullptr;
    QToolButton *m_pBtnDel = nullptr;
    QLabel *m_pLabCruiseName = nullptr;
    KXCruisePlanWidget *m_pWidgetTask = nullptr;
};
