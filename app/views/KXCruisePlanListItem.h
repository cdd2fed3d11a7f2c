#pragma once

#include <QWidget>

class QCheckBox;
class QLabel;
class QListWidgetItem;
class SSToolButton;

/** One row of the cruise plan list: a check box for choosing the plan for deletion (an empty mark for the
 *  default plan, which is never deleted), the plan's name, and a modify button shown while the pointer is
 *  over the row. GUI thread only. */
class KXCruisePlanListItem : public QWidget
{
    Q_OBJECT
public:
    KXCruisePlanListItem(const QString &name, QListWidgetItem *item, QWidget *parent, bool bDefault);
    ~KXCruisePlanListItem() override;

    void ShowOrHideOpBtn(bool shown);
    /** Sets the check box; the default plan's row has none and ignores it. */
    void setCheckBoxState(bool checked);
    bool getCheckBoxState() const;
    void setPlanName(const QString &name);
    QString planName() const;
    QListWidgetItem *listItem() const { return m_pItem; }
    bool isDefault() const { return m_bDefault; }

signals:
    /** The modify button asks for a new name (row null: the sender is the row). */
    void modifyItemReq(KXCruisePlanListItem *row);
    /** The check box changed to the Qt check state. */
    void stateChangeReq(int state);

private:
    QListWidgetItem *m_pItem = nullptr;
    bool m_bDefault = false;
    QCheckBox *m_pChkSel = nullptr;
    QLabel *m_pMark = nullptr;
    QLabel *m_pLabName = nullptr;
    SSToolButton *m_pBtnModify = nullptr;
};
