#pragma once

#include <memory>

#include <QString>
#include <QStringList>

#include "Widget_DialogBase.h"

namespace Ui {
class KXModifyNameDialog;
}

/** Asks for one name inside a Dialog_Base and refuses an empty one or one already in the name list
 *  (compared exactly as typed); OK ends the frame with 1 only for an accepted name, Cancel with -1.
 *  Stores nothing. GUI thread only. */
class KXModifyNameDialog : public Widget_DialogBase
{
    Q_OBJECT
public:
    explicit KXModifyNameDialog(Widget_DialogBase *parent = nullptr);
    ~KXModifyNameDialog() override;

    /** Replaces the refused names by names and puts current into the edit box. */
    void setNameList(QStringList names, QString current);
    /** The edit box's text exactly as typed. */
    QString getName() const;

    /** Runs the dialog modally in a frame titled by text titleId, refusing the names in refused; the
     *  accepted name, or a null string when cancelled. */
    static QString ask(int titleId, const QStringList &refused, const QString &current);

private:
    void onOkClicked();

    std::unique_ptr<Ui::KXModifyNameDialog> m_ui;
    QStringList m_listNames;
};
