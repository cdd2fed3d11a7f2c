#pragma once

#include <QRadioButton>

/** A radio button whose indicator comes from pictures: a state strip cut into tiles (kinds 0 to 8) or one
 *  picture per state, with an optional indicator size. GUI thread only. */
class SSRadioButton : public QRadioButton
{
    Q_OBJECT
public:
    explicit SSRadioButton(QWidget *parent = nullptr);

    /** Cuts the strip at path and sets the indicator sheet of kind from tile start on; a non-zero
     *  indicatorSize puts a size rule at the head of the sheet. */
    void setBorderImage(const QString &path, const int &direction, const int &step, const int &kind,
                        const int &indicatorSize, const int &start);
    /** Sets the indicator sheet of kind 0 to 8 from a slice list, after the size rule of the last
     *  setBorderImage; another kind leaves the sheet. */
    void setSSText(QString slices, int kind, int start);
    /** One picture per state (the pressed picture also shows while checked); a non-zero indicatorSize
     *  puts a size rule at the head of the sheet. */
    void setImage(const QString &unchecked, const QString &hover, const QString &pressed, const QString &disabled,
                  int indicatorSize);

private:
    QString m_imagePath;
    QString m_sizeRule; // kept at the head of the sheets setSSText builds for the current setBorderImage
};
