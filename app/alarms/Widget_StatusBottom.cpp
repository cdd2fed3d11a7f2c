/*
 * Builds a row of tick boxes and translates the ticked ones into alarm kind numbers; a change of a
 * box in use is passed on as filterChanged(), after which a listener can call checkedKinds() for
 * the new list.
 */
#include "Widget_StatusBottom.h"

#include <QCheckBox>
#include <QHBoxLayout>

#include "widgets/CXmlLanguage.h"

namespace {

QCheckBox *filterBox(QWidget *row, int text)
{
    auto *box = new QCheckBox(LoadStringFromID(text), row);
    box->setChecked(true);
    return box;
}

} // namespace

// The boxes can take this as their parent in the initialiser list because the QFrame base is
// already constructed.
Widget_StatusBottom::Widget_StatusBottom(QWidget *parent)
    : QFrame(parent), m_pMotion(filterBox(this, 148)), m_pVideoLoss(filterBox(this, 307)),
      m_pIo(filterBox(this, 5)), m_pUnused(filterBox(this, 62)), m_pPir(filterBox(this, 189))
{
    auto *layout = new QHBoxLayout(this);
    for (QCheckBox *box : {m_pMotion, m_pVideoLoss, m_pIo, m_pUnused, m_pPir})
        layout->addWidget(box);
    layout->addStretch();
    layout->setContentsMargins(10, 10, 10, 10);
    layout->setSpacing(10);
    layout->setSizeConstraint(QLayout::SetMinimumSize);
    setFixedHeight(40);
    m_pUnused->hide();
    for (QCheckBox *box : {m_pMotion, m_pIo, m_pVideoLoss, m_pPir})
        connect(box, &QCheckBox::stateChanged, this, &Widget_StatusBottom::filterChanged);
}

// With only motion and video loss ticked the result is 0, 2, 9. With nothing ticked it is empty,
// and the hidden box adds nothing.
QVector<int> Widget_StatusBottom::checkedKinds() const
{
    QVector<int> kinds;
    if (m_pMotion->isChecked())
        kinds << 0;
    if (m_pVideoLoss->isChecked())
        kinds << 2 << 9;
    if (m_pIo->isChecked())
        kinds << 1;
    if (m_pPir->isChecked())
        kinds << 8;
    return kinds;
}
