/*
 * Builds one tile of a face picture grid and reports what the user does with it. The constructor
 * lays out title row, picture and bottom row, then hides the parts the kind has no use for; after
 * that the kind matters only in mousePressEvent. The selection lives in the check box alone, so a
 * press on the tile, setChkState and a click on the box all end in the same sendChkStatus signal.
 * A left press also emits picIsClick with the public m_id, which stays 0 until the tile's creator
 * sets it.
 */
#include "KXFaceImageWidget.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QVBoxLayout>

#include "widgets/KXFacePicWidget.h"

namespace {
constexpr int kTileWidth = 154;
constexpr int kPictureHeight = 150;
constexpr int kRowHeight = 30;
} // namespace

KXFaceImageWidget::KXFaceImageWidget(const QByteArray &picture, int kind, QWidget *parent)
    : QFrame(parent), m_type(kind)
{
    setObjectName(QStringLiteral("KXFaceImageWidget"));
    setWindowTitle(QStringLiteral("Form"));
    resize(kTileWidth, 224);
    setMinimumWidth(kTileWidth);
    auto *column = new QVBoxLayout(this);
    column->setSpacing(0);
    column->setContentsMargins(0, 0, 0, 0);

    m_pFrameTitle = new QFrame(this);
    m_pFrameTitle->setObjectName(QStringLiteral("m_pFrameTitle"));
    m_pFrameTitle->setFrameShape(QFrame::StyledPanel);
    m_pFrameTitle->setFrameShadow(QFrame::Raised);
    auto *titleRow = new QHBoxLayout(m_pFrameTitle);
    titleRow->setContentsMargins(2, 2, 2, 2);
    m_pLabTime = new QLabel(m_pFrameTitle);
    m_pLabTime->setObjectName(QStringLiteral("m_pLabTime"));
    m_pLabTime->setMinimumHeight(kRowHeight);
    m_pChkSel = new QCheckBox(m_pFrameTitle);
    m_pChkSel->setObjectName(QStringLiteral("m_pChkSel"));
    // Right to left puts the box's indicator at its right edge, while the time label's stretch of
    // 4 takes up the spare width of the row.
    m_pChkSel->setLayoutDirection(Qt::RightToLeft);
    titleRow->addWidget(m_pLabTime, 4);
    titleRow->addWidget(m_pChkSel);
    column->addWidget(m_pFrameTitle);

    m_pWidgetPic = new KXFacePicWidget(this);
    m_pWidgetPic->setObjectName(QStringLiteral("m_pWidgetPic"));
    m_pWidgetPic->setFixedSize(kTileWidth, kPictureHeight);
    column->addWidget(m_pWidgetPic);

    m_pFrameBottom = new QFrame(this);
    m_pFrameBottom->setObjectName(QStringLiteral("m_pFrameBottom"));
    m_pFrameBottom->setFrameShape(QFrame::StyledPanel);
    m_pFrameBottom->setFrameShadow(QFrame::Raised);
    auto *bottomRow = new QHBoxLayout(m_pFrameBottom);
    bottomRow->setSpacing(0);
    bottomRow->setContentsMargins(2, 0, 2, 2);
    m_pLabCh = new QLabel(m_pFrameBottom);
    m_pLabCh->setObjectName(QStringLiteral("m_pLabCh"));
    m_pLabSimilarity = new QLabel(m_pFrameBottom);
    m_pLabSimilarity->setObjectName(QStringLiteral("m_pLabSimilarity"));
    for (QLabel *label : {m_pLabCh, m_pLabSimilarity}) {
        label->setMinimumHeight(kRowHeight);
        label->setAlignment(Qt::AlignCenter);
        bottomRow->addWidget(label);
    }
    column->addWidget(m_pFrameBottom);

    m_pWidgetPic->m_picData = picture;
    m_pWidgetPic->update();
    // All parts are built for every kind and only hidden here, so the setters and isSel need no
    // null checks. A text set on a hidden label is stored but not seen.
    switch (kind) {
    case 0:
    case 3:
        m_pFrameBottom->hide();
        break;
    case 2:
        m_pLabSimilarity->hide();
        break;
    case 5:
        m_pChkSel->hide();
        break;
    default:
        break;
    }
    connect(m_pChkSel, &QCheckBox::stateChanged, this, &KXFaceImageWidget::sendChkStatus);
}

KXFaceImageWidget::~KXFaceImageWidget() = default;

void KXFaceImageWidget::setTitleText(const QString &text)
{
    m_pLabTime->setText(text);
}

QString KXFaceImageWidget::getTitleText() const
{
    return m_pLabTime->text();
}

void KXFaceImageWidget::setChNameText(const QString &text)
{
    m_pLabCh->setText(text);
}

void KXFaceImageWidget::setSimilarityText(const QString &text)
{
    m_pLabSimilarity->setText(text);
}

bool KXFaceImageWidget::isSel() const
{
    return m_pChkSel->isChecked();
}

void KXFaceImageWidget::setChkState(bool checked)
{
    m_pChkSel->setChecked(checked);
}

// A press on the check box is handled by the box and does not arrive here, so it changes the
// selection without picIsClick. On a tile that toggles, the box changes first, so isSel already
// gives the new state when picIsClick goes out.
void KXFaceImageWidget::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return;
    // Result tiles of a page-mode search open the result; the others are picked by a press anywhere.
    if (m_type != 1 && m_type != 4)
        m_pChkSel->setChecked(!m_pChkSel->isChecked());
    emit picIsClick(m_id);
}
