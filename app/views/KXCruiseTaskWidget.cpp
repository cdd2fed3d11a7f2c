/*
 * Stacks a picture over a bar with a name and two buttons, and turns both button clicks into one
 * signal with a flag. The bar and its children are created even when the bar is hidden, so the
 * setters work on either kind of tile. setLabDrawPic scales to the size the picture area has at
 * that moment, so the size should be fixed before a picture is set that way.
 */
#include "KXCruiseTaskWidget.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPixmap>
#include <QVBoxLayout>

#include "widgets/ResFun.h"
#include "widgets/SSToolButton.h"

namespace {

SSToolButton *smallButton(QWidget *parent, const char *objectName, const char *picture)
{
    auto *button = new SSToolButton(parent);
    button->setObjectName(QLatin1String(objectName));
    button->setIconSize(QSize(20, 20));
    button->setBorderImage(ResFun::GetPngResUrlByName(QLatin1String(picture), true), 3, 20, 6, 0);
    return button;
}

} // namespace

KXCruiseTaskWidget::KXCruiseTaskWidget(const QString &picturePath, bool showBottom, QWidget *parent)
    : QFrame(parent)
{
    setObjectName(QStringLiteral("KXCruiseTaskWidget"));
    resize(165, 127);
    auto *column = new QVBoxLayout(this);
    column->setObjectName(QStringLiteral("verticalLayout"));
    column->setSpacing(0);
    column->setContentsMargins(0, 0, 0, 0);
    m_pLabPic = new QLabel(this);
    // KXCruisePlanWidget looks this label up by its object name to give it a dark background;
    // under another name the lookup finds nothing and the background is silently left out.
    m_pLabPic->setObjectName(QStringLiteral("m_pLabPic"));
    m_pLabPic->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    m_pLabPic->setMinimumSize(0, 0);
    m_pLabPic->setAlignment(Qt::AlignCenter);
    column->addWidget(m_pLabPic);

    m_pFrameBottom = new QFrame(this);
    m_pFrameBottom->setObjectName(QStringLiteral("m_pFrameBottom"));
    m_pFrameBottom->setMinimumHeight(35);
    m_pFrameBottom->setFrameShape(QFrame::StyledPanel);
    m_pFrameBottom->setFrameShadow(QFrame::Raised);
    auto *bar = new QHBoxLayout(m_pFrameBottom);
    bar->setObjectName(QStringLiteral("horizontalLayout"));
    bar->setContentsMargins(8, 0, 6, 0);
    m_pLabName = new QLabel(m_pFrameBottom);
    m_pLabName->setObjectName(QStringLiteral("m_pLabName"));
    bar->addWidget(m_pLabName, 1);
    m_pBtnModify = smallButton(m_pFrameBottom, "m_pBtnModify", "Equipmentmanagement/Edit_light");
    m_pBtnDel = smallButton(m_pFrameBottom, "m_pBtnDel", "Equipmentmanagement/delete");
    bar->addWidget(m_pBtnModify);
    bar->addWidget(m_pBtnDel);
    column->addWidget(m_pFrameBottom);

    // A path that cannot be loaded gives a null pixmap, and the picture area then stays empty.
    m_pLabPic->setPixmap(QPixmap(picturePath));
    if (!showBottom)
        m_pFrameBottom->hide();
    connect(m_pBtnModify, &QToolButton::clicked, this, [this] { emit ModifyOrDelReq(true); });
    connect(m_pBtnDel, &QToolButton::clicked, this, [this] { emit ModifyOrDelReq(false); });
}

KXCruiseTaskWidget::~KXCruiseTaskWidget() = default;

void KXCruiseTaskWidget::setLabDrawPic(const QString &picturePath)
{
    // On a task tile of the plan page the area is fixed at 165 by 92, so a picture set after an
    // edit is stretched to exactly that.
    m_pLabPic->setPixmap(
        QPixmap(picturePath).scaled(m_pLabPic->size(), Qt::IgnoreAspectRatio, Qt::FastTransformation));
}

void KXCruiseTaskWidget::setNameText(const QString &name)
{
    m_pLabName->setText(name);
    // The tool tip keeps a long name readable where the label is too narrow for it.
    setToolTip(name);
}

QString KXCruiseTaskWidget::nameText() const
{
    return m_pLabName->text();
}

void KXCruiseTaskWidget::setWidgetSize(QSize size, bool whole)
{
    if (!whole) {
        // Only the picture is fixed; the layout adds the bar below it, so a tile with a bar
        // becomes taller than size.
        m_pLabPic->setFixedSize(size);
        return;
    }
    setFixedSize(size);
    // This overload returns the pixmap by value, null when none is set, instead of a pointer that
    // would need its own check.
    const QPixmap current = m_pLabPic->pixmap(Qt::ReturnByValue);
    // The bar's height is taken off: for a size of 165 by 127 and a bar 35 high, the picture is
    // fitted to 165 by 92.
    m_pLabPic->setPixmap(current.scaled(size.width(), size.height() - m_pFrameBottom->height(),
                                        Qt::IgnoreAspectRatio, Qt::FastTransformation));
}
