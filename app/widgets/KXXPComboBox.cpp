/*
 * Keeps the highlighted text black in all palette colour groups.
 */
#include "KXXPComboBox.h"

KXXPComboBox::KXXPComboBox(QWidget *parent) : QComboBox(parent)
{
    QPalette pal = palette();
    pal.setColor(QPalette::HighlightedText, QColor(0, 0, 0));
    setPalette(pal);
}
