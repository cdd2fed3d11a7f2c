#pragma once

#include <QFrame>

#include <memory>

class QLabel;
class QPushButton;
class QSlider;
class QSpinBox;

/** The pop-up with which the operator adjusts the picture of one live cell: colour, brightness, contrast and
 *  saturation, each 0 to 255 (a sharpness row exists but stays hidden). It knows no cell: its owner loads
 *  values with setRgbValue, reads them with getRgbValue on refreshRgbRequest and resets the cell on
 *  resetRgbRequest. Values come from the sliders only; the spin boxes show what setRgbValue wrote and
 *  editing them changes nothing.
 *  Thread: GUI thread. */
class PreviewRgbPanel : public QFrame
{
    Q_OBJECT
public:
    explicit PreviewRgbPanel(QWidget *parent = nullptr);
    ~PreviewRgbPanel() override;

    /** The five slider values, each cut to 8 bits. */
    void getRgbValue(unsigned char &colour, unsigned char &brightness, unsigned char &contrast,
                     unsigned char &saturation, unsigned char &sharpness) const;
    /** Sets each slider and its spin box without emitting refreshRgbRequest; the sixth value is ignored. */
    void setRgbValue(unsigned char colour, unsigned char brightness, unsigned char contrast,
                     unsigned char saturation, unsigned char sharpness, unsigned char ignored);
    /** Shows text in the information line and repaints it at once. */
    void setMessage(const QString &text);
    /** Kept for the owner's calls: the sharpness row stays hidden and the texts are set at construction. */
    void setSharpnessVisible();
    void InitText();

    /** Row order of the sliders and spin boxes. */
    enum Row : int
    {
        Colour = 0,
        Brightness,
        Contrast,
        Saturation,
        Sharpness,
        RowCount
    };
    QSlider *slider(Row row) const;
    QSpinBox *spinBox(Row row) const;
    QLabel *infoLabel() const;
    QPushButton *applyButton() const;
    QPushButton *defaultButton() const;

signals:
    /** A slider's value changed, or the apply button was clicked. */
    void refreshRgbRequest();
    /** The default button was clicked. */
    void resetRgbRequest();

private:
    struct Form;
    std::unique_ptr<Form> m_ui;
};
