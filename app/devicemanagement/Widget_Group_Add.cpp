/*
 * Asks for a group name and refuses one that is empty or already taken. The caller sets the text
 * and the button label with setGroupName; the button or the Enter key then runs the check against
 * the current groups. An accepted name is read from the dialog itself, while a refusal keeps it
 * open with a tooltip.
 */
#include "Widget_Group_Add.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolTip>
#include <QVBoxLayout>

#include "widgets/CXmlLanguage.h"
#include "devices/kxTreeModel.h"

namespace {
constexpr int kEmptyNameText = 621;
constexpr int kTakenNameText = 622;
constexpr int kCancelText = 151;
constexpr int kMaxNameLength = 64;
} // namespace

Widget_Group_Add::Widget_Group_Add(const kxTreeModel *groups, QWidget *parent)
    : Widget_DialogBase(parent), m_groups(groups), m_nameEdit(new QLineEdit(this)),
      m_confirmButton(new QPushButton(this)),
      m_cancelButton(new QPushButton(LoadStringFromID(kCancelText), this))
{
    setObjectName(QStringLiteral("Widget_Group_Add"));
    m_nameEdit->setObjectName(QStringLiteral("m_pGroupName"));
    m_nameEdit->setMaxLength(kMaxNameLength);
    m_confirmButton->setObjectName(QStringLiteral("tablebtn"));
    m_cancelButton->setObjectName(QStringLiteral("tablebtn"));
    auto *buttons = new QHBoxLayout();
    buttons->addStretch();
    buttons->addWidget(m_confirmButton);
    buttons->addWidget(m_cancelButton);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 20, 20, 15);
    layout->setSpacing(15);
    layout->addWidget(m_nameEdit);
    layout->addLayout(buttons);
    setFixedSize(330, 120);
    connect(m_confirmButton, &QPushButton::clicked, this, &Widget_Group_Add::onConfirmClicked);
    connect(m_nameEdit, &QLineEdit::returnPressed, this, &Widget_Group_Add::onConfirmClicked);
    connect(m_cancelButton, &QPushButton::clicked, this, [this] { emit doneRequest(ResultClosed, nullptr); });
}

Widget_Group_Add::~Widget_Group_Add() = default;

// The constructor leaves the confirm button without a label, so this has to be called before the
// dialog is shown.
void Widget_Group_Add::setGroupName(const QString &name, const QString &buttonText)
{
    m_nameEdit->setText(name);
    m_confirmButton->setText(buttonText);
}

// With the whole text selected, typing replaces the given name at once.
void Widget_Group_Add::setDefaultFouce()
{
    m_nameEdit->setFocus();
    m_nameEdit->selectAll();
}

// Trimmed in the same way as in refusalTextId, so the name that was checked is the one the caller
// gets.
QString Widget_Group_Add::getGroupName() const
{
    return m_nameEdit->text().trimmed();
}

// Gives 0 for a usable name, otherwise the ID of the text that tells why not. Case counts: with
// Door taken, " Door " is refused but door is accepted.
int Widget_Group_Add::refusalTextId(const QString &name, const QStringList &existingNames)
{
    if (name.trimmed().isEmpty())
        return kEmptyNameText;
    return existingNames.contains(name.trimmed()) ? kTakenNameText : 0;
}

void Widget_Group_Add::onConfirmClicked()
{
    QStringList names;
    // The names are read anew at each confirmation. Without a tree only an empty name is refused.
    if (m_groups) {
        for (const kxGroupData *group : m_groups->getAllGroup())
            names << group->itemName();
    }
    const int refusal = refusalTextId(getGroupName(), names);
    if (refusal == 0) {
        // The result is this dialog and not a new object, so it is valid only as long as the
        // dialog is.
        emit doneRequest(ResultAccepted, this);
        return;
    }
    m_nameEdit->setToolTip(LoadStringFromID(refusal));
    // Shows the reason at once just below the field, without waiting for the mouse to rest on it.
    QToolTip::showText(m_nameEdit->mapToGlobal(QPoint(0, m_nameEdit->height())), m_nameEdit->toolTip(),
                       m_nameEdit);
}
