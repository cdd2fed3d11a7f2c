/*
 * Builds a pop-up of five slider and spin box rows, an information line and two buttons, and turns
 * the operator's input into two signals. Neither signal carries values, so a receiver reads them
 * back through getRgbValue. Values from outside enter through setRgbValue, which silences the
 * sliders so that loading isn't taken for an operator's change. Row numbers index kRows and the
 * widget arrays alike, so the enum, the table and the arrays must keep one order.
 */
#include "PreviewRgbPanel.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QSpinBox>
#include <QVBoxLayout>

#include <array>

#include "widgets/CXmlLanguage.h"

namespace {

// The constructor passes these ids to LoadStringFromID once; InitText doesn't load the texts
// again.
constexpr int kApplyText = 853;
constexpr int kReadyText = 854;
constexpr int kDefaultText = 922;

struct RowSpec
{
    const char *iconName; // the form's names, before the constructor renames the widgets
    const char *sliderName;
    const char *spinName;
    const char *iconTip;
    const char *adjustTip;
};
// The hidden sharpness row carries the saturation row's tips.
constexpr RowSpec kRows[PreviewRgbPanel::RowCount] = {
    {"mColorIconBtn", "mColorSlider", "mColorSpinBox", "Color", "Adjust color"},
    {"mBrightnessIconBtn", "mBrightnessSlider", "mBrightnessSpinBox", "Brightness", "Adjust brightness"},
    {"mContrastIconBtn", "mContrastSlider", "mContrastSpinBox", "Contrast", "Adjust contrast"},
    {"mSaturationIconBtn", "mSaturationSlider", "mSaturationSpinbox", "Saturation", "Adjust saturation"},
    {"mSharpnessIconBtn", "mSharpnessSlider", "mSharpnessSpinbox", "Saturation", "Adjust saturation"},
};

} // namespace

// Holds the child widgets out of the header. They belong to the panel through Qt's parent link, so
// destroying a Form deletes none of them.
struct PreviewRgbPanel::Form
{
    std::array<QPushButton *, RowCount> icons{};
    std::array<QSlider *, RowCount> sliders{};
    std::array<QSpinBox *, RowCount> spins{};
    QLabel *info = nullptr;
    QPushButton *apply = nullptr;
    QPushButton *reset = nullptr;
};

// Qt::Popup makes the panel a window of its own that closes when the operator clicks outside it.
PreviewRgbPanel::PreviewRgbPanel(QWidget *parent) : QFrame(parent, Qt::Popup), m_ui(std::make_unique<Form>())
{
    setWindowTitle(QStringLiteral("Form"));
    resize(220, 200);
    auto *column = new QVBoxLayout(this);
    for (int r = 0; r < RowCount; ++r) {
        const RowSpec &spec = kRows[r];
        auto *row = new QHBoxLayout;
        row->setSpacing(2);
        auto *icon = new QPushButton(this);
        icon->setObjectName(QLatin1String(spec.iconName));
        icon->setFixedSize(20, 20);
        icon->setToolTip(QLatin1String(spec.iconTip));
        auto *slider = new QSlider(Qt::Horizontal, this);
        slider->setObjectName(QLatin1String(spec.sliderName));
        // The range is that of one unsigned char, so the casts in getRgbValue lose nothing.
        slider->setRange(0, 255);
        slider->setFixedHeight(20);
        slider->setToolTip(QLatin1String(spec.adjustTip));
        auto *spin = new QSpinBox(this);
        spin->setObjectName(QLatin1String(spec.spinName));
        spin->setRange(0, 255);
        spin->setFixedSize(42, 20);
        spin->setToolTip(QLatin1String(spec.adjustTip));
        row->addWidget(icon);
        row->addWidget(slider);
        row->addWidget(spin);
        column->addLayout(row);
        m_ui->icons[size_t(r)] = icon;
        m_ui->sliders[size_t(r)] = slider;
        m_ui->spins[size_t(r)] = spin;
    }
    m_ui->info = new QLabel(this);
    m_ui->info->setObjectName(QStringLiteral("mInfoLabel"));
    column->addWidget(m_ui->info);
    auto *buttons = new QHBoxLayout;
    m_ui->apply = new QPushButton(this);
    m_ui->apply->setObjectName(QStringLiteral("mRefreshRGB"));
    m_ui->apply->setToolTip(QStringLiteral("Apply new configuration to remote device"));
    m_ui->reset = new QPushButton(this);
    m_ui->reset->setObjectName(QStringLiteral("mDefaultRGB"));
    m_ui->reset->setToolTip(QStringLiteral("Reset to the default configuration"));
    for (QPushButton *button : {m_ui->apply, m_ui->reset}) {
        button->setFixedHeight(22);
        buttons->addWidget(button);
    }
    column->addLayout(buttons);

    m_ui->info->setText(LoadStringFromID(kReadyText));
    m_ui->apply->setText(LoadStringFromID(kApplyText));
    m_ui->reset->setText(LoadStringFromID(kDefaultText));
    // The application style sheet styles the panel by these names.
    for (int r = 0; r < RowCount; ++r) {
        // Only the icons and sliders are renamed here; the spin boxes keep their names from kRows.
        // Afterwards several widgets share a name, so findChild by name no longer picks out one
        // row.
        m_ui->icons[size_t(r)]->setObjectName(QStringLiteral("rgbIconButton"));
        m_ui->sliders[size_t(r)]->setObjectName(QStringLiteral("rgbSlider"));
    }
    m_ui->apply->setObjectName(QStringLiteral("pushbutton"));
    m_ui->reset->setObjectName(QStringLiteral("pushbutton"));
    m_ui->info->setObjectName(QStringLiteral("rgbInfoLabel"));

    m_ui->apply->hide();
    // The hidden row still takes part in setRgbValue and getRgbValue, so a sharpness that was
    // loaded comes back unchanged.
    m_ui->icons[Sharpness]->hide();
    m_ui->sliders[Sharpness]->hide();
    m_ui->spins[Sharpness]->hide();

    // With Qt's default tracking, a drag emits valueChanged for each new position, so whoever
    // handles refreshRgbRequest must cope with calls in quick succession.
    for (QSlider *slider : m_ui->sliders)
        connect(slider, &QSlider::valueChanged, this, &PreviewRgbPanel::refreshRgbRequest);
    connect(m_ui->apply, &QPushButton::clicked, this, &PreviewRgbPanel::refreshRgbRequest);
    connect(m_ui->reset, &QPushButton::clicked, this, &PreviewRgbPanel::resetRgbRequest);
}

