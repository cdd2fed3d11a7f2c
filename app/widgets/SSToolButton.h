#pragma once

#include <QToolButton>

#include "KXSkinnedButton.h"

/** A tool button whose looks come from pictures, like SSPushButton, with kinds 7 (pressed and checked
 *  share a tile) and 8 (normal and disabled), a disabled icon, and optional hover signals.
 *  GUI thread only. */
class SSToolButton : public QToolButton
{
    Q_OBJECT
public:
    /** hoverSignals: emit MouseEnter() and MouseLeave() when the hover icon changes. */
    explicit SSToolButton(QWidget *parent = nullptr, bool hoverSignals = false);

    /** Cuts the strip at path and sets the sheet of kind from tile start on. */
    void setBorderImage(const QString &path, const int &direction, const int &step, const int &kind,
                        const int &start);
    /** Sets the border-image sheet of kind 0 to 8 from a slice list; another kind leaves the sheet. */
    void setSSText(QString slices, int kind, int start);
    /** One picture per state; the pressed rule (or its shift alone) is always written. */
    void setImage(const QString &normal, const QString &hover, const QString &pressed, const QString &disabled);
    /** Stores the four icon paths, shows the normal one, and starts the icon switching. */
    void setStatusIcon(QString normal, QString hover, QString pressed, QString disabled);
    /** Swaps the normal and hover icon paths; the icon shown now stays. */
    void switchStatusIcon();
    /** Hides or shows the button and resizes container (may be null) by the button's height. */
    void setListButtonHidden(bool hidden, QWidget *container);
    /** Forgets that the pressed icon is shown. */
    void Init();

    bool eventFilter(QObject *watched, QEvent *event) override;

signals:
    void MouseEnter();
    void MouseLeave();

private:
    KXSkinnedButton::StatusIcons m_icons; // m_icons.normal is also the strip path of setBorderImage
    const bool m_hoverSignals;
};
