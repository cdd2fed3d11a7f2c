/*
 * Lets the user steer a camera: a direction disc, a speed slider, lens buttons, and tabs for
 * presets and cruise. The controls are built on first show or first use, in a fixed order: create
 * and register by name, style, fill the table, connect. User input goes out as signals that carry
 * a code or preset row and, for movement and cruise, the slider's speed; nothing here talks to a
 * device. The preset table is updated separately, when the owner reports that a request succeeded.
 */
#include "PTZControlWidget.h"

#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QSlider>
#include <QSpacerItem>
#include <QSpinBox>
#include <QTabBar>
#include <QTabWidget>
#include <QTableWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include "widgets/CXmlLanguage.h"
#include "widgets/Dialog_Base.h"
#include "settings/KXAppSettings.h"
#include "widgets/KXFirstShow.h"
#include "PTZPushButton.h"
#include "widgets/ResFun.h"
#include "widgets/SSPushButton.h"
#include "widgets/Widget_ConfirmBox.h"

namespace {

constexpr int kDiscSize = 144;
constexpr int kIconSide = 24;
constexpr int kDefaultSpeed = 50;
constexpr int kDefaultInterval = 3;
constexpr int kMaxInterval = 255;

constexpr int kTextPresetTab = 879;
constexpr int kTextCruiseTab = 880;
constexpr int kTextPresets = 877;
constexpr int kTextInterval = 878;
constexpr int kTextSeconds = 881;
constexpr int kTextConfirmClear = 23;
constexpr int kTextConfirmTitle = 58;
constexpr int kTextPresetName = 202;

// The name serves twice: buildForm gives it to the button, and Init looks the button up by it. The
// code is what ptzNormalCtrl sends while the button is held.
struct LensSpec
{
    const char *name;
    int code;
    int toolTip;
    const char *picture;
    int row;
    int column;
};
// Each lens row: the minus button left, the plus button right.
constexpr LensSpec kLens[] = {
    {"PTZZoomOut", PTZControlWidget::ZoomOut, 883, "preview/-Btn", 1, 0},
    {"PTZZoomIn", PTZControlWidget::ZoomIn, 882, "preview/+Btn", 1, 4},
    {"PTZFocusNear", PTZControlWidget::FocusNear, 90, "preview/-Btn", 2, 0},
    {"PTZFocusFar", PTZControlWidget::FocusFar, 89, "preview/+Btn", 2, 4},
    {"PTZIRISClose", PTZControlWidget::IrisClose, 16, "preview/-Btn", 3, 0},
    {"PTZIRISOpen", PTZControlWidget::IrisOpen, 15, "preview/+Btn", 3, 4},
};

// The pictures that sit between the minus and plus buttons of a lens row. They are push buttons
// only to carry an icon; they get no code and no connection.
struct PictureSpec
{
    const char *name;
    const char *picture;
    int row;
};
constexpr PictureSpec kPictures[] = {
    {"PicZoomIn", "preview/Zoom", 1}, {"PicFocus", "preview/Focus", 2}, {"PicIRIS", "preview/Iris", 3}};

// The small preset and cruise buttons. The name is set when the button is made, the tooltip and
// picture later in Init.
struct SkinnedSpec
{
    const char *name;
    int toolTip;
    const char *picture;
};
constexpr SkinnedSpec kPresetSet = {"m_preset_set", 241, "preview/Add"};
constexpr SkinnedSpec kPresetDelete = {"m_preset_delete", 39, "Equipmentmanagement/delete"};
constexpr SkinnedSpec kPresetCall = {"m_preset_call", 27, "preview/action_forward"};
constexpr SkinnedSpec kPatrolPlay = {"m_patrol_play", 261, "preview/CruisePlay"};
constexpr SkinnedSpec kPatrolStop = {"m_patrol_stop", 270, "preview/stop"};

QIcon picture(const char *name)
{
    return QIcon(ResFun::GetPngResUrlByName(QLatin1String(name), true));
}

} // namespace

