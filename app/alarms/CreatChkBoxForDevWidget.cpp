/*
 * Lays out channel check boxes and keeps a running count of the ticked ones. A change of a channel
 * box reaches changedAllState, which updates the count and derives the "all" box from it. A click
 * on the "all" box sets the channel boxes, whose changes come back through the same slot. setDev
 * has to run first, once per widget, because it makes the boxes.
 */
#include "CreatChkBoxForDevWidget.h"

#include <QCheckBox>
#include <QGridLayout>

#include "widgets/CXmlLanguage.h"
#include "devices/DeviceIteminfo.h"

CreatChkBoxForDevWidget::CreatChkBoxForDevWidget(QWidget *parent)
    : QWidget(parent), m_pGridLayout(new QGridLayout)
{
    setWindowTitle(QStringLiteral("Form"));
    resize(173, 310);
    auto *outer = new QGridLayout(this);
    outer->addItem(new QSpacerItem(20, 40, QSizePolicy::Minimum, QSizePolicy::Expanding), 0, 1);
    outer->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum), 1, 0);
    outer->addLayout(m_pGridLayout, 1, 1);
    outer->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum), 1, 2);
    outer->addItem(new QSpacerItem(20, 40, QSizePolicy::Minimum, QSizePolicy::Expanding), 2, 1);
    m_pGridLayout->setHorizontalSpacing(4);
}

void CreatChkBoxForDevWidget::setDev(DeviceIteminfo *device)
{
    m_device = device;
    CreateLayout();
}

void CreatChkBoxForDevWidget::CreateLayout()
{
    m_all = new QCheckBox(LoadStringFromID(230), this);
    m_pGridLayout->addWidget(m_all, 0, 0);
    // setCheckState does not emit clicked, so changedAllState can update this box without starting
    // the loop again.
    connect(m_all, &QCheckBox::clicked, this, [this](bool checked) {
        for (QCheckBox *box : qAsConst(m_boxes))
            box->setChecked(checked);
    });
    const int count = m_device ? m_device->m_nChannelNum : 0;
    for (int i = 1; i <= count; ++i) {
        auto *box = new QCheckBox(QStringLiteral("CH%1").arg(i), this);
        connect(box, &QCheckBox::stateChanged, this, &CreatChkBoxForDevWidget::changedAllState);
        m_boxes.append(box);
        // Cell 0 belongs to the "all" box. Above 16 channels a row has 16 cells: CH15 lands at row
        // 0, column 15 and CH16 at row 1, column 0.
        if (count > 16)
            m_pGridLayout->addWidget(box, i / 16, i % 16);
        else
            m_pGridLayout->addWidget(box, i, 0);
    }
}

void CreatChkBoxForDevWidget::changedAllState(int state)
{
    // The signal comes only on a real change: with one of three boxes ticked, ticking "all" adds
    // two and gives 3.
    m_checked += state == Qt::Checked ? 1 : -1;
    m_all->setCheckState(m_checked == m_boxes.size() ? Qt::Checked
                         : m_checked != 0            ? Qt::PartiallyChecked
                                                     : Qt::Unchecked);
}

void CreatChkBoxForDevWidget::getChNo(QList<int> &channels) const
{
    for (int i = 0; i < m_boxes.size(); ++i) {
        if (m_boxes.at(i)->isChecked())
            channels.append(i);
    }
}
