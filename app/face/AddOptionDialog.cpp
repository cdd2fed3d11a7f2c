/*
 * Asks for one of two image sources and closes with the answer. Each button calls choose with its
 * own number, which stores the number and emits doneRequest; both choices give ResultAccepted, so
 * only m_nOption tells them apart.
 */
#include "AddOptionDialog.h"

#include <QGridLayout>
#include <QPushButton>
#include <QSpacerItem>

#include "widgets/CXmlLanguage.h"

namespace {
constexpr int kTextLocalImage = 791;
constexpr int kTextCaptureImage = 792;
} // namespace

AddOptionDialog::AddOptionDialog(QWidget *parent) : Widget_DialogBase(parent)
{
    setObjectName(QStringLiteral("AddOptionDialog"));
    setWindowTitle(QStringLiteral("Form"));
    resize(250, 117);
    auto *grid = new QGridLayout(this);
    m_pBtnLocal = new QPushButton(QStringLiteral("Local Image"), this);
    m_pBtnLocal->setObjectName(QStringLiteral("m_pBtnLocal"));
    m_pBtnLocal->setMinimumSize(150, 30);
    m_pBtnCaptrue = new QPushButton(QStringLiteral("Capture Image"), this);
    m_pBtnCaptrue->setObjectName(QStringLiteral("m_pBtnCaptrue"));
    m_pBtnCaptrue->setMinimumHeight(30);
    // The expanding spacers in rows 0 and 4 and columns 0 and 2 keep the two buttons centred when
    // the dialog grows.
    grid->addItem(new QSpacerItem(20, 10, QSizePolicy::Minimum, QSizePolicy::Expanding), 0, 1);
    grid->addItem(new QSpacerItem(10, 20, QSizePolicy::Expanding, QSizePolicy::Minimum), 1, 0);
    grid->addWidget(m_pBtnLocal, 1, 1);
    grid->addItem(new QSpacerItem(10, 20, QSizePolicy::Expanding, QSizePolicy::Minimum), 1, 2);
    grid->addWidget(m_pBtnCaptrue, 3, 1);
    grid->addItem(new QSpacerItem(20, 10, QSizePolicy::Minimum, QSizePolicy::Expanding), 4, 1);
    m_pBtnLocal->setText(LoadStringFromID(kTextLocalImage));
    m_pBtnCaptrue->setText(LoadStringFromID(kTextCaptureImage));
    // 0 means the local image and 1 the captured one; callers depend on these numbers.
    connect(m_pBtnLocal, &QPushButton::clicked, this, [this] { choose(0); });
    connect(m_pBtnCaptrue, &QPushButton::clicked, this, [this] { choose(1); });
}

AddOptionDialog::~AddOptionDialog() = default;

void AddOptionDialog::choose(int option)
{
    // Set before the signal so that a directly connected receiver already finds the new choice.
    m_nOption = option;
    emit doneRequest(ResultAccepted, nullptr);
}
