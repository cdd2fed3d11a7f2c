/*
 * Encodes a string with libqrencode and paints the result as black modules on a white square.
 * setString is the one place that fills the module side length and the module bytes. Painting only
 * reads them: paintEvent takes the geometry of the fixed-size child square, drawImage fills it
 * white, and draw adds the dark modules when a code exists.
 */
#include "QBarcode.h"

#include <QHBoxLayout>
#include <QPainter>

#include <algorithm>

#include <qrencode.h>

namespace {
constexpr int kMinimumVersion = 2;
constexpr QSize kEmptyHint(50, 50);
constexpr int kPixelsPerModule = 4;
} // namespace

QBarcode::QBarcode(QWidget *parent) : QWidget(parent), m_square(new QWidget(this))
{
    // The child only reserves the centred area through the layout. This widget paints there
    // itself, using the child's geometry.
    m_square->setFixedSize(kSquareSize, kSquareSize);
    auto *layout = new QHBoxLayout(this);
    layout->addStretch(1);
    layout->addWidget(m_square);
    layout->addStretch(1);
}

QBarcode::~QBarcode() = default;

void QBarcode::setString(const QString &text)
{
    m_text = text;
    // Reset first, so that text which cannot be encoded leaves no code instead of the previous
    // one.
    m_width = 0;
    m_modules.clear();
    const QByteArray bytes = text.toUtf8();
    if (QRcode *code = QRcode_encodeString(bytes.constData(), kMinimumVersion, QR_ECLEVEL_H, QR_MODE_8, 1)) {
        m_width = std::max(0, code->width);
        // The byte array copies the modules, so the library's code can be freed right after.
        m_modules = QByteArray(reinterpret_cast<const char *>(code->data), m_width * m_width);
        QRcode_free(code);
    }
    update();
}

int QBarcode::getQRWidth() const
{
    return m_width;
}

QSize QBarcode::sizeHint() const
{
    if (!hasCode())
        return kEmptyHint;
    const int modules = m_width;
    return QSize(modules * kPixelsPerModule, modules * kPixelsPerModule);
}

QSize QBarcode::minimumSizeHint() const
{
    if (!hasCode())
        return kEmptyHint;
    const int modules = m_width;
    return QSize(modules, modules);
}

void QBarcode::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const QRect square = m_square->geometry();
    drawImage(painter, square.left(), square.top(), square.width(), square.height());
}

void QBarcode::drawImage(QPainter &painter, int left, int top, int width, int height) const
{
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::white);
    painter.drawRect(left, top, width, height);
    if (hasCode())
        draw(painter, left, top, width, height);
}

void QBarcode::draw(QPainter &painter, int left, int top, int width, int height) const
{
    painter.setBrush(Qt::black);
    // Expects a code and the pen-less painter that drawImage sets up.
    const int n = std::max(1, m_width);
    // Module sizes are fractional so the code fills the area exactly: 25 modules in 90 pixels are
    // 3.6 pixels each.
    const qreal moduleWidth = qreal(width) / n;
    const qreal moduleHeight = qreal(height) / n;
    for (int row = 0; row < n; ++row) {
        for (int column = 0; column < n; ++column) {
            if (m_modules.at(row * n + column) & 1)
                painter.drawRect(QRectF(left + column * moduleWidth, top + row * moduleHeight, moduleWidth,
                                        moduleHeight));
        }
    }
}
