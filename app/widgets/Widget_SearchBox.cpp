/*
 * Builds a frame holding a line edit whose trailing icon is an action. Triggering the action runs
 * searchBtnClicked(), which reads the edit and passes its text on through searchRequest().
 */
#include "Widget_SearchBox.h"

#include <QAction>
#include <QHBoxLayout>
#include <QLineEdit>

#include "CXmlLanguage.h"
#include "ResFun.h"

Widget_SearchBox::Widget_SearchBox(QWidget *parent) : QFrame(parent)
{
    setObjectName(QStringLiteral("Widget_SearchBox"));
    resize(205, 32);
    setMaximumHeight(32);
    QFont boxFont = font();
    boxFont.setPointSize(13);
    setFont(boxFont);
    m_layout = new QHBoxLayout(this);
    m_layout->setObjectName(QStringLiteral("horizontalLayout"));
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(6);
    m_edit = new QLineEdit(this);
    m_edit->setObjectName(QStringLiteral("searchEdt"));
    m_edit->setMinimumHeight(25);
    m_edit->setAutoFillBackground(false);
    // The stretch of 1 gives the edit the bar's whole width.
    m_layout->addWidget(m_edit, 1);
    m_edit->setText(LoadStringFromID(764));
    m_search = new QAction(QIcon(ResFun::GetPngResUrlByName(QStringLiteral("playback/SearchInput"), true)),
                           QString(), m_edit);
    m_edit->addAction(m_search, QLineEdit::TrailingPosition);
    connect(m_search, &QAction::triggered, this, &Widget_SearchBox::searchBtnClicked);
}

void Widget_SearchBox::searchBtnClicked()
{
    // The text goes out exactly as typed: nothing is trimmed, so a single blank counts as
    // non-empty and is sent.
    const QString text = m_edit->text();
    if (!text.isEmpty())
        emit searchRequest(text);
}
