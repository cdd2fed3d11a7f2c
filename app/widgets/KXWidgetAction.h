#pragma once

#include <QWidgetAction>

class KXWidgetActionWidget;

/** A grid's right-click menu entry shown as a KXWidgetActionWidget row (icon, text, hover background). The
 *  row is made at construction and owned by the action as its default widget.
 *  Thread: GUI thread. */
class KXWidgetAction : public QWidgetAction
{
    Q_OBJECT
public:
    explicit KXWidgetAction(QObject *parent = nullptr);
    ~KXWidgetAction() override;

    /** Forward to the row; the action's own icon and text stay unset. */
    void setIcon(const QIcon &icon);
    void setText(const QString &text);
    void setActionSize(QSize size);

    KXWidgetActionWidget *rowWidget() const { return m_pWidget; }

private:
    KXWidgetActionWidget *m_pWidget;
};
