/*
 * Shows the home tiles and reports a click on one as openPageRequest with the page's number. The
 * constructor sets only size and background; the first show, or the first call of an accessor,
 * runs ensureBuilt, which makes the widgets in InitWindows and then arranges them in CreateLayout,
 * in that order because the layout takes the widgets made before it. Which tiles are visible is
 * worked out by CheckBasePermission from the page rows, the current account and the extension
 * table. Hovering over a tile fills the information bar through showInfo and clearInfo.
 */
#include "KXHomepage.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>
#include <QVBoxLayout>

#include "widgets/CXmlLanguage.h"
#include "HomeToolButton.h"
#include "settings/KXAppSettings.h"
#include "KXExtensionTable.h"
#include "KXPages.h"
#include "widgets/KXFirstShow.h"
#include "settings/KXUser.h"
#include "devices/KXUserRights.h"
#include "Model_ServiceLocator.h"
#include "widgets/ResFun.h"

namespace {

// Title and tiles arrive as children of the page; adding their rows to the frame's layout makes
// the frame their parent. A tile hidden by the rules takes no room in the row, so the others close
// up.
QFrame *groupFrame(QWidget *parent, QLabel *title, const QList<HomeToolButton *> &tiles, int spacing)
{
    auto *frame = new QFrame(parent);
    frame->setObjectName(QStringLiteral("HomepageOperationFrame"));
    frame->setFrameShape(QFrame::StyledPanel);
    frame->setFrameShadow(QFrame::Raised);
    frame->setMinimumHeight(200);
    auto *layout = new QVBoxLayout(frame);
    layout->setSpacing(spacing);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *titleRow = new QHBoxLayout;
    titleRow->addSpacing(40);
    titleRow->addWidget(title);
    titleRow->addStretch();
    auto *tileRow = new QHBoxLayout;
    tileRow->setSpacing(16);
    tileRow->setContentsMargins(0, 15, 0, 25);
    // This stretch and the one after the tiles share the spare width, which keeps the row centred
    // however many tiles are visible.
    tileRow->addStretch();
    for (HomeToolButton *tile : tiles)
        tileRow->addWidget(tile);
    tileRow->addStretch();
    layout->addLayout(titleRow, 1);
    layout->addLayout(tileRow, 5);
    return frame;
}

} // namespace

KXHomepage::KXHomepage(QWidget *parent) : QWidget(parent)
{
    resize(1050, 674);
    setMinimumWidth(1000);
    setObjectName(QStringLiteral("KXHomepage"));
    setAutoFillBackground(true);
    QPalette colours = palette();
    // The flag is read once, here, so a page that already exists keeps its colour when the flag
    // changes later.
    const bool dark = KXAppSettings::instance()->flag(KXAppSettings::customerDarkStyle);
    colours.setColor(QPalette::All, QPalette::Window, dark ? QColor(119, 119, 119) : QColor(245, 247, 248));
    setPalette(colours);
}

KXHomepage::~KXHomepage() = default;

void KXHomepage::ensureBuilt()
{
    if (m_built)
        return;
    // Set before the build, not after it: InitWindows calls CheckBasePermission, which returns at
    // once while this is false, and the tiles would then miss their visibility rules.
    m_built = true;
    InitWindows();
    CreateLayout();
    // A SetBtnDisable call made before the build found no tiles and could only store the flag, so
    // it is applied to them now.
    if (m_disabled)
        SetBtnDisable(true);
}

void KXHomepage::showEvent(QShowEvent *event)
{
    // Qt shows the existing children before it delivers the show event, so widgets made in here
    // have missed that pass and are handed to kxShowChildrenMadeOnShow. If an accessor built the
    // page earlier, Qt has shown them already and this is skipped.
    if (!m_built) {
        ensureBuilt();
        kxShowChildrenMadeOnShow(this);
    }
    QWidget::showEvent(event);
}

// The accessors make the tiles, as showing would: a caller never sees a page without them.
HomeToolButton *KXHomepage::tile(int kind) const
{
    const_cast<KXHomepage *>(this)->ensureBuilt();
    // Only the id is compared, so a tile that the rules have hidden is returned as well.
    for (HomeToolButton *button : m_tiles) {
        if (button->id() == kind)
            return button;
    }
    return nullptr;
}

QLabel *KXHomepage::infoLabel() const
{
    const_cast<KXHomepage *>(this)->ensureBuilt();
    return m_infoLabel;
}

QToolButton *KXHomepage::infoButton() const
{
    const_cast<KXHomepage *>(this)->ensureBuilt();
    return m_infoButton;
}

