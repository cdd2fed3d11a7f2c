#pragma once

#include <QPointer>
#include <QString>
#include <QStringList>

#include "widgets/Widget_DialogBase.h"

class QLineEdit;
class QPushButton;
class kxTreeModel;

/** The group name dialog content, shown in a Dialog_Base: a name field with confirm and cancel. Confirm
 *  refuses an empty name (tool tip text 621 at the field) and the name of any group of the group tree
 *  (text 622); otherwise the frame ends with ResultAccepted (1). Cancel ends it with ResultClosed.
 *  GUI thread only. */
class Widget_Group_Add : public Widget_DialogBase
{
    Q_OBJECT
public:
    /** groups: the tree whose group names are taken; may be null (then only empty names are refused). */
    explicit Widget_Group_Add(const kxTreeModel *groups, QWidget *parent = nullptr);
    ~Widget_Group_Add() override;

    /** Fills the name field and the confirm button's text. */
    void setGroupName(const QString &name, const QString &buttonText);
    /** Gives the name field the focus, its text selected. */
    void setDefaultFouce();
    /** The typed name without leading and trailing blanks. */
    QString getGroupName() const;

    /** The text id that refuses name among the existing names; 0 when it is accepted. */
    static int refusalTextId(const QString &name, const QStringList &existingNames);

private:
    void onConfirmClicked();

    QPointer<const kxTreeModel> m_groups;
    QLineEdit *m_nameEdit;
    QPushButton *m_confirmButton;
    QPushButton *m_cancelButton;
};
