/*
 * Turns presses on a small button panel into pan and zoom signals. Six buttons go through an event
 * filter: a press emits the button's signal at once, remembers the button in m_held and starts
 * m_repeat, whose timeouts emit the same signal until the release. The fit button and the slider
 * are plain signal connections. Construction order matters, because the widgets and the timer must
 * exist before createConnect uses them.
 */
#include "Widget_emap_movePanel.h"

#include <QEvent>
#include <QGridLayout>
#include <QSlider>
#include <QVBoxLayout>

#include "widgets/ResFun.h"
#include "widgets/SSToolButton.h"

namespace {

// The parent owns the button. The text is emptied so that only the picture shows.
SSToolButton *panelButton(QWidget *parent, const char *name)
{
    auto *button = new SSToolButton(parent, false);
    button->setObjectName(QLatin1String(name));
    button->setFixedSize(25, 25);
    button->setIconSize(QSize(24, 24));
    button->setText(QString());
    return button;
}

} // namespace

Widget_emap_movePanel::Widget_emap_movePanel(QWidget *parent)
    : QWidget(parent)
{
    buildForm();
    m_repeat = new QTimer(this);
    m_repeat->setSingleShot(false);
    // The object names given in buildForm are temporary: this call renames the buttons and the
    // slider, and setSTyle renames the buttons once more. Style sheets and lookups have to use the
    // last names.
    init();
    createConnect();
    setSTyle();
}

Widget_emap_movePanel::~Widget_emap_movePanel() = default;

void Widget_emap_movePanel::buildForm()
{
    if (objectName().isEmpty())
        setObjectName(QStringLiteral("Widget_emap_movePanel"));
    setWindowTitle(QStringLiteral("Form"));
    setFixedSize(90, 250);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    auto *layoutWidget = new QWidget(this);
    layoutWidget->setObjectName(QStringLiteral("layoutWidget"));
    layoutWidget->setGeometry(2, 2, 91, 247);
    auto *grid = new QGridLayout(layoutWidget);
    grid->setObjectName(QStringLiteral("gridLayout"));
    grid->setSpacing(1);
    grid->setContentsMargins(0, 0, 0, 0);
    m_up = panelButton(layoutWidget, "m_pButtonTop");
    m_left = panelButton(layoutWidget, "m_pButtonLtft");
    m_fit = panelButton(layoutWidget, "m_pButtonFull");
    m_right = panelButton(layoutWidget, "m_pButtonRight");
    m_down = panelButton(layoutWidget, "m_pButtonBottom");
    // The arrows form a cross around the fit button in rows 0 to 2; the zoom column goes into row
    // 3 under its middle.
    grid->addWidget(m_up, 0, 1);
    grid->addWidget(m_left, 1, 0);
    grid->addWidget(m_fit, 1, 1);
    grid->addWidget(m_right, 1, 2);
    grid->addWidget(m_down, 2, 1);
    auto *column = new QVBoxLayout;
    column->setObjectName(QStringLiteral("verticalLayout"));
    column->setSpacing(0);
    m_larger = panelButton(layoutWidget, "m_pSliderBarAdd");
    m_slider = new QSlider(Qt::Vertical, layoutWidget);
    m_slider->setObjectName(QStringLiteral("verticalSlider"));
    // Hundredths of the zoom rate, so 33 stands for 0.33 and 330 for 3.3. The start value is set
    // before any connection exists and is therefore not reported.
    m_slider->setRange(33, 330);
    // With tracking on, valueChanged fires all through a drag and not just at its end.
    m_slider->setTracking(true);
    m_slider->setTickInterval(10);
    m_slider->setFixedSize(25, 100);
    m_slider->setValue(33);
    m_smaller = panelButton(layoutWidget, "m_pSliderbaReduce");
    column->addWidget(m_larger);
    column->addWidget(m_slider);
    column->addWidget(m_smaller);
    grid->addLayout(column, 3, 1);
}

void Widget_emap_movePanel::init()
{
    for (SSToolButton *button : {m_up, m_left, m_fit, m_right, m_down, m_larger, m_smaller})
        button->setObjectName(QStringLiteral("movePanelButton"));
    m_slider->setObjectName(QStringLiteral("movePanelSlider"));
    // Without focus the slider does not take the arrow keys.
    m_slider->setFocusPolicy(Qt::NoFocus);
    m_slider->setTickPosition(QSlider::TicksBothSides);
}

void Widget_emap_movePanel::createConnect()
{
    // Fit acts on a completed click and does not repeat, so it is left out of the filter list
    // below.
    connect(m_fit, &QAbstractButton::clicked, this, &Widget_emap_movePanel::fullScreen);
    connect(m_slider, &QSlider::valueChanged, this, &Widget_emap_movePanel::valueChangedReq);
    connect(m_repeat, &QTimer::timeout, this, &Widget_emap_movePanel::moveContinue);
    for (SSToolButton *button : {m_down, m_right, m_up, m_left, m_larger, m_smaller})
        button->installEventFilter(this);
}

void Widget_emap_movePanel::setSTyle()
{
    const struct
    {
        SSToolButton *button;
        const char *image;
    } images[] = {{m_up, "emap/emap-move-up"},           {m_left, "emap/emap-move-left"},
                  {m_fit, "emap/emap-full-screen"},      {m_right, "emap/emap-move-right"},
                  {m_down, "emap/emap-move-down"},       {m_larger, "emap/emap-scacle-add"},
                  {m_smaller, "emap/emap-scacle-reduce"}};
    for (const auto &entry : images) {
        entry.button->setBorderImage(ResFun::GetPngResUrlByName(QLatin1String(entry.image), true), 3, 24, 6, 0);
        entry.button->setObjectName(QStringLiteral("emapmovepanelbutton"));
    }
}

void Widget_emap_movePanel::setSliderValue(double rate)
{
    // A rate of 1.5 sets 150; a rate of 4.0 gives 400, which the slider limits to 330.
    m_slider->setValue(int(rate * 100));
}

// Shared by the first press and the timer, so both send the same signal for a button. An object
// that is not one of the six sends nothing.
void Widget_emap_movePanel::emitFor(QObject *button)
{
    if (button == m_down)
        emit forwordToDown();
    else if (button == m_right)
        emit forwordToRight();
    else if (button == m_up)
        emit forwordToUp();
    else if (button == m_left)
        emit forwordToLeft();
    else if (button == m_larger)
        emit larger();
    else if (button == m_smaller)
        emit smaller();
}

bool Widget_emap_movePanel::eventFilter(QObject *watched, QEvent *event)
{
    const bool watchedButton = watched == m_down || watched == m_right || watched == m_up || watched == m_left ||
                               watched == m_larger || watched == m_smaller;
    if (watchedButton && event->type() == QEvent::MouseButtonPress) {
        // The first signal does not wait for the timer: a button held for 400 ms emits at 0, 150
        // and 300 ms, three times in all.
        emitFor(watched);
        m_held = watched;
        m_repeat->start(kRepeatMs);
    } else if (watchedButton && event->type() == QEvent::MouseButtonRelease) {
        m_held = nullptr;
        m_repeat->stop();
    }
    // The event is passed on, not consumed, so the button still handles its own press and release.
    return QWidget::eventFilter(watched, event);
}

void Widget_emap_movePanel::moveContinue()
{
    // m_held is a QPointer and turns null if the button is destroyed while held, so a late timeout
    // does nothing.
    if (m_held)
        emitFor(m_held);
}
