#pragma once

#include <QPushButton>

#include "KXSkinnedButton.h"

/** A push button whose looks come from pictures: a state strip cut into tiles (setBorderImage), one
 *  picture per state (setImage), and icons switched on hover and press (setStatusIcon).
 *  Every sheet-building call replaces the widget's whole style sheet. GUI thread only. */
class SSPushButton : public QPushButton
{
    Q_OBJECT
public:
    explicit SSPushButton(QWidget *parent = nullptr);

    /** Cuts the strip at path (direction, step: see KXSkinnedButton::sliceList) and sets the sheet of kind
     *  from tile start on. */
    void setBorderImage(const QString &path, const int &direction, const int &step, const int &kind,
                        const int &start);
    /** Sets the border-image sheet of kind 0 to 6 from a slice list; another kind leaves the sheet. */
    void setSSText(QString slices, int kind, int start);
    /** One picture per state; a non-zero noPressedRule leaves the pressed rule out. Empty paths are
     *  skipped, except that the pressed shift is always written when the pressed rule is. */
    void setImage(const QString &normal, const QString &hover, const QString &pressed, const QString &disabled,
                  int noPressedRule);
    /** Stores the four icon paths, shows the normal one, and starts the icon switching. */
    void setStatusIcon(QString normal, QString hover, QString pressed, QString disabled);
    /** Swaps the normal and hover icon paths; the icon shown now stays. */
    void switchStatusIcon();
    /** Hides or shows the button and resizes container (may be null) by the button's height. */
    void setListButtonHidden(bool hidden, QWidget *container);
    /** Forgets that the pressed icon is shown. */
    void Init();

    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    KXSkinnedButton::StatusIcons m_icons; // m_icons.normal is also the strip path of setBorderImage
};
