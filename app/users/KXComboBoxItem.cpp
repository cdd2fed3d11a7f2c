/*
 * Lays out one pop-up row and reports presses by the row's key rather than its position, so the
 * signals stay valid when other rows are removed.
 */
#include "KXComboBoxItem.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>

#include "widgets/ResFun.h"
#include "widgets/SSToolButton.h"

KXComboBoxItem::KXComboBoxItem(const QString &text, qint64 key, QWidget *parent)
    : QWidget(parent), m_key(key), m_label(new QLabel(text, this)), m_close(new SSToolButton(this))
{
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(2, 2, 2, 2);
    layout->setSpacing(5);
    layout->addWidget(m_label);
    layout->addStretch();
    layout->addWidget(m_close);
    m_close->setObjectName(QStringLiteral("comboItemClose"));
    m_close->setIconSize(QSize(16, 16));
    m_close->setStyleSheet(QStringLiteral("background:transparent;"));
    m_close->setBorderImage(ResFun::GetPngResUrlByName(QStringLiteral("common/tab_close"), true), 3, 16, 6,
                            0);
    connect(m_close, &SSToolButton::clicked, this, [this] { emit SignalRemoveItem(m_key); });
}

QString KXComboBoxItem::getItemStr() const
{
    return m_label->text();
}

// A press on the label arrives here too, because a plain QLabel passes it to its parent. Accepting
// the event stops it from travelling on to the list.
void KXComboBoxItem::mousePressEvent(QMouseEvent *event)
{
    emit SignalShowItem(m_key);
    event->accept();
}
