#pragma once

#include <QFrame>

class QLabel;
class QPushButton;

/** One row of a grid's right-click menu: an icon and a text whose background changes while the pointer is
 *  over it. The look comes from the application style sheet; the row only switches its "hover" property
 *  (false at construction) and has the style read it again.
 *  Thread: GUI thread. */
class KXWidgetActionWidget : public QFrame
{
    Q_OBJECT
public:
    /** Builds the row (240 x 40, empty texts), named "KXWidgetActionWidget" when it has no name yet. */
    explicit KXWidgetActionWidget(QFrame *parent = nullptr);
    ~KXWidgetActionWidget() override;

    void setIcon(const QIcon &icon);
    void setText(const QString &text);
    /** With h the height: an h x h icon button, and a label of the width left beside the button's. */
    void setActionSize(QSize size);

    QPushButton *iconButton() const { return m_pBtnIcon; }
    QLabel *textLabel() const { return m_pLabText; }

signals:
    /** Declared for the menus' connections; the row itself never emits it. */
    void onBtnClickReq();

protected:
    void enterEvent(QEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    /** Sets "hover" and has the style apply the property selectors anew; false when it already held. */
    bool switchHover(bool hover);

    QPushButton *m_pBtnIcon = nullptr;
    QLabel *m_pLabText = nullptr;
};