// Sets only width and background, which keeps a panel that is never shown cheap. The controls wait
// for ensureBuilt.
PTZControlWidget::PTZControlWidget(QWidget *parent) : QWidget(parent)
{
    setMinimumWidth(200);
    const KXAppSettings *settings = KXAppSettings::instance();
    // Without settings the light background is used.
    const bool dark = settings && settings->flag(KXAppSettings::customerDarkStyle);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, dark ? QColor(119, 119, 119) : QColor(245, 247, 248));
    setPalette(pal);
    // A plain child widget does not paint its palette's window colour by itself; without this the
    // colour set above would not show.
    setAutoFillBackground(true);
}

PTZControlWidget::~PTZControlWidget() = default;

// Builds the form once, on first need. The order matters: Init finds controls through the map that
// buildForm fills, and CreatConnect walks the lens codes collected there.
void PTZControlWidget::ensureBuilt()
{
    if (m_built)
        return;
    // Set before the work starts, so a call that comes back here during the build returns instead
    // of building a second form.
    m_built = true;
    buildForm();
    Init();
    InintText();
    // A hideTabWiget call made before the build could only leave this flag, so it is carried out
    // now.
    CreatConnect();
    if (m_tabsHidden)
        m_tabs->hide();
}

void PTZControlWidget::showEvent(QShowEvent *event)
{
    // Qt shows existing children before it delivers the show event, so children made here would
    // stay hidden without the extra call.
    if (!m_built) {
        ensureBuilt();
        kxShowChildrenMadeOnShow(this);
    }
    QWidget::showEvent(event);
}

// Finds a control by the name it had in buildForm, even where Init has since renamed it; an
// unknown name gives null. The build changes only what is created lazily, hence the cast in a
// const method.
QWidget *PTZControlWidget::formControl(const QString &name) const
{
    const_cast<PTZControlWidget *>(this)->ensureBuilt();
    return m_controls.value(name);
}