// Defined here because unique_ptr needs the complete Form to delete it, and the header only
// declares that type.
PreviewRgbPanel::~PreviewRgbPanel() = default;

void PreviewRgbPanel::getRgbValue(unsigned char &colour, unsigned char &brightness, unsigned char &contrast,
                                  unsigned char &saturation, unsigned char &sharpness) const
{
    const auto value = [this](Row row) { return static_cast<unsigned char>(m_ui->sliders[row]->value()); };
    colour = value(Colour);
    brightness = value(Brightness);
    contrast = value(Contrast);
    saturation = value(Saturation);
    sharpness = value(Sharpness);
}

void PreviewRgbPanel::setRgbValue(unsigned char colour, unsigned char brightness, unsigned char contrast,
                                  unsigned char saturation, unsigned char sharpness, unsigned char)
{
    const unsigned char values[RowCount] = {colour, brightness, contrast, saturation, sharpness};
    for (int r = 0; r < RowCount; ++r) {
        QSlider *slider = m_ui->sliders[size_t(r)];
        // Only the slider needs blocking, as the spin box is connected to nothing. The handle
        // still moves, since QSlider repaints without its signal. The former state is put back
        // instead of plain false, so a slider that a caller had already blocked stays blocked.
        const bool blocked = slider->blockSignals(true);
        slider->setValue(values[r]);
        m_ui->spins[size_t(r)]->setValue(values[r]);
        slider->blockSignals(blocked);
    }
}

void PreviewRgbPanel::setMessage(const QString &text)
{
    m_ui->info->setText(text);
    // update() would wait for the event loop; repaint() shows the text even if the caller keeps
    // the GUI thread busy next.
    m_ui->info->repaint();
}

void PreviewRgbPanel::setSharpnessVisible() {}

void PreviewRgbPanel::InitText() {}

// Setting a value through this pointer does emit refreshRgbRequest, unlike setRgbValue. The row
// must be below RowCount, because the array access isn't checked.
QSlider *PreviewRgbPanel::slider(Row row) const
{
    return m_ui->sliders[size_t(row)];
}

QSpinBox *PreviewRgbPanel::spinBox(Row row) const
{
    return m_ui->spins[size_t(row)];
}

QLabel *PreviewRgbPanel::infoLabel() const
{
    return m_ui->info;
}

QPushButton *PreviewRgbPanel::applyButton() const
{
    return m_ui->apply;
}

QPushButton *PreviewRgbPanel::defaultButton() const
{
    return m_ui->reset;
}
