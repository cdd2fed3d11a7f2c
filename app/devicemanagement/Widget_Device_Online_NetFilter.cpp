/*
 * Collects the two ends of an address range as text. Validators limit what can be typed into the
 * fields, and the button passes both texts on as a new pair, which the caller uses to start the
 * search and then frees.
 */
#include "Widget_Device_Online_NetFilter.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

#include "widgets/CXmlLanguage.h"
#include "KXTextPair.h"

namespace {
constexpr int kStartText = 789;
constexpr int kEndText = 790;
constexpr int kSearchText = 764;
// One octet with a dot, three times, then one without. The branches cover 250 to 255, 200 to 249,
// 100 to 199, 10 to 99 and 0 to 9, so 256 and 01 match none of them. Anchors are not needed, since
// QRegularExpressionValidator tests the whole text.
const char kAddressPattern[] = "((25[0-5]|2[0-4][0-9]|1[0-9][0-9]|[1-9][0-9]|[0-9])[\\.]){3}"
                               "(25[0-5]|2[0-4][0-9]|1[0-9][0-9]|[1-9][0-9]|[0-9])";
} // namespace

Widget_Device_Online_NetFilter::Widget_Device_Online_NetFilter(QWidget *parent)
    : Widget_DialogBase(parent), m_startEdit(new QLineEdit(this)), m_endEdit(new QLineEdit(this)),
      m_searchButton(new QPushButton(LoadStringFromID(kSearchText), this))
{
    setObjectName(QStringLiteral("Mydialogwidget"));
    auto *startLabel = new QLabel(LoadStringFromID(kStartText), this);
    startLabel->setObjectName(QStringLiteral("label_start"));
    auto *endLabel = new QLabel(LoadStringFromID(kEndText), this);
    endLabel->setObjectName(QStringLiteral("label_end"));
    m_startEdit->setObjectName(QStringLiteral("lineEdit_start"));
    m_endEdit->setObjectName(QStringLiteral("lineEdit_end"));
    m_searchButton->setObjectName(QStringLiteral("tablebtn"));
    const QRegularExpression pattern{QString::fromLatin1(kAddressPattern)};
    // Each validator is a child of its field and is deleted with it.
    m_startEdit->setValidator(new QRegularExpressionValidator(pattern, m_startEdit));
    m_endEdit->setValidator(new QRegularExpressionValidator(pattern, m_endEdit));
    auto *grid = new QGridLayout;
    grid->addWidget(startLabel, 0, 0);
    grid->addWidget(m_startEdit, 0, 1);
    grid->addWidget(endLabel, 1, 0);
    grid->addWidget(m_endEdit, 1, 1);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_searchButton);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addLayout(buttons);
    connect(m_searchButton, &QPushButton::clicked, this, &Widget_Device_Online_NetFilter::onSearchClicked);
}

Widget_Device_Online_NetFilter::~Widget_Device_Online_NetFilter() = default;

void Widget_Device_Online_NetFilter::onSearchClicked()
{
    // With a field empty no signal is sent and the dialog stays open.
    if (m_startEdit->text().isEmpty() || m_endEdit->text().isEmpty())
        return;
    // The order matters: the caller takes first as the start and second as the stop.
    emit doneRequest(ResultAccepted, new KXTextPair(m_startEdit->text(), m_endEdit->text()));
}