void PTZControlWidget::buildForm()
{
    auto *outer = new QGridLayout(this);
    outer->setContentsMargins(0, 28, 4, 0);

    auto *discRow = new QHBoxLayout;
    m_disc = new PTZPushButton(this);
    m_disc->setObjectName(QStringLiteral("PtzDisc"));
    m_disc->setFixedSize(kDiscSize, kDiscSize);
    // Equal expanding spacers on both sides keep the fixed-size disc centred at any panel width.
    discRow->addItem(new QSpacerItem(0, 0, QSizePolicy::Expanding, QSizePolicy::Minimum));
    discRow->addWidget(m_disc);
    discRow->addItem(new QSpacerItem(0, 0, QSizePolicy::Expanding, QSizePolicy::Minimum));
    outer->addLayout(discRow, 0, 0);

    // Five columns shared by the speed row and the lens rows: minus in column 0, plus in column 4,
    // and the slider or picture across the three between them.
    auto *lens = new QGridLayout;
    m_sliderMinus = new QToolButton(this);
    m_sliderMinus->setObjectName(QStringLiteral("sliderminusButton"));
    m_slider = new QSlider(Qt::Horizontal, this);
    m_slider->setObjectName(QStringLiteral("ptzhorizontalSlider"));
    m_sliderPlus = new QToolButton(this);
    m_sliderPlus->setObjectName(QStringLiteral("sliderplusButton"));
    lens->addWidget(m_sliderMinus, 0, 0);
    lens->addWidget(m_slider, 0, 1, 1, 3);
    lens->addWidget(m_sliderPlus, 0, 4);
    for (const LensSpec &spec : kLens) {
        auto *button = new QPushButton(this);
        button->setObjectName(QLatin1String(spec.name));
        lens->addWidget(button, spec.row, spec.column);
        // eventFilter looks up the code by the button itself, so later renaming does not affect
        // it.
        m_lensCodes.insert(button, spec.code);
    }
    for (const PictureSpec &spec : kPictures) {
        auto *button = new QPushButton(this);
        button->setObjectName(QLatin1String(spec.name));
        lens->addWidget(button, spec.row, 1, 1, 3, Qt::AlignHCenter);
    }
    outer->addLayout(lens, 1, 0);

    m_tabs = new QTabWidget(this);
    m_tabs->setObjectName(QStringLiteral("PTZtab"));
    m_tabs->tabBar()->setObjectName(QStringLiteral("PTZtabBar"));
    auto *presetTab = new QWidget;
    presetTab->setObjectName(QStringLiteral("PresetWidget"));
    auto *presetLayout = new QVBoxLayout(presetTab);
    auto *presetHeader = new QHBoxLayout;
    auto *label = new QLabel(presetTab);
    label->setObjectName(QStringLiteral("label"));
    presetHeader->addWidget(label);
    presetHeader->addItem(new QSpacerItem(0, 0, QSizePolicy::Expanding, QSizePolicy::Minimum));
    // Creates and names a button only; size, tooltip and icon follow in Init.
    auto skinned = [](const SkinnedSpec &spec, QWidget *tab) {
        auto *button = new SSPushButton(tab);
        button->setObjectName(QLatin1String(spec.name));
        return button;
    };
    m_presetSet = skinned(kPresetSet, presetTab);
    m_presetDelete = skinned(kPresetDelete, presetTab);
    m_presetCall = skinned(kPresetCall, presetTab);
    presetHeader->addWidget(m_presetSet);
    presetHeader->addWidget(m_presetDelete);
    presetHeader->addWidget(m_presetCall);
    presetLayout->addLayout(presetHeader);
    // Column 0 holds the preset's number and column 1 its name.
    m_presets = new QTableWidget(kPresetRows, 2, presetTab);
    m_presets->setObjectName(QStringLiteral("swiftWidget"));
    presetLayout->addWidget(m_presets);
    // Added without a title, which Init sets by index. The preset tab therefore has to be added
    // first, to be tab 0, and the cruise tab second.
    m_tabs->addTab(presetTab, QString());

    auto *cruiseTab = new QWidget;
    cruiseTab->setObjectName(QStringLiteral("CruiseWidget"));
    auto *cruiseLayout = new QVBoxLayout(cruiseTab);
    auto *cruiseRow = new QHBoxLayout;
    auto *label2 = new QLabel(cruiseTab);
    label2->setObjectName(QStringLiteral("label_2"));
    m_intervals = new QSpinBox(cruiseTab);
    m_intervals->setObjectName(QStringLiteral("PTZ_Intervals"));
    m_intervals->setMinimumWidth(50);
    auto *label3 = new QLabel(cruiseTab);
    label3->setObjectName(QStringLiteral("label_3"));
    cruiseRow->addWidget(label2);
    cruiseRow->addItem(new QSpacerItem(0, 0, QSizePolicy::Expanding, QSizePolicy::Minimum));
    cruiseRow->addWidget(m_intervals);
    cruiseRow->addWidget(label3);
    cruiseLayout->addLayout(cruiseRow);
    auto *patrolRow = new QHBoxLayout;
    m_patrolPlay = skinned(kPatrolPlay, cruiseTab);
    m_patrolStop = skinned(kPatrolStop, cruiseTab);
    patrolRow->addWidget(m_patrolPlay);
    patrolRow->addWidget(m_patrolStop);
    patrolRow->addItem(new QSpacerItem(0, 0, QSizePolicy::Expanding, QSizePolicy::Minimum));
    cruiseLayout->addLayout(patrolRow);
    cruiseLayout->addStretch();
    m_tabs->addTab(cruiseTab, QString());
    m_tabs->setCurrentIndex(0);
    outer->addWidget(m_tabs, 2, 0);

    // The form's names, before Init gives several controls the style sheet's object names.
    for (QWidget *w : findChildren<QWidget *>())
        if (!w->objectName().isEmpty())
            m_controls.insert(w->objectName(), w);
}

