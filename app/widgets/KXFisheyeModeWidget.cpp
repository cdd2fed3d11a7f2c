/*
 * Builds a panel where a mounting button picks a page of layout buttons and each layout click goes
 * out as one combination number. Static tables drive it: one index selects the mounting entry, the
 * button table, the stack page and the button list, so all of them must stay in Mount order. The
 * constructor builds the form, sets the first check marks and only then connects the buttons. The
 * choice lives in the buttons' check marks alone, and currentValue reads it back through the
 * tables.
 */
#include "KXFisheyeModeWidget.h"

#include <QButtonGroup>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QSpacerItem>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <iterator>

#include "ResFun.h"
#include "SSRadioButton.h"
#include "SSToolButton.h"

namespace {

struct MountSpec
{
    const char *name;
    const char *picture;
    const char *checkedPicture;
    const char *pageName;
};
// In mounting-list order, which is also the page order.
const MountSpec kMounts[KXFisheyeModeWidget::MountCount] = {
    {"m_pBtnCeil", "fisheye/ceil", "fisheye/ceil_on", "m_pCeilWidget"},
    {"m_pBtnWall", "fisheye/wall", "fisheye/wall_on", "m_pWallWidget"},
    {"m_pBtnDesktop", "fisheye/desktop", "fisheye/desktop_on", "m_pDesktopWidget"},
    {"m_pBtnTilt", "fisheye/tile", "fisheye/tile_on", "m_pTileWidget"},
};

struct LayoutSpec
{
    const char *picture;
    int value;
};
// Each page's buttons in position order. The order is not the order of the values: every button sends
// its own value.
const LayoutSpec kCeiling[] = {
    {"fisheye/FisheyeMode", 0}, {"fisheye/VR", 1},        {"fisheye/Cylinder", 2},
    {"fisheye/2ptz", 5},        {"fisheye/4ptz", 6},      {"fisheye/panorama180", 4},
    {"fisheye/panorama360", 3}, {"fisheye/360_ptz", 7},   {"fisheye/360_3ptz", 8},
    {"fisheye/360_6ptz", 9},    {"fisheye/360_8ptz", 10}, {"fisheye/3ptz", 11},
    {"fisheye/8ptz", 12},
};
// The four tables share no value: ceiling has 0 to 12, desktop 13 to 24, wall 25 to 32 and tilt 33
// to 40. A value alone therefore tells both the mounting and the layout.
const LayoutSpec kWall[] = {
    {"fisheye/FisheyeMode", 25},
    {"fisheye/VR", 26},
    {"fisheye/panorama", 27},
    {"fisheye/4ptz", 28},
    {"fisheye/panorama180_3ptz", 29},
    {"fisheye/panorama180_8ptz", 30},
    {"fisheye/3ptz", 31},
    {"fisheye/8ptz", 32},
};
// Position 3 sends 18 and position 5 sends 16, so a value can't be computed from a position here;
// it has to be looked up.
const LayoutSpec kDesktop[] = {
    {"fisheye/FisheyeMode", 13}, {"fisheye/VR", 14},          {"fisheye/Cylinder", 15},
    {"fisheye/4ptz", 18},        {"fisheye/panorama180", 17}, {"fisheye/panorama360", 16},
    {"fisheye/360_ptz", 19},     {"fisheye/360_3ptz", 20},    {"fisheye/360_6ptz", 21},
    {"fisheye/360_8ptz", 22},    {"fisheye/3ptz", 23},        {"fisheye/8ptz", 24},
};
const LayoutSpec kTilt[] = {
    {"fisheye/FisheyeMode", 33},
    {"fisheye/VR", 34},
    {"fisheye/panorama", 35},
    {"fisheye/4ptz", 36},
    {"fisheye/panorama180_3ptz", 37},
    {"fisheye/panorama180_8ptz", 38},
    {"fisheye/3ptz", 39},
    {"fisheye/8ptz", 40},
};

struct PageSpec
{
    const LayoutSpec *layouts;
    int count;
    const char *buttonPrefix;
};
// Indexed by Mount. The counts come from the arrays, so an entry added to a table reaches the
// form, the connections and layoutCount together.
const PageSpec kPages[KXFisheyeModeWidget::MountCount] = {
    {kCeiling, int(std::size(kCeiling)), "m_pBtnCeil"},
    {kWall, int(std::size(kWall)), "m_pBtnWall"},
    {kDesktop, int(std::size(kDesktop)), "m_pBtnDesktop"},
    {kTilt, int(std::size(kTilt)), "m_pBtnTilt"},
};

// The pages whose first button the initial selection clicks, in its order.
const int kFirstClickOrder[] = {KXFisheyeModeWidget::Ceiling, KXFisheyeModeWidget::Desktop,
                                KXFisheyeModeWidget::Tilt, KXFisheyeModeWidget::Wall};

constexpr int kColumns = 3;
constexpr int kSpacing = 16;
constexpr int kPageMargin = 24;
constexpr int kMountButtonSize = 32;
constexpr int kLayoutIconSize = 40;
constexpr int kStripTile = 48;
// This and kCheckableStates match the direction and kind codes in KXSkinnedButton.h: direction 3
// has tile 0 at the left, and in kind 7 pressed and checked share a tile.
constexpr int kTilesSideBySide = 3;
constexpr int kCheckableStates = 7;

// The public accessors ask this before indexing, because kPages and m_layoutButtons have exactly
// MountCount entries.
bool validMount(int mount)
{
    return mount >= 0 && mount < KXFisheyeModeWidget::MountCount;
}

} // namespace

