/*
 * Declares a tab widget that reports presses, drags and close requests by signal and leaves the
 * order of the tabs to its owner. The owner selects with setPressed and, during a drag, may give
 * the tab a new place with setTargetRect; the release then slides it there. Look, selection and
 * resting place are separate state, so hovering or dragging does not lose the other two.
 */
#pragma once

#include <QFont>
#include <QIcon>
#include <QPoint>
#include <QRect>
#include <QVariant>
#include <QWidget>

class QLabel;
class QPropertyAnimation;
class KxPushButton;

/** One page tab of the tab strip: icon, hover and selection backgrounds, a close button while the
 *  pointer is over it, a horizontal drag while pressed, and a slide back to its target place on release.
 *  The strip connects the close on a change of user. GUI thread only. */
class KXTab : public QWidget
{
    Q_OBJECT
public:
    enum Status : int
    {
        Normal = 0,
        Hover = 1,
        Selected = 2,
        Disabled = 3
    };
    /* Length of the slide in milliseconds, whatever the distance. */
    static constexpr int kSlideMs = 200;

    KXTab(QIcon icon, QIcon hoverIcon, QString text, QWidget *parent, bool closable, bool movable);

    /* Hides QWidget::setEnabled, which is not virtual: a call through a QWidget pointer bypasses
       m_enabled and the Disabled look. */
    void setEnabled(bool enabled);
    void setPressed(bool selected);
    void setClose(bool closable);
    void setMove(bool movable) { m_movable = movable; }

    QIcon getIcon() const { return m_icon; }
    QIcon getIcon_hover() const { return m_hoverIcon; }
    QString getText() const { return m_text; }
    void setData(QVariant &data) { m_data = data; }
    QVariant data() const { return m_data; }
    bool moveEnable() const { return m_movable; }
    bool mousePressed() const { return m_mousePressed; }
    bool dragEnable() const { return m_dragOut; }

    int status() const { return m_status; }
    QRect targetRect() const { return m_target; }
    /* Lasts only while the tab is pressed or still; any other move replaces it with the new
       geometry. */
    void setTargetRect(const QRect &rect) { m_target = rect; }
    KxPushButton *closeButton() const { return m_closeBtn; }
    QLabel *iconLabel() const { return m_iconLabel; }
    QPropertyAnimation *moveAnimation() const { return m_animation; }

    void animationMove();
    void changeStatus(int status);

public slots:
    void closeBtnClicked();

signals:
    /* The event lives only while the mouse handler runs, so connect directly and do not keep the
       pointer. */
    void moveTab(KXTab *tab, QMouseEvent *event);
    void presseTab(KXTab *tab, QMouseEvent *event);
    void removeTab(KXTab *tab);

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void enterEvent(QEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void moveEvent(QMoveEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void CreateWidget();
    void showIcon(const QIcon &icon);

    QRect m_target;
    int m_status = Selected;
    /* Kept apart from m_status, which is Hover while the pointer enters a selected tab. */
    bool m_selected = false;
    bool m_closable;
    bool m_movable;
    bool m_mousePressed = false;
    bool m_enabled = true;
    bool m_dragOut = true;
    QLabel *m_textLabel = nullptr;
    QLabel *m_iconLabel = nullptr;
    QIcon m_icon;
    QIcon m_hoverIcon;
    QString m_text;
    QFont m_font;
    QPoint m_pressPos;
    QPropertyAnimation *m_animation = nullptr;
    /* Carried for the owner; the tab itself does not act on it. */
    QVariant m_data;
    KxPushButton *m_closeBtn = nullptr;
};
