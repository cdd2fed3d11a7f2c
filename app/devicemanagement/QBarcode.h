#pragma once

#include <QByteArray>
#include <QString>
#include <QWidget>

/** Paints the QR code of a string (version 2 or larger, error correction H, 8-bit mode, letter case kept)
 *  into a 90 x 90 square in its middle, modules filling the square without a quiet zone. Without a code
 *  (none set, or the data too long) the square is white. GUI thread only. */
class QBarcode : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kSquareSize = 90;

    explicit QBarcode(QWidget *parent = nullptr);
    ~QBarcode() override;
    /** Whether a code is shown. */
    bool hasCode() const { return m_width > 0; }

    /** Encodes text (UTF-8) and repaints; replaces the previous code. */
    void setString(const QString &text);
    QString string() const { return m_text; }
    /** Modules per side; 0 without a code. */
    int getQRWidth() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

    /** White rectangle, then the dark modules of the code when there is one. */
    void drawImage(QPainter &painter, int left, int top, int width, int height) const;
    void draw(QPainter &painter, int left, int top, int width, int height) const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_text;
    int m_width = 0;      ///< modules per side, 0 without a code
    QByteArray m_modules; ///< m_width x m_width bytes row by row; bit 0 set: dark
    QWidget *m_square;
};
