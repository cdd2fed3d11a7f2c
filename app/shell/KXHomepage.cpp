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
#include "widgets/KXFirstShow.h"
#include "settings/KXUser.h"
#include "devices/KXUserRights.h"
#include "Model_ServiceLocator.h"
#include "widgets/ResFun.h"

namespace {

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
    tileRow->addStretch();
    for (HomeToolButton *tile : tiles)
        tileRow->addWidget(tile);
    tileRow->addStretch();
    layout->addLayout(titleRow, 1);
    layout->addLayout(tileRow, 5);
    return frame;
}

} // namespace

const QList<KXHomepage::Tile> &KXHomepage::tiles()
{
    static const QList<Tile> list = {
        {0, 647, 657, "home/controlPanel/01_MainView", true},
        {1, 648, 658, "home/controlPanel/02_RemotePB", true},
        {2, 649, 659, "home/controlPanel/03_LocalPB", true},
        {3, 744, 660, "home/controlPanel/04_Log", true},
        {4, 650, 661, "home/controlPanel/05_File", true},
        {5, 651, 662, "home/controlPanel/06_Face", true},
        {6, 919, 663, "home/controlPanel/07_Device", false},
        {7, 652, 664, "home/controlPanel/08_AlarmConfig", false},
        {8, 653, 665, "home/controlPanel/09_Cruise", false},
        {9, 654, 666, "home/controlPanel/10_Account", false},
        {10, 1152, 667, "home/controlPanel/11_Record", false},
        {11, 655, 668, "home/controlPanel/12_Config", false},
        {12, 656, 669, "home/controlPanel/13_Intelligent", false},
        {13, 1236, 1237, "home/controlPanel/14_Map", false},
    };
    return list;
}

KXHomepage::KXHomepage(QWidget *parent) : QWidget(parent)
{
    resize(1050, 674);
    setMinimumWidth(1000);
    setObjectName(QStringLiteral("KXHomepage"));
    setAutoFillBackground(true);
    QPalette colours = palette();
    const bool dark = KXAppSettings::instance()->flag(KXAppSettings::customerDarkStyle);
    colours.setColor(QPalette::All, QPalette::Window, dark ? QColor(119, 119, 119) : QColor(245, 247, 248));
    setPalette(colours);
}

KXHomepage::~KXHomepage() = default;

void KXHomepage::ensureBuilt()
{
    if (m_built)
        return;
    m_built = true;
    InitWindows();
    CreateLayout();
    if (m_disabled)
        SetBtnDisable(true);
}

void KXHomepage::showEvent(QShowEvent *event)
{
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
    return kind >= 0 && kind < m_tiles.size() ? m_tiles[kind] : nullptr;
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

    for (const Tile &spec : tiles()) {
        auto *button = new HomeToolButton(this);
        const QString picture = QString::fromLatin1(spec.picture);
        button->setTextAndID(LoadStringFromID(spec.textId), spec.kind);
        button->setStatusIcon(ResFun::GetPngResUrlByName(picture, true),
                              ResFun::GetPngResUrlByName(picture + QStringLiteral("_hover"), true), QString(),
                              QString());
        m_tiles.append(button);
    }
    CheckBasePermission();
    for (HomeToolButton *button : qAsConst(m_tiles)) {
        connect(button, &HomeToolButton::mouseEnter, this, &KXHomepage::showInfo);
        connect(button, &HomeToolButton::mouseLeave, this, &KXHomepage::clearInfo);
        connect(button, &HomeToolButton::mouseClicked, this, &KXHomepage::openPage);
    }
    const KXUserChangeConnector &userChange = KXExtensionTable::instance().userChangeConnector();
    if (userChange)
        userChange(this, [this] { OnUserChangeResponse(); });
}

void KXHomepage::CreateLayout()
{
    QList<HomeToolButton *> operation;
    QList<HomeToolButton *> configuration;
    for (const Tile &spec : tiles())
        (spec.operation ? operation : configuration).append(m_tiles[spec.kind]);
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
    const KXUserRights *rights = Model_ServiceLocator::getCurUserRight();
    const KXUser *user = Model_ServiceLocator::getCurUser();
    const KXAppSettings *settings = KXAppSettings::instance();
    const KXExtensionTable &table = KXExtensionTable::instance();
    // Without a rights object a tile that needs a right stays hidden.
    const auto right = [rights](bool (KXUserRights::*ask)() const) { return rights && (rights->*ask)(); };

    for (HomeToolButton *button : qAsConst(m_tiles))
        button->setVisible(true);
    m_tiles[7]->setVisible(right(&KXUserRights::isPermissionAlrmConfig));
    m_tiles[6]->setVisible(!(user && user->m_nType == 1));
    m_tiles[3]->setVisible(right(&KXUserRights::isPermissionLogOP));
    m_tiles[5]->setVisible(settings->flag(KXAppSettings::faceFunction) && right(&KXUserRights::isPermissionFaceOP));
    m_tiles[13]->setVisible(right(&KXUserRights::isPermissionEmapOP));
    m_tiles[12]->setVisible(false);
    if (settings->flag(KXAppSettings::customerCrimsonStyle) || settings->flag(KXAppSettings::customerGreenStyle) ||
        settings->flag(KXAppSettings::customerNoEmap))
        m_tiles[13]->setVisible(false);
    // A page nobody registered has no tile.
    for (HomeToolButton *button : qAsConst(m_tiles)) {
        if (!table.hasPageMaker(button->id()))
            button->setVisible(false);
    }
}

void KXHomepage::SetBtnDisable(bool disabled)
{
    m_disabled = disabled;
    for (HomeToolButton *button : qAsConst(m_tiles))
        button->setDisable(disabled);
}

void KXHomepage::showInfo(int id)
{
    QString text;
    if (id >= 0 && id <= 12)
        text = LoadStringFromID(657 + id);
    else if (id == 13)
        text = LoadStringFromID(1237);
    m_infoLabel->setText(text);
    m_infoButton->setVisible(true);
    m_infoLabel->setVisible(true);
}

void KXHomepage::clearInfo(int)
{
    m_infoButton->setVisible(false);
    m_infoLabel->setVisible(false);
}

void KXHomepage::openPage(int id)
{
    emit openPageRequest(id);
}