// Gives the controls their look, texts and starting values. It has to look the buttons up through
// m_controls, because several get a shared object name here and can no longer be found by their
// own.
void PTZControlWidget::Init()
{
    const QSize icon(kIconSide, kIconSide);
    m_slider->setRange(0, kMaxSpeed);
    m_slider->setValue(kDefaultSpeed);
    // Lets eventFilter make the slider jump to the point that was pressed.
    m_slider->installEventFilter(this);
    for (QToolButton *button : {m_sliderMinus, m_sliderPlus}) {
        // Both buttons share this name so that one style rule can cover them; their own names
        // remain as keys in m_controls.
        button->setObjectName(QStringLiteral("toolSlider"));
        button->setIconSize(icon);
    }
    m_sliderMinus->setIcon(picture("preview/Speed-"));
    m_sliderPlus->setIcon(picture("preview/Speed+"));

    for (const LensSpec &spec : kLens) {
        auto *button = qobject_cast<QPushButton *>(m_controls.value(QLatin1String(spec.name)));
        // A name shared by all lens buttons for the style sheet. From here on findChild no longer
        // finds them by the names in kLens.
        button->setObjectName(QStringLiteral("tablebtn"));
        button->setToolTip(LoadStringFromID(spec.toolTip));
        button->setIcon(picture(spec.picture));
        button->setIconSize(icon);
        button->setMinimumSize(36, kIconSide);
        button->setMaximumHeight(kIconSide);
    }
    for (const PictureSpec &spec : kPictures) {
        auto *button = qobject_cast<QPushButton *>(m_controls.value(QLatin1String(spec.name)));
        // Removes the button look, so that the picture reads as a label between minus and plus.
        button->setStyleSheet(QStringLiteral("background-color: transparent;\nborder: none;"));
        button->setIcon(picture(spec.picture));
        button->setIconSize(icon);
        button->setMinimumSize(30, kIconSide);
        button->setMaximumHeight(kIconSide);
    }
    const std::pair<QPushButton *, SkinnedSpec> skinned[] = {{m_presetSet, kPresetSet},
                                                             {m_presetDelete, kPresetDelete},
                                                             {m_presetCall, kPresetCall},
                                                             {m_patrolPlay, kPatrolPlay},
                                                             {m_patrolStop, kPatrolStop}};
    for (const auto &[button, spec] : skinned) {
        button->setFixedSize(icon);
        button->setToolTip(LoadStringFromID(spec.toolTip));
        button->setIcon(picture(spec.picture));
        button->setIconSize(icon);
    }

    m_tabs->setTabText(0, LoadStringFromID(kTextPresetTab));
    m_tabs->setTabText(1, LoadStringFromID(kTextCruiseTab));
    // The labels keep the names from buildForm, so findChild still works for them.
    findChild<QLabel *>(QStringLiteral("label"))->setText(LoadStringFromID(kTextPresets));
    findChild<QLabel *>(QStringLiteral("label_2"))->setText(LoadStringFromID(kTextInterval));
    findChild<QLabel *>(QStringLiteral("label_3"))->setText(LoadStringFromID(kTextSeconds));
    // Starts at 1, so a cruise request cannot carry an interval of zero.
    m_intervals->setRange(1, kMaxInterval);
    m_intervals->setValue(kDefaultInterval);

    m_disc->setBorderImage(ResFun::GetPngResUrlByName(QStringLiteral("preview/PTZ_disc"), true), kDiscSize);
}

// Sets the table up as a plain list: no headers, no grid, one whole row selected at a time. The
// name column gets no items yet, which presetName reads as an empty name.
void PTZControlWidget::InintText()
{
    m_presets->horizontalHeader()->setVisible(false);
    m_presets->verticalHeader()->setVisible(false);
    m_presets->horizontalHeader()->setFont(QFont(QStringLiteral("Helvetica")));
    m_presets->setColumnWidth(0, 50);
    m_presets->setColumnWidth(1, 135);
    m_presets->horizontalHeader()->setStretchLastSection(true);
    m_presets->setShowGrid(false);
    m_presets->setFocusPolicy(Qt::NoFocus);
    // Names cannot be typed into the table; they come in through setPresetName.
    m_presets->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_presets->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_presets->setSelectionMode(QAbstractItemView::SingleSelection);
    // Rows count from 0 but the numbers shown count from 1, padded to two digits: row 0 shows 01
    // and row 11 shows 12. The signals carry the row, not the number shown.
    for (int row = 0; row < kPresetRows; ++row)
        m_presets->setItem(row, 0,
                           new QTableWidgetItem(QStringLiteral("%1").arg(row + 1, 2, 10, QLatin1Char('0'))));
    // Gives the preset buttons a row to act on from the start.
    m_presets->setCurrentCell(0, 0);
}

