#pragma once

#include <QFrame>
#include <QList>

class QHBoxLayout;
class QToolButton;
class SSToolButton;
class Widget_Video_Controlbar_Menu;

/** A thin bar of equally wide tool buttons over a video cell. Each time it is shown it lays the caller's
 *  buttons out anew: as many as fit in the row, in list order; the rest, up to the first null entry, go to
 *  a pop-up opened by a menu button at the row's end. Between laying the row out and placing the menu
 *  button it emits updateBtnStatus(), so the owner can hide or disable buttons for the current cell; a
 *  button hidden then stays out of the menu too. When the pop-up closes while the bar is shown, the bar
 *  hides itself and says so (controlBarWasHiden).
 *  The bar takes the buttons as children; it does not own the list's order or the buttons' states.
 *  Thread: GUI thread. */
class Widget_Video_Controlbar : public QFrame
{
    Q_OBJECT
public:
    static constexpr int kMargin = 5;
    static constexpr int kSpacing = 4;
    static constexpr int kButtonWidth = 24;
    static constexpr int kHeight = 30;

    /** An empty bar. */
    explicit Widget_Video_Controlbar(QWidget *parent = nullptr);
    /** A bar of buttons (null entries hold a place in the row and end the overflow list); flag is kept. */
    Widget_Video_Controlbar(QWidget *parent, QList<SSToolButton *> &buttons, bool flag);
    ~Widget_Video_Controlbar() override;

    QSize sizeHint() const override;
    void setMenuHide();
    bool isShowMenu() const;
    /** The pop-up's geometry, in screen coordinates. */
    QRect menuRect() const;

    QToolButton *menuButton() const { return m_pMenuBtn; }
    Widget_Video_Controlbar_Menu *menu() const { return m_pMenu; }

signals:
    /** The bar hid itself because its pop-up closed. */
    void controlBarWasHiden();
    /** The row is laid out; the owner may now hide or disable buttons. */
    void updateBtnStatus();

public slots:
    /** Opens the pop-up right below the menu button, right edges aligned. */
    void showMenu();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void Init();
    void layoutButtons();

    QHBoxLayout *m_pLayout = nullptr;
    QList<SSToolButton *> m_lstBtns;
    QList<SSToolButton *> m_lstSecondBtns; ///< always empty: the pop-up's second row
    QToolButton *m_pMenuBtn = nullptr;
    Widget_Video_Controlbar_Menu *m_pMenu = nullptr;
    bool m_bFlag = false;
};
