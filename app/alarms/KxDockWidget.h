#pragma once

#include <QFrame>

class QVBoxLayout;

/** The alarm bar's frame: a title bar widget above a content widget, reporting the pointer entering
 *  (hide(false)) and leaving (hide(true)) for the bar's auto-hide. Thread: GUI thread only. */
class KxDockWidget : public QFrame
{
    Q_OBJECT
public:
    explicit KxDockWidget(QWidget *parent = nullptr);

    /** Puts title on top in place of the present title bar widget (not deleted). */
    void setTitleBarWidget(QWidget *title);
    /** Puts content below the title in place of the present content (not deleted). */
    void setWidget(QWidget *content);
    QWidget *titleBarWidget() const { return m_pTitle; }
    QWidget *widget() const { return m_pContent; }

signals:
    void hide(bool h);

protected:
    void enterEvent(QEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    QVBoxLayout *m_pLayout;
    QWidget *m_pTitle = nullptr;
    QWidget *m_pContent = nullptr;
};
