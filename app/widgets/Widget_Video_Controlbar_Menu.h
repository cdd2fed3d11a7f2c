#pragma once

#include <QFrame>
#include <QList>

class QHBoxLayout;
class SSToolButton;
class QVBoxLayout;

/** The pop-up of a tool-button bar that holds the buttons the bar's row had no room for: two rows, one per
 *  list. Clicking elsewhere closes it (a pop-up window).
 *  Thread: GUI thread. */
class Widget_Video_Controlbar_Menu : public QFrame
{
    Q_OBJECT
public:
    Widget_Video_Controlbar_Menu(QWidget *parent, const QList<SSToolButton *> &first,
                                 const QList<SSToolButton *> &second);
    ~Widget_Video_Controlbar_Menu() override;

    /** Replaces both lists and lays them out again. */
    void setBtns(const QList<SSToolButton *> &first, const QList<SSToolButton *> &second);
    /** Moves the buttons into the rows (buttons of the first list keep their shown or hidden state, those of
     *  the second are shown) and fixes the size: the wider row's 10 + (button width + 5) per button, 30 high
     *  when a list has buttons, else 0. */
    void Init();

private:
    QList<SSToolButton *> m_first;
    QList<SSToolButton *> m_second;
    QVBoxLayout *m_pLayout = nullptr;
    QHBoxLayout *m_pFirstRow = nullptr;
    QHBoxLayout *m_pSecondRow = nullptr;
};
