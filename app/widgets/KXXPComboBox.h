#pragma once

#include <QComboBox>

/** The forms' combo box: a plain QComboBox with black highlighted text. */
class KXXPComboBox : public QComboBox
{
    Q_OBJECT
public:
    explicit KXXPComboBox(QWidget *parent = nullptr);
};