// Ties the controls to their handlers. The lens buttons use the event filter instead of clicked,
// because movement has to start on press and end on release, while clicked comes only once, after
// the release.
void PTZControlWidget::CreatConnect()
{
    // QSlider limits the value to its range, so a step beyond either end has no effect.
    connect(m_sliderMinus, &QToolButton::clicked, this,
            [this] { m_slider->setValue(m_slider->value() - 1); });
    connect(m_sliderPlus, &QToolButton::clicked, this, [this] { m_slider->setValue(m_slider->value() + 1); });
    connect(m_disc, &PTZPushButton::posPtzCurise, this, &PTZControlWidget::onDiscCode);
    connect(m_presetSet, &QPushButton::clicked, this, &PTZControlWidget::presetSite);
    connect(m_presetCall, &QPushButton::clicked, this, &PTZControlWidget::presetCall);
    connect(m_presetDelete, &QPushButton::clicked, this, &PTZControlWidget::presetClear);
    connect(m_patrolPlay, &QPushButton::clicked, this, &PTZControlWidget::CurisePlay);
    connect(m_patrolStop, &QPushButton::clicked, this, &PTZControlWidget::CuriseStop);
    for (auto it = m_lensCodes.cbegin(); it != m_lensCodes.cend(); ++it)
        it.key()->installEventFilter(this);
}

// Rows count from 0, so the excluded ones show the numbers 33, 34 and 92 to 99. Only presetSite
// asks this; calling and clearing a preset do not.
bool PTZControlWidget::isPresetRowSettable(int row)
{
    return row != 32 && row != 33 && !(row >= 91 && row <= 98);
}

// Passes on the disc's press and release with the current speed. The speed is read at each event,
// so a release may carry another value than its press did.
void PTZControlWidget::onDiscCode(int code, bool pressed)
{
    if (m_slider->value() <= kMaxSpeed)
        emit ptzNormalCtrl(code, pressed, m_slider->value());
}

// Handles two kinds of watched control: a left press on the slider sets the value under the
// pointer, and press and release on a lens button become start and stop. Events are not consumed,
// so the controls still react in their usual way.
bool PTZControlWidget::eventFilter(QObject *watched, QEvent *event)
{
    const QEvent::Type type = event->type();
    if (watched == m_slider && type == QEvent::MouseButtonPress) {
        const auto *mouse = static_cast<QMouseEvent *>(event);
        // The width check prevents a division by zero before the slider has been laid out.
        if (mouse->button() == Qt::LeftButton && m_slider->width() > 0) {
            const double span = m_slider->maximum() - m_slider->minimum();
            // The share of the width becomes the same share of the range: on a slider 200 pixels
            // wide, a press at x = 50 gives a quarter of the span above the minimum. The cast cuts
            // off fractions.
            const int value =
                int(double(qRound(mouse->localPos().x())) / m_slider->width() * span + m_slider->minimum());
            if (value != m_slider->sliderPosition())
                m_slider->setValue(value);
        }
    } else if ((type == QEvent::MouseButtonPress || type == QEvent::MouseButtonRelease) &&
               m_lensCodes.contains(watched)) {
        // Press sends true and release sends false with the same code, so the receiver can tell
        // the start of a movement from its end.
        if (m_slider->value() <= kMaxSpeed)
            emit ptzNormalCtrl(m_lensCodes.value(watched), type == QEvent::MouseButtonPress,
                               m_slider->value());
    }
    // Passing the event on lets a lens button draw itself pressed and lets the slider process the
    // press after its value has changed.
    return QWidget::eventFilter(watched, event);
}