KXFisheyeModeWidget::KXFisheyeModeWidget(QWidget *parent) : QWidget(parent)
{
    // Queued connections look argument types up at run time, so the typedef's name has to be
    // registered as well as declared.
    qRegisterMetaType<FISHEYE_COMB_TYPE_E>("FISHEYE_COMB_TYPE_E");
    // Must come first: the groups, clicks and connections below all index the button lists it
    // fills.
    buildForm();

    // The initial selection comes before the connections, so building the panel sends nothing.
    m_mountGroup = new QButtonGroup(this);
    for (SSRadioButton *button : qAsConst(m_mountButtons))
        m_mountGroup->addButton(button);
    m_mountGroup->setExclusive(true);
    // The stack needs no switch here: the first page added to a QStackedWidget becomes the current
    // one, and that is the ceiling page.
    m_mountButtons.at(Ceiling)->click();
    for (int mount : kFirstClickOrder)
        m_layoutButtons[mount].first()->click();
    // The buttons are already checked when they join, and an exclusive group takes a checked
    // button over as its current one. From here on each page keeps one choice.
    for (const QList<SSToolButton *> &page : m_layoutButtons) {
        auto *group = new QButtonGroup(this);
        group->setExclusive(true);
        for (SSToolButton *button : page)
            group->addButton(button);
    }

    for (int mount = 0; mount < MountCount; ++mount) {
        connect(m_mountButtons.at(mount), &QAbstractButton::clicked, this,
                [this, mount] { onMountClicked(mount); });
        const PageSpec &page = kPages[mount];
        for (int position = 0; position < page.count; ++position) {
            // The lambda below captures the value by copy, so a click doesn't depend on the loop
            // variables or look the table up again.
            const auto value = FISHEYE_COMB_TYPE_E(page.layouts[position].value);
            connect(m_layoutButtons[mount].at(position), &QAbstractButton::clicked, this,
                    [this, value] { emit setFisheyeModeReq(value); });
        }
    }
}

KXFisheyeModeWidget::~KXFisheyeModeWidget() = default;

