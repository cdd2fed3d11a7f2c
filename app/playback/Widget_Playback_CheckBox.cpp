/*
 * Builds a row of check box, colour swatch and label, and turns clicks on the box into signals. An
 * ordinary box reports its own new state through checked, a header box reports all or none through
 * checkAll; OnInitDlg decides which kind it is. The setters block the box's signals, so code can
 * bring rows into line without setting off listeners.
 */
#include "Widget_Playback_CheckBox.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QSignalBlocker>

#include "Widget_Record_color.h"

Widget_Playback_CheckBox::Widget_Playback_CheckBox(QWidget *parent) : QWidget(parent)
{
    resize(180, 35);
    setMinimumSize(180, 25);
    setMaximumHeight(35);
    auto *row = new QHBoxLayout(this);
    row->setSpacing(6);
    row->setContentsMargins(1, 1, 1, 1);
    auto *holder = new QWidget(this);
    holder->setObjectName(QStringLiteral("widget_2"));
    holder->setFixedSize(40, 18);
    m_pCheckBox = new QCheckBox(holder);
    m_pCheckBox->setObjectName(QStringLiteral("HeadercheckBox"));
    m_pCheckBox->setFixedSize(16, 16);
    m_pCheckBox->move(0, 1);
    m_pColorWidget = new Widget_Record_color(holder);
    m_pColorWidget->setObjectName(QStringLiteral("m_pColorWidget"));
    m_pColorWidget->setFrameShape(QFrame::StyledPanel);
    m_pColorWidget->setFrameShadow(QFrame::Raised);
    m_pColorWidget->setMinimumSize(0, 0);
    m_pColorWidget->setMaximumSize(30, 16);
    // The holder has no layout, so its children are placed by hand: the box covers x 0 to 15 and
    // the swatch 20 to 39, up to the full width of 40.
    m_pColorWidget->setGeometry(20, 1, 20, 16);
    m_pLabel = new QLabel(QStringLiteral("TextLabel"), this);
    m_pLabel->setObjectName(QStringLiteral("label"));
    m_pLabel->setMinimumSize(125, 23);
    row->addWidget(holder);
    row->addWidget(m_pLabel);
    connect(m_pCheckBox, &QCheckBox::clicked, this, &Widget_Playback_CheckBox::onClicked);
}

void Widget_Playback_CheckBox::OnInitDlg(QString text, QColor color, bool header)
{
    m_bHeader = header;
    m_pLabel->setText(text);
    m_pCheckBox->setTristate(header);
    m_pColorWidget->setBackground(color);
}

void Widget_Playback_CheckBox::setCheckedStatus(Qt::CheckState state)
{
    const QSignalBlocker blocker(m_pCheckBox);
    m_pCheckBox->setCheckState(state);
}

void Widget_Playback_CheckBox::setChecked(bool on)
{
    const QSignalBlocker blocker(m_pCheckBox);
    m_pCheckBox->setChecked(on);
}

bool Widget_Playback_CheckBox::isChecked() const
{
    // QCheckBox::isChecked() is also true for a partly checked box, so a header has to compare the
    // state.
    return m_bHeader ? m_pCheckBox->checkState() == Qt::Checked : m_pCheckBox->isChecked();
}

Qt::CheckState Widget_Playback_CheckBox::checkState() const
{
    return m_pCheckBox->checkState();
}

// Qt steps a three-state box from empty to partly, to checked, to empty. An empty header is
// therefore found partly checked here, is raised to checked and reports true; a checked one
// reports false.
void Widget_Playback_CheckBox::onClicked()
{
    if (!m_bHeader) {
        emit checked(m_pCheckBox->isChecked());
        return;
    }
    // The three-state cycle passes through "partly"; a click on the header always means all or none.
    if (m_pCheckBox->checkState() == Qt::PartiallyChecked) {
        setCheckedStatus(Qt::Checked);
        emit checkAll(true);
        return;
    }
    emit checkAll(m_pCheckBox->checkState() == Qt::Checked);
}
