/*
 * Shows one of two pictures according to a single flag, which a press or setChecked() changes.
 * Each change schedules a repaint, and paintEvent() then loads the matching picture from its path
 * again.
 */
#include "KXSwitchControl.h"

#include <QPainter>
#include <QPixmap>

KXSwitchControl::KXSwitchControl(QWidget *parent) : QWidget(parent)
{
    setFixedSize(50, 25);
}

void KXSwitchControl::setImage(QString uncheckedImage, QString checkedImage)
{
    m_uncheckedImage = uncheckedImage;
    m_checkedImage = checkedImage;
    update();
}

void KXSwitchControl::setChecked(bool checked, bool notify)
{
    // An unchanged value ends here, so a slot that feeds checkedChanged() back into setChecked()
    // does not loop.
    if (checked == m_checked)
        return;
    m_checked = checked;
    if (notify)
        emit checkedChanged(checked);
    update();
}

void KXSwitchControl::mousePressEvent(QMouseEvent *)
{
    m_checked = !m_checked;
    update();
    // Emitted after the flag is stored, so a slot that calls isChecked() sees the new state.
    emit checkedChanged(m_checked);
}

void KXSwitchControl::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPixmap picture(m_checked ? m_checkedImage : m_uncheckedImage);
    if (picture.isNull())
        return;
    // A picture that fits is drawn at its own size, centred; a larger one shrinks to fit, keeping its shape.
    if (picture.width() > width() || picture.height() > height())
        picture = picture.scaled(size(), Qt::KeepAspectRatio, Qt::SmoothTransformation);
    const int x = (width() - 1) / 2 - picture.width() / 2;
    const int y = (height() - 1) / 2 - picture.height() / 2;
    painter.drawPixmap(x, y, picture);
}
