/*
 * Offers a device's face groups in a box and reports the chosen one: Add stores the group's id and
 * emits doneRequest, after which the caller reads getGrpId. The list is read once, at
 * construction.
 */
#include "AddFaceToGrpWidget.h"

#include <QComboBox>
#include <QPushButton>
#include <QVBoxLayout>

#include "KXFaceMessage.h"
#include "devices/DeviceIteminfo.h"
#include "widgets/CXmlLanguage.h"

namespace {
constexpr int kTextAdd = 767;
} // namespace

AddFaceToGrpWidget::AddFaceToGrpWidget(DeviceIteminfo *device, QWidget *parent)
    : Widget_DialogBase(parent), m_pDevice(device)
{
    setObjectName(QStringLiteral("AddFaceToGrpWidget"));
    setWindowTitle(QStringLiteral("Form"));
    resize(280, 170);
    setMinimumSize(280, 170);
    setMaximumSize(500, 16777215);
    auto *box = new QVBoxLayout(this);
    box->setSpacing(14);
    box->setContentsMargins(15, 50, 15, 60);
    m_ComGrp = new QComboBox(this);
    m_ComGrp->setObjectName(QStringLiteral("m_ComGrp"));
    m_BtnAdd = new QPushButton(QStringLiteral("Add"), this);
    m_BtnAdd->setObjectName(QStringLiteral("m_BtnAdd"));
    box->addWidget(m_ComGrp);
    box->addWidget(m_BtnAdd);
    m_BtnAdd->setText(LoadStringFromID(kTextAdd));
    // A null device gives an empty box and so a disabled button. The name is what the operator
    // sees; the id travels as the item's data, so equal names stay distinct.
    if (device) {
        for (auto it = device->m_mapFaceGroups.cbegin(); it != device->m_mapFaceGroups.cend(); ++it)
            m_ComGrp->addItem(it.value().value(QStringLiteral("Name")).toString(),
                              KXFaceMessage::intOf(it.value(), "Id"));
    }
    m_BtnAdd->setEnabled(m_ComGrp->count() > 0);
    connect(m_BtnAdd, &QPushButton::clicked, this, [this] {
        if (m_ComGrp->currentIndex() < 0)
            return;
        // Stored before the signal, because a receiver that calls getGrpId at once would otherwise
        // read -1.
        m_nGrpId = m_ComGrp->currentData(Qt::UserRole).toLongLong();
        emit doneRequest(ResultAccepted, nullptr);
    });
}

AddFaceToGrpWidget::~AddFaceToGrpWidget() = default;