// The selected table row, counted from 0, or -1 when there is none. It builds the form first, so
// the preset commands also work on a panel that has not been shown.
int PTZControlWidget::currentPresetRow() const
{
    const_cast<PTZControlWidget *>(this)->ensureBuilt();
    return m_presets->currentRow();
}

// Reads the table directly, so the form must exist; the methods here get that by calling
// currentPresetRow first. A row that never had a name has no item and gives an empty string.
QString PTZControlWidget::presetName(int row) const
{
    const QTableWidgetItem *item = m_presets->item(row, 1);
    return item ? item->text() : QString();
}

void PTZControlWidget::setPresetName(int row, const QString &name)
{
    // The table takes ownership of the new item and deletes the one it replaces, so pointers to
    // the old item must not be kept.
    m_presets->setItem(row, 1, new QTableWidgetItem(name));
}

// Asks for the preset to be stored and leaves the table alone; the row gets a name only through
// presetEditSuccess. Excluded rows are ignored without a message.
void PTZControlWidget::presetSite()
{
    const int row = currentPresetRow();
    if (row < 0 || !isPresetRowSettable(row))
        return;
    emit ptzPresetCtrlReq(row, PresetSet);
}

// Needs neither a name nor a settable row, so the rows that presetSite refuses can still be
// called.
void PTZControlWidget::presetCall()
{
    const int row = currentPresetRow();
    if (row >= 0)
        emit ptzPresetCtrlReq(row, PresetCall);
}

void PTZControlWidget::presetClear()
{
    // Read before the question is asked, so the request goes to the row that was selected when the
    // user pressed delete.
    const int row = currentPresetRow();
    // A row without a name counts as having no preset, so there is nothing to confirm or send.
    if (row < 0 || presetName(row).isEmpty())
        return;
    Dialog_Base dialog(new Widget_ConfirmBox(LoadStringFromID(kTextConfirmClear)),
                       LoadStringFromID(kTextConfirmTitle), nullptr, true);
    dialog.activateWindow();
    // exec() blocks until the dialog is closed, and any result other than the confirmation sends
    // nothing.
    if (dialog.exec() == ResultConfirmed)
        emit ptzPresetCtrlReq(row, PresetClear);
}

// Starts the cruise with the interval and speed as they stand now. Changing either control later
// sends nothing by itself; the new values go out with the next press. The build comes first
// because the slider and the interval box may not exist yet.
void PTZControlWidget::CurisePlay()
{
    ensureBuilt();
    if (m_slider->value() <= kMaxSpeed)
        emit ptzCruiseCtrl(m_intervals->value(), true, m_slider->value());
}

// Sends the same values as the start and differs only in the false flag.
void PTZControlWidget::CuriseStop()
{
    ensureBuilt();
    if (m_slider->value() <= kMaxSpeed)
        emit ptzCruiseCtrl(m_intervals->value(), false, m_slider->value());
}

// Called when a preset was stored. The row gets the default name only if it has none, so storing
// over an existing preset keeps its name.
void PTZControlWidget::presetEditSuccess()
{
    const int row = currentPresetRow();
    if (row >= 0 && presetName(row).isEmpty())
        setPresetName(row, LoadStringFromID(kTextPresetName));
}

// Called when a preset was removed. An empty name marks the row as free again, which makes
// presetClear ignore it.
void PTZControlWidget::presetDeleteSuccess()
{
    const int row = currentPresetRow();
    if (row >= 0 && !presetName(row).isEmpty())
        setPresetName(row, QString());
}

// Works before and after the build: the flag is kept for ensureBuilt, and tabs that already exist
// are hidden at once.
void PTZControlWidget::hideTabWiget()
{
    m_tabsHidden = true;
    if (m_tabs)
        m_tabs->hide();
}