// Appends to the button lists in table order, which makes list position, page index and Mount the
// same number. It runs once per panel; a second run would append every button again.
void KXFisheyeModeWidget::buildForm()
{
    resize(237, 373);
    auto *outer = new QVBoxLayout(this);
    auto *mountRow = new QHBoxLayout;
    mountRow->setSpacing(kSpacing);
    outer->addLayout(mountRow);
    m_stackedWidget = new QStackedWidget(this);
    m_stackedWidget->setObjectName(QStringLiteral("stackedWidget"));
    m_stackedWidget->setMinimumWidth(200);
    outer->addWidget(m_stackedWidget);

    for (int mount = 0; mount < MountCount; ++mount) {
        const MountSpec &spec = kMounts[mount];
        auto *button = new SSRadioButton(this);
        button->setObjectName(QLatin1String(spec.name));
        button->setMinimumSize(kMountButtonSize, kMountButtonSize);
        const QString checked = ResFun::GetPngResUrlByName(QLatin1String(spec.checkedPicture), true);
        button->setImage(ResFun::GetPngResUrlByName(QLatin1String(spec.picture), true), QString(), checked,
                         QString(), kMountButtonSize);
        mountRow->addWidget(button);
        m_mountButtons << button;

        auto *page = new QWidget(m_stackedWidget);
        page->setObjectName(QLatin1String(spec.pageName));
        auto *grid = new QGridLayout(page);
        grid->setSpacing(kSpacing);
        grid->setContentsMargins(kPageMargin, kPageMargin, kPageMargin, 0);
        const PageSpec &layouts = kPages[mount];
        for (int position = 0; position < layouts.count; ++position) {
            auto *layout = new SSToolButton(page);
            layout->setObjectName(
                QStringLiteral("%1%2").arg(QLatin1String(layouts.buttonPrefix)).arg(position + 1));
            // Without this, click() would leave no check mark, and neither the initial selection
            // nor the exclusive groups would work.
            layout->setCheckable(true);
            layout->setIconSize(QSize(kLayoutIconSize, kLayoutIconSize));
            layout->setBorderImage(
                ResFun::GetPngResUrlByName(QLatin1String(layouts.layouts[position].picture), true),
                kTilesSideBySide, kStripTile, kCheckableStates, 0);
            // Fills rows of three: position 3 goes to row 1, column 0, and position 7 to row 2,
            // column 1.
            grid->addWidget(layout, position / kColumns, position % kColumns);
            m_layoutButtons[mount] << layout;
        }
        // The stretching spacer takes the first row below the buttons and keeps them at the top.
        // The row is the count divided by three, rounded up: 13 buttons use rows 0 to 4, so it
        // goes to row 5.
        grid->addItem(new QSpacerItem(0, 0, QSizePolicy::Minimum, QSizePolicy::Expanding),
                      (layouts.count + kColumns - 1) / kColumns, 0);
        m_stackedWidget->addWidget(page);
    }
}

const QList<SSToolButton *> &KXFisheyeModeWidget::layoutButtons(int mount) const
{
    // Gives the reference something to refer to for a mount out of range.
    static const QList<SSToolButton *> kNone;
    return validMount(mount) ? m_layoutButtons[mount] : kNone;
}

// For example, mount Ceiling at position 3 gives 5, while Wall at position 8 gives -1 because its
// positions end at 7.
int KXFisheyeModeWidget::layoutValue(int mount, int position)
{
    if (!validMount(mount) || position < 0 || position >= kPages[mount].count)
        return -1;
    return kPages[mount].layouts[position].value;
}

int KXFisheyeModeWidget::layoutCount(int mount)
{
    return validMount(mount) ? kPages[mount].count : 0;
}

// Uses the check marks, not the page shown, so it is also right after restoreFishMode, which
// leaves the page alone. Wall with its third layout checked gives 27.
int KXFisheyeModeWidget::currentValue() const
{
    for (int mount = 0; mount < MountCount; ++mount) {
        if (!m_mountButtons.at(mount)->isChecked())
            continue;
        for (int position = 0; position < m_layoutButtons[mount].size(); ++position)
            if (m_layoutButtons[mount].at(position)->isChecked())
                return layoutValue(mount, position);
    }
    return -1;
}

// Switching the mounting re-sends the choice kept on that page. Clicking the checked button of an
// exclusive group leaves it checked but still emits clicked, which the constructor connected to
// setFisheyeModeReq.
void KXFisheyeModeWidget::onMountClicked(int mount)
{
    m_stackedWidget->setCurrentIndex(mount);
    // The page's group is exclusive, so this clicks exactly one button and sends the page's choice.
    for (SSToolButton *button : qAsConst(m_layoutButtons[mount]))
        if (button->isChecked())
            button->click();
}

void KXFisheyeModeWidget::resetFishBtn()
{
    // setChecked emits no clicked, so nothing is sent yet. The marks must be in place before the
    // ceiling click, because onMountClicked sends whichever layout is checked at that moment.
    for (int mount : {Ceiling, Wall, Desktop, Tilt})
        m_layoutButtons[mount].first()->setChecked(true);
    m_mountButtons.at(Ceiling)->click();
}

// With clicked blocked, onMountClicked never runs, which is why the page stays and no value
// leaves. The exclusive groups still uncheck the previous button, since that doesn't go through
// the blocked signals.
void KXFisheyeModeWidget::restoreFishMode()
{
    auto quietClick = [](QAbstractButton *button) {
        // Keeps the earlier blocking state, so a button that was already blocked stays so
        // afterwards.
        const bool blocked = button->blockSignals(true);
        button->click();
        button->blockSignals(blocked);
    };
    quietClick(m_mountButtons.at(Ceiling));
    for (int mount : kFirstClickOrder)
        quietClick(m_layoutButtons[mount].first());
}
