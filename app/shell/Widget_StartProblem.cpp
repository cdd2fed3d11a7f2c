/*
 * Lays out a message above an OK button and reports the click to its host through doneRequest,
 * without closing anything itself.
 */
#include "Widget_StartProblem.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "widgets/CXmlLanguage.h"

namespace {
constexpr int kTextWidthPx = 460;
}

Widget_StartProblem::Widget_StartProblem(const QString &text, QWidget *parent)
    : Widget_DialogBase(parent), m_text(new QLabel(text, this)), m_ok(new QPushButton(LoadStringFromID(315), this))
{
    m_text->setObjectName(QStringLiteral("StartProblemText"));
    // Keeps QLabel from guessing rich text, so angle brackets in a message or path appear as
    // typed.
    m_text->setTextFormat(Qt::PlainText);
    m_text->setWordWrap(true);
    m_text->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    m_text->setFixedWidth(kTextWidthPx);
    m_ok->setObjectName(QStringLiteral("tablebtn"));
    m_ok->setMinimumWidth(75);
    m_ok->setDefault(true);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_ok);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 20, 20, 16);
    layout->setSpacing(16);
    layout->addWidget(m_text);
    layout->addLayout(buttons);
    // Paths make long lines: the label is as high as its wrapped text, so nothing is cut off.
    m_text->setMinimumHeight(m_text->heightForWidth(kTextWidthPx));
    // The second argument is null: the result code is the whole answer.
    connect(m_ok, &QPushButton::clicked, this, [this] { emit doneRequest(ResultConfirmed, nullptr); });
}

void Widget_StartProblem::showEvent(QShowEvent *event)
{
    // The base class handles the event first, then OK takes the focus, so the keyboard acts on the
    // button and not on the selectable text.
    Widget_DialogBase::showEvent(event);
    m_ok->setFocus();
}
