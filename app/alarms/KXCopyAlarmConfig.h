#pragma once

#include "widgets/Widget_DialogBase.h"

class KXAlarmConfigDelege;
class KxTreeView;
class QPushButton;
class kxTreeModelProxy;

/** The copy dialog's content: the group tree with alarm-copy ticks, OK and Cancel. The ticks are kept by
 *  the group tree model. OK ends the frame with ResultAccepted, Cancel with ResultClosed. */
class KXCopyAlarmConfig : public Widget_DialogBase
{
    Q_OBJECT
public:
    explicit KXCopyAlarmConfig(QWidget *parent = nullptr);
    ~KXCopyAlarmConfig() override;

    void InitWidget();
    KxTreeView *treeView() const { return m_tree; }
    kxTreeModelProxy *proxy() const { return m_proxy; }
    KXAlarmConfigDelege *delegate() const { return m_delegate; }
    QPushButton *okButton() const { return m_pbtnYes; }
    QPushButton *cancelButton() const { return m_pbtnCancel; }

public slots:
    void ConfirmCopyConfig();

private:
    KxTreeView *m_tree;
    QPushButton *m_pbtnYes;
    QPushButton *m_pbtnCancel;
    kxTreeModelProxy *m_proxy = nullptr;
    KXAlarmConfigDelege *m_delegate = nullptr;
};
