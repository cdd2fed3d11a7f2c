/*
 * Lays out a read-only text field above a centred code widget once, in the constructor;
 * InitWindows then hands the same id to both, so that text and picture agree.
 */
#include "Widget_QBarcode.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QSpacerItem>

#include "QBarcode.h"

namespace {
constexpr QSize kFormSize(300, 200);
} // namespace

Widget_QBarcode::Widget_QBarcode(QWidget *parent)
    : Widget_DialogBase(parent), m_pP2PShowEdit(new QLineEdit(this)), m_pQBarcode(new QBarcode(this))
{
    setObjectName(QStringLiteral("Mydialogwidget"));
    // The start size is also the minimum size, so the form can grow from 300 by 200 but not shrink
    // below it.
    resize(kFormSize);
    setMinimumSize(kFormSize);
    auto *label = new QLabel(tr("P2PID:"), this);
    label->setObjectName(QStringLiteral("label"));
    label->setFixedWidth(40);
    m_pP2PShowEdit->setObjectName(QStringLiteral("m_pP2PShowEdit"));
    m_pP2PShowEdit->setMinimumSize(165, 23);
    m_pP2PShowEdit->setReadOnly(true);
    m_pQBarcode->setObjectName(QStringLiteral("m_pQBarcode"));
    m_pQBarcode->setMinimumSize(100, 100);

    auto *outer = new QGridLayout(this);
    outer->setObjectName(QStringLiteral("gridLayout_2"));
    auto *top = new QHBoxLayout();
    top->setObjectName(QStringLiteral("horizontalLayout"));
    top->addWidget(label);
    top->addWidget(m_pP2PShowEdit);
    outer->addLayout(top, 0, 0);
    auto *centre = new QGridLayout();
    centre->setObjectName(QStringLiteral("gridLayout"));
    // The barcode sits in the middle cell (1, 1) of a three by three grid; the four spacers around
    // it expand and share the spare room, which keeps it centred when the form grows.
    centre->addItem(new QSpacerItem(17, 17, QSizePolicy::Minimum, QSizePolicy::Expanding), 0, 1);
    centre->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum), 1, 0);
    centre->addWidget(m_pQBarcode, 1, 1);
    centre->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum), 1, 2);
    centre->addItem(new QSpacerItem(20, 18, QSizePolicy::Minimum, QSizePolicy::Expanding), 2, 1);
    outer->addLayout(centre, 1, 0);
}

Widget_QBarcode::~Widget_QBarcode() = default;

void Widget_QBarcode::InitWindows(const QString &id)
{
    m_pP2PShowEdit->setText(id);
    m_pQBarcode->setString(id);
}
