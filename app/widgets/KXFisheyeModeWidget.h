#pragma once

#include <QList>
#include <QMetaType>
#include <QWidget>

#include "kxplay.h"

class QButtonGroup;
class QStackedWidget;
class SSRadioButton;
class SSToolButton;

/** The name under which signals and slots carry a fisheye combination value. */
typedef kxFISHEYE_COMB_TYPE_E FISHEYE_COMB_TYPE_E;
Q_DECLARE_METATYPE(FISHEYE_COMB_TYPE_E)

/** The fisheye mode panel: four mounting buttons over one page of layout buttons per mounting. Every click
 *  of a layout button, whoever makes it, leaves the panel as one combination value through
 *  setFisheyeModeReq; the panel keeps no device or session state.
 *  The five button lists (mountings, then the layouts of each mounting) and their order are its contract:
 *  an embedding window stores positions in them and writes them back.
 *  Thread: GUI thread only. */
class KXFisheyeModeWidget : public QWidget
{
    Q_OBJECT
public:
    /** Mountings, as positions in the mounting list and page indexes. */
    enum Mount : int
    {
        Ceiling = 0,
        Wall = 1,
        Desktop = 2,
        Tilt = 3,
        MountCount = 4
    };

    /** Builds the form and checks ceiling with the first layout of every page; sends nothing. */
    explicit KXFisheyeModeWidget(QWidget *parent = nullptr);
    ~KXFisheyeModeWidget() override;

    /** Ceiling with the first layout of every page, and sends 0 once. */
    void resetFishBtn();
    /** Puts back the check marks of resetFishBtn without sending anything or changing the page shown. */
    void restoreFishMode();

    /** The mounting buttons, positions 0 to 3 (Mount). */
    const QList<SSRadioButton *> &mountButtons() const { return m_mountButtons; }
    /** The layout buttons of mount in position order; empty for a mount outside 0 to 3. */
    const QList<SSToolButton *> &layoutButtons(int mount) const;
    /** The value the checked layout of the checked mounting sends; -1 when none is checked. */
    int currentValue() const;
    /** The combination value the layout button at position of mount sends; -1 when there is none. */
    static int layoutValue(int mount, int position);
    /** The number of layout buttons of mount; 0 for a mount outside 0 to 3. */
    static int layoutCount(int mount);

signals:
    void setFisheyeModeReq(FISHEYE_COMB_TYPE_E mode);

private:
    void buildForm();
    void onMountClicked(int mount);

    QStackedWidget *m_stackedWidget = nullptr;
    QButtonGroup *m_mountGroup = nullptr;
    QList<SSRadioButton *> m_mountButtons;
    QList<SSToolButton *> m_layoutButtons[MountCount];
};