void KXHomepage::InitWindows()
{
    m_operationTitle = new QLabel(LoadStringFromID(817), this);
    m_operationTitle->setObjectName(QStringLiteral("HomepageTitleLabe"));
    m_configTitle = new QLabel(LoadStringFromID(818), this);
    m_configTitle->setObjectName(QStringLiteral("HomepageTitleLabe"));
    m_infoButton = new QToolButton(this);
    m_infoButton->setObjectName(QStringLiteral("HomepageMenuInfo"));
    m_infoButton->setFixedSize(27, 27);
    m_infoButton->setIconSize(QSize(27, 27));
    m_infoButton->setIcon(QIcon(ResFun::GetPngResUrlByName(QStringLiteral("home/controlPanel/MenuInfo"), true)));
    m_infoLabel = new QLabel(this);
    m_infoLabel->setObjectName(QStringLiteral("HomepageBottomLabe"));

    // Walking the rows in order gives m_tiles the order of the table. Rows without a group, such
    // as RemoteSetting, have no tile picture and are skipped before it is read.
    for (const KXPageRow &row : kxPageRows()) {
        if (row.group == KXPageGroup::None)
            continue;
        auto *button = new HomeToolButton(this);
        const QString picture = QString::fromLatin1(row.tilePicture);
        // The page number serves as the tile's id: 6 for DeviceManagement, for example.
        // CreateLayout and CheckBasePermission use it to find the row again.
        button->setTextAndID(LoadStringFromID(row.tileTextId), int(row.page));
        button->setStatusIcon(ResFun::GetPngResUrlByName(picture, true),
                              ResFun::GetPngResUrlByName(picture + QStringLiteral("_hover"), true), QString(),
                              QString());
        m_tiles.append(button);
    }
    // Can run before CreateLayout because it needs only the tiles, and a tile hidden here stays
    // hidden when the layout moves it into its frame.
    CheckBasePermission();
    for (HomeToolButton *button : qAsConst(m_tiles)) {
        connect(button, &HomeToolButton::mouseEnter, this, &KXHomepage::showInfo);
        connect(button, &HomeToolButton::mouseLeave, this, &KXHomepage::clearInfo);
        connect(button, &HomeToolButton::mouseClicked, this, &KXHomepage::openPage);
    }
    // The hook is read once, during the build; one registered later is not picked up by this page.
    // Without it the tiles change only when CheckBasePermission is called directly.
    const KXUserChangeConnector &userChange = KXExtensionTable::instance().usersHooks().userChange;
    if (userChange)
        userChange(this, [this] { OnUserChangeResponse(); });
}

void KXHomepage::CreateLayout()
{
    QList<HomeToolButton *> operation;
    QList<HomeToolButton *> configuration;
    // The row can't be null, since every id was taken from kxPageRows, and rows of group None got
    // no tile, so whatever is not Operation belongs to Configuration.
    for (HomeToolButton *button : qAsConst(m_tiles))
        (kxPageRow(button->id())->group == KXPageGroup::Operation ? operation : configuration).append(button);
    m_operationFrame = groupFrame(this, m_operationTitle, operation, 6);
    m_configFrame = groupFrame(this, m_configTitle, configuration, 3);

    m_infoFrame = new QFrame(this);
    m_infoFrame->setObjectName(QStringLiteral("HomepageBottomFrame"));
    m_infoFrame->setFrameShape(QFrame::StyledPanel);
    m_infoFrame->setFrameShadow(QFrame::Raised);
    m_infoFrame->setMinimumSize(740, 52);
    auto *infoLayout = new QVBoxLayout(m_infoFrame);
    infoLayout->setSpacing(2);
    infoLayout->setContentsMargins(3, 3, 3, 3);
    auto *infoRow = new QHBoxLayout;
    infoRow->setSpacing(10);
    infoRow->setContentsMargins(3, 3, 3, 3);
    infoRow->addWidget(m_infoButton);
    infoRow->addWidget(m_infoLabel, 1);
    infoLayout->addLayout(infoRow);

    auto *layout = new QVBoxLayout(this);
    layout->setSpacing(20);
    layout->setContentsMargins(50, 10, 50, 10);
    // The four stretches divide the spare height evenly above, between and below the three frames.
    layout->addStretch();
    layout->addWidget(m_operationFrame);
    layout->addStretch();
    layout->addWidget(m_configFrame);
    layout->addStretch();
    layout->addWidget(m_infoFrame);
    layout->addStretch();
}

void KXHomepage::CheckBasePermission()
{
    // Tiles not made yet get the rules when they are.
    if (!m_built)
        return;
    // Either pointer may be null when nobody is logged in; kxPageTileAllowed accepts that and
    // keeps the tiles that need a right hidden.
    const KXUserRights *rights = Model_ServiceLocator::getCurUserRight();
    const KXUser *user = Model_ServiceLocator::getCurUser();
    const KXAppSettings &settings = *KXAppSettings::instance();
    const KXExtensionTable &table = KXExtensionTable::instance();
    for (HomeToolButton *button : qAsConst(m_tiles)) {
        const KXPageRow &row = *kxPageRow(button->id());
        // A page nobody registered has no tile.
        button->setVisible(table.hasPageMaker(row.page) && kxPageTileAllowed(row, rights, user, settings));
    }
}

// Before the build the loop has no tiles to visit and only the flag is kept, for ensureBuilt to
// apply.
void KXHomepage::SetBtnDisable(bool disabled)
{
    m_disabled = disabled;
    for (HomeToolButton *button : qAsConst(m_tiles))
        button->setDisable(disabled);
}

// Needs the built page, as m_infoLabel and m_infoButton are null until InitWindows has run. A
// number without a row, or whose row has no tile, clears the text instead of leaving the previous
// tile's description.
void KXHomepage::showInfo(int id)
{
    const KXPageRow *row = kxPageRow(id);
    m_infoLabel->setText(row && row->group != KXPageGroup::None ? LoadStringFromID(row->tileInfoId)
                                                                : QString());
    m_infoButton->setVisible(true);
    m_infoLabel->setVisible(true);
}

// Only the button and the text disappear; their frame stays with its minimum height of 52, so the
// tiles don't move as the mouse passes over them.
void KXHomepage::clearInfo(int)
{
    m_infoButton->setVisible(false);
    m_infoLabel->setVisible(false);
}

void KXHomepage::openPage(int id)
{
    emit openPageRequest(id);
}
