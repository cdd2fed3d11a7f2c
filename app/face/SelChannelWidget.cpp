/*
 * Builds a pop-up where a select-all box drives the check marks of a channel list. The constructor
 * wires the box, initChsList fills the list for a device, and getChkChannels later reads the check
 * marks straight from the rows, so the list itself holds the selection.
 */
#include "SelChannelWidget.h"

#include <QCheckBox>
#include <QVBoxLayout>

#include "preview/PreviewDevList.h"
#include "widgets/CXmlLanguage.h"

namespace {
constexpr int kTextAll = 230;
} // namespace

SelChannelWidget::SelChannelWidget(QWidget *parent) : QFrame(parent)
{
    setObjectName(QStringLiteral("SelChannelWidget"));
    setWindowTitle(QStringLiteral("Form"));
    resize(211, 461);
    auto *outer = new QVBoxLayout(this);
    outer->setObjectName(QStringLiteral("verticalLayout"));
    outer->setSpacing(0);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *inner = new QVBoxLayout();
    inner->setObjectName(QStringLiteral("verticalLayout_11"));
    outer->addLayout(inner);
    m_pChkChAll = new QCheckBox(QStringLiteral("Sel All"), this);
    m_pChkChAll->setObjectName(QStringLiteral("m_pChkChAll"));
    m_pListCh = new PreviewDevList(this);
    m_pListCh->setObjectName(QStringLiteral("m_pListCh"));
    inner->addWidget(m_pChkChAll);
    inner->addWidget(m_pListCh);
    // As a popup window it closes on a click outside it, though it still belongs to its parent.
    setWindowFlags(Qt::Popup);
    m_pChkChAll->setText(LoadStringFromID(kTextAll));
    connect(m_pChkChAll, &QCheckBox::clicked, this, &SelChannelWidget::selectAll);
}

SelChannelWidget::~SelChannelWidget() = default;

void SelChannelWidget::initChsList(DeviceIteminfo *device)
{
    m_pListCh->addItemByDev(device);
    // Setting the box from code emits no clicked signal, so selectAll does not run here and the
    // loop below has to check the rows itself.
    m_pChkChAll->setChecked(true);
    for (int row = 0; row < m_pListCh->count(); ++row)
        m_pListCh->item(row)->setCheckState(Qt::Checked);
}

void SelChannelWidget::getChkChannels(QList<int> &channels) const
{
    m_pListCh->getChNo(channels);
}

void SelChannelWidget::selectAll(bool checked)
{
    for (int row = 0; row < m_pListCh->count(); ++row)
        m_pListCh->item(row)->setCheckState(checked ? Qt::Checked : Qt::Unchecked);
}
