/*
 * Draws one month as 42 day cells and keeps the selected days. Clicks, drags, title buttons and
 * range changes set their state and then call calenderShow, which gives each cell its date, status
 * and enabled flag and ends by emitting dateChanged. The selection and the shown month live in the
 * calendar, but the record marks live in the cells, and a redraw clears those of unselected cells,
 * so callers set them again afterwards. A pressed cell hands its position and itself to the
 * calendar, and mouseMoveEvent turns that into a run of selected days.
 */
#include "KxCalendar.h"

#include <QCalendar>
#include <QFontMetrics>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTimeEdit>
#include <QToolButton>
#include <QVBoxLayout>

#include "CXmlLanguage.h"
#include "settings/KXAppSettings.h"
#include "KXKitServices.h"
#include "KXStyleSheet.h"
#include "ResFun.h"

namespace {

// Just year and month count in these limits; the day is ignored by the title button slots.
const QDate kFirstShown(2000, 1, 1);
const QDate kLastShown(2036, 12, 1);

// An invalid date matches nothing, not even another invalid one, so an empty selection marks no
// cell in calenderShow.
bool sameMonth(const QDate &a, const QDate &b)
{
    return a.isValid() && b.isValid() && a.year() == b.year() && a.month() == b.month();
}

constexpr int kTitleButtonPx = 18;
constexpr int kTitleFontPt = 9;
constexpr int kSmallestTitleFontPt = 6;

QToolButton *titleButton(QWidget *title, const char *name, const char *icon)
{
    auto *button = new QToolButton(title);
    button->setObjectName(QLatin1String(name));
    button->setFixedSize(kTitleButtonPx, 20);
    button->setIcon(QIcon(ResFun::GetPngResUrlByName(QLatin1String(icon), true)));
    button->setIconSize(QSize(16, 16));
    return button;
}

QFont titleFont(int pointSize)
{
    QFont font(QStringLiteral("微软雅黑"));
    font.setPointSize(pointSize);
    font.setWeight(QFont::Normal);
    return font;
}

QLabel *titleLabel(QWidget *title, const char *name)
{
    auto *label = new QLabel(title);
    label->setObjectName(QLatin1String(name));
    label->setFixedHeight(20);
    label->setFont(titleFont(kTitleFontPt));
    label->setAlignment(Qt::AlignCenter);
    return label;
}

// The title font, made smaller only as far as the text needs to fit the label whole.
void fitTitleText(QLabel *label)
{
    const int room = label->contentsRect().width();
    // Starting at 9 pt each time lets the text grow back when the label widens or the month name
    // is shorter. If a name needs 80 px at 9 pt and 72 px at 8 pt, a room of 75 px gives 8 pt. At
    // 6 pt the loop ends even if the text is still too wide.
    int size = kTitleFontPt;
    while (size > kSmallestTitleFontPt &&
           QFontMetrics(titleFont(size)).horizontalAdvance(label->text()) > room)
        --size;
    if (label->font().pointSize() != size)
        label->setFont(titleFont(size));
}

} // namespace

// Must run before Init, which puts the cells into gridLayout and connects the title buttons. The
// widgets have the calendar or one of its children as parent and are freed with it.
void Ui_KxCalendar::setupUi(QFrame *calendar)
{
    calendar->setObjectName(QStringLiteral("KxCalendar"));
    calendar->resize(183, 200);
    calendar->setMinimumSize(183, 200);
    calendar->setMaximumHeight(250);
    QFont font(QStringLiteral("System"));
    calendar->setFont(font);
    calendar->setFrameShape(QFrame::StyledPanel);
    calendar->setFrameShadow(QFrame::Raised);

    verticalLayout = new QVBoxLayout(calendar);
    verticalLayout->setObjectName(QStringLiteral("verticalLayout"));
    verticalLayout->setSpacing(0);
    verticalLayout->setContentsMargins(0, 0, 0, 0);

    title = new QWidget(calendar);
    title->setObjectName(QStringLiteral("title"));
    title->setFixedHeight(28);
    // Laid out rather than placed: English month names need most of the title's width at the calendar's
    // smallest size, the year only its four digits.
    auto *titleRow = new QHBoxLayout(title);
    // At the minimum width of 183 px the margins take 6, the four buttons 72 and the gap 6, so at
    // most 99 px remain for month name and year together.
    titleRow->setContentsMargins(3, 4, 3, 4);
    titleRow->setSpacing(0);
    toolButton_monB_2 = titleButton(title, "toolButton_monB_2", "playback/left");
    label_mon_2 = titleLabel(title, "label_mon_2");
    // The name takes what the buttons and the year leave; its font shrinks rather than the name being cut.
    label_mon_2->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    toolButton_monT_3 = titleButton(title, "toolButton_monT_3", "playback/right");
    toolButton_yearB_2 = titleButton(title, "toolButton_yearB_2", "playback/left");
    toolButton_yearB_2->setLocale(QLocale(QLocale::English, QLocale::UnitedStates));
    label_year_2 = titleLabel(title, "label_year_2");
    // A fixed width for four digits keeps the title from shifting as the year changes.
    label_year_2->setFixedWidth(QFontMetrics(label_year_2->font()).horizontalAdvance(QStringLiteral("0000")) +
                                6);
    toolButton_yearT_2 = titleButton(title, "toolButton_yearT_2", "playback/right");
    titleRow->addWidget(toolButton_monB_2);
    titleRow->addWidget(label_mon_2, 1);
    titleRow->addWidget(toolButton_monT_3);
    titleRow->addSpacing(6);
    titleRow->addWidget(toolButton_yearB_2);
    titleRow->addWidget(label_year_2);
    titleRow->addWidget(toolButton_yearT_2);
    verticalLayout->addWidget(title);

    verticalLayout_3 = new QVBoxLayout();
    verticalLayout_3->setObjectName(QStringLiteral("verticalLayout_3"));
    verticalLayout_3->setContentsMargins(3, 0, 3, 0);
    bosiTime = new QLabel(calendar);
    bosiTime->setObjectName(QStringLiteral("bosiTime"));
    bosiTime->setFixedHeight(20);
    bosiTime->setAlignment(Qt::AlignCenter);
    verticalLayout_3->addWidget(bosiTime);

    frame = new QFrame(calendar);
    frame->setObjectName(QStringLiteral("frame"));
    frame->setFixedHeight(25);
    frame->setFrameShape(QFrame::StyledPanel);
    frame->setFrameShadow(QFrame::Raised);
    horizontalLayout_3 = new QHBoxLayout(frame);
    horizontalLayout_3->setObjectName(QStringLiteral("horizontalLayout_3"));
    horizontalLayout_3->setSpacing(0);
    horizontalLayout_3->setContentsMargins(0, 0, 0, 0);
    for (int i = 0; i < 7; ++i) {
        auto *label = new QLabel(frame);
        label->setObjectName(QStringLiteral("label_%1").arg(8 + i));
        label->setFont(QFont(QStringLiteral("Arial")));
        // Markup in the loaded day names is rendered, so a bare < or & in them would be read as
        // markup too.
        label->setTextFormat(Qt::RichText);
        label->setAlignment(Qt::AlignCenter);
        horizontalLayout_3->addWidget(label);
        weekLabels << label;
    }
    verticalLayout_3->addWidget(frame);

    gridLayout = new QGridLayout();
    gridLayout->setObjectName(QStringLiteral("gridLayout"));
    gridLayout->setHorizontalSpacing(12);
    gridLayout->setVerticalSpacing(12);
    verticalLayout_3->addLayout(gridLayout);
    verticalLayout->addLayout(verticalLayout_3);

    // The pointers come in by reference so that one lambda can fill the struct's fields. A row has
    // no parent until addLayout takes it, while its widgets belong to the calendar from the start.
    auto timeRow = [calendar](QHBoxLayout *&row, const char *rowName, QLabel *&label, const char *labelName,
                              QTimeEdit *&edit, const char *editName) {
        row = new QHBoxLayout();
        row->setObjectName(QLatin1String(rowName));
        label = new QLabel(calendar);
        label->setObjectName(QLatin1String(labelName));
        edit = new QTimeEdit(calendar);
        edit->setObjectName(QLatin1String(editName));
        row->addWidget(label);
        row->addWidget(edit);
    };
    timeRow(horizontalLayout, "horizontalLayout", m_pLabBeginTime, "m_pLabBeginTime", m_pEditBeginTime,
            "m_pEditBeginTime");
    verticalLayout->addLayout(horizontalLayout);
    timeRow(horizontalLayout_2, "horizontalLayout_2", m_pLabEndTime, "m_pLabEndTime", m_pEditEndTime,
            "m_pEditEndTime");
    verticalLayout->addLayout(horizontalLayout_2);
}

KxCalendar::KxCalendar(QWidget *parent) : QFrame(parent), ui(new Ui_KxCalendar)
{
    build(QDate::currentDate());
}

KxCalendar::KxCalendar(const QDate &date, bool noDrag, bool flag2, QWidget *parent)
    : QFrame(parent), ui(new Ui_KxCalendar), m_noDrag(noDrag), m_flag2(flag2)
{
    build(date);
}

KxCalendar::~KxCalendar()
{
    // The struct holds plain pointers; the widgets themselves are freed later by the QFrame base
    // as children of the calendar.
    delete ui;
}

// Sets the month and selection first because Init already draws from them. The dateChanged of that
// first drawing goes out during construction, before a caller can connect to it.
void KxCalendar::build(const QDate &date)
{
    m_curDate = date;
    m_selection = {date};
    ui->setupUi(this);
    Init();
    InitText();
    // Index 2 lies between the day area (item 1) and the begin time row, so the 5 px separate
    // those two.
    ui->verticalLayout->insertSpacing(2, 5);
    ui->m_pLabBeginTime->setText(LoadStringFromID(267) + QLatin1Char(':'));
    ui->m_pLabEndTime->setText(LoadStringFromID(77) + QLatin1Char(':'));
    ui->m_pEditBeginTime->setTime(QTime(0, 0, 0));
    ui->m_pEditEndTime->setTime(QTime(23, 59, 59));
    // The time rows start hidden, yet getTime reads them all the same and gives 00:00:00 to
    // 23:59:59 as long as nobody changes them.
    ui->m_pLabBeginTime->hide();
    ui->m_pEditBeginTime->hide();
    ui->m_pLabEndTime->hide();
    ui->m_pEditEndTime->hide();
}

void KxCalendar::Init()
{
    // Has to come first: the connections below and calenderShow work on the month names and cells
    // made here.
    initCalender();
    // The label's width is settled by the layout, after the first drawing, so its resize events
    // must trigger the font fitting again.
    ui->label_mon_2->installEventFilter(this);
    connect(ui->toolButton_monB_2, &QToolButton::clicked, this, &KxCalendar::backTOLastMonth);
    connect(ui->toolButton_monT_3, &QToolButton::clicked, this, &KxCalendar::forwordToMonth);
    connect(ui->toolButton_yearB_2, &QToolButton::clicked, this, &KxCalendar::backTolastyear);
    connect(ui->toolButton_yearT_2, &QToolButton::clicked, this, &KxCalendar::forwordToyear);
    for (KxCalendarButton *cell : qAsConst(m_cells))
        connect(cell, &QPushButton::clicked, this, &KxCalendar::currentDateChanged);
    calenderShow(m_curDate);
    ui->bosiTime->hide();
}

void KxCalendar::InitText()
{
    for (int i = 0; i < ui->weekLabels.size(); ++i) {
        ui->weekLabels[i]->setText(LoadStringFromID(533 + i));
        // The seven labels now share one object name; looking them up as label_8 and so on no
        // longer works.
        ui->weekLabels[i]->setObjectName(QStringLiteral("KxCalendar_WeekLabel"));
    }
}

void KxCalendar::initCalender()
{
    // Text 521 is January, since calenderShow looks the name up at month - 1.
    for (int id = 521; id <= 532; ++id)
        m_monthNames << LoadStringFromID(id);
    for (int row = 0; row < 6; ++row) {
        for (int column = 0; column < 7; ++column) {
            // The index equals the cell's place in m_cells, which drag selection relies on: row 2,
            // column 3 gives 17. The parent must be the calendar itself, because the cell finds
            // its owner by casting it.
            auto *cell = new KxCalendarButton(row * 7 + column, this);
            cell->setIconSize(QSize(16, 16));
            cell->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Expanding);
            m_cells << cell;
            ui->gridLayout->addWidget(cell, row, column);
        }
    }
    ui->gridLayout->setHorizontalSpacing(12);
    ui->gridLayout->setVerticalSpacing(12);
}

QDate KxCalendar::getSelectDate() const
{
    return m_selection.isEmpty() ? QDate() : m_selection.first();
}

// Replaces a selection of several days by this one and moves the view to its month. An invalid
// date is stored, but the drawn month stays.
void KxCalendar::setSelectDate(const QDate &date)
{
    m_selection = {date};
    calenderShow(date);
}

// Passing an invalid bound lifts the limit, because calenderShow enables all cells before it looks
// at the range.
void KxCalendar::setDateRange(const QDate &min, const QDate &max)
{
    m_min = min;
    m_max = max;
    calenderShow(m_curDate);
}

// Gives a cell its day for the current drawing. Selected always writes; the other statuses write
// only to a cell not yet filled, so calenderShow must place the selected days before the rest.
void KxCalendar::assign(int cell, const QDate &date, KxCalendarButton::ButtonStatus status)
{
    if (cell < 0 || cell >= kCells)
        return;
    KxCalendarButton *button = m_cells[cell];
    button->setDate(date.year(), date.month(), date.day());
    if (status == KxCalendarButton::Selected) {
        // A selected cell keeps its record mark.
        button->select(status);
        button->setFilled(true);
        return;
    }
    if (button->filled())
        return;
    // The cell may now stand for another day, so the mark of its former day must not stay.
    button->setHasRecord(false);
    button->select(status);
    button->setFilled(true);
}

// Redraws the month that contains date, in three stretches: the shown month, the tail of the one
// before and the start of the one after. Callers may pass m_curDate itself, which works because
// date is read before m_curDate is set. An invalid date changes nothing and emits nothing.
void KxCalendar::calenderShow(const QDate &date)
{
    if (!date.isValid())
        return;
    const int year = date.year();
    const int month = date.month();
    const QDate first(year, month, 1);
    // Runs from 1 for Monday to 7 for Sunday and is also the cell of day 1, as column 0 is Sunday.
    // March 2024 starts on a Friday, so d is 5 and day 31 lands in cell 35. A month starting on
    // Sunday begins in the second row, so at least one day of the previous month is always
    // visible.
    const int d = first.dayOfWeek();
    const int days = first.daysInMonth();
    ui->label_year_2->setText(QString::number(year));
    ui->label_mon_2->setText(m_monthNames.value(month - 1));
    fitTitleText(ui->label_mon_2);
    // Clearing the filled flags opens all cells to assign again; without it the previous drawing
    // would stay.
    for (KxCalendarButton *cell : qAsConst(m_cells)) {
        cell->setFilled(false);
        cell->setEnabled(true);
    }
    const QDate s = getSelectDate();

    // Testing the first selected day is enough, since clicks, drags and itemsAt all keep the
    // selection within one month.
    if (sameMonth(s, first)) {
        for (const QDate &day : qAsConst(m_selection))
            assign(day.day() + d - 1, day, KxCalendarButton::Selected);
    }
    for (int k = 1; k <= days; ++k) {
        const QDate day(year, month, k);
        assign(d + k - 1, day, day.dayOfWeek() >= 6 ? KxCalendarButton::Weekend : KxCalendarButton::Ordinary);
    }

    const QDate previous = first.addMonths(-1);
    const int previousDays = previous.daysInMonth();
    // A drag can select days of a neighbouring month while the view stays, so the visible ones are
    // marked here. For March 2024, 25 February gives 29 - 25 = 4, which is below d = 5, and goes
    // to cell 0; 24 February is not visible.
    if (sameMonth(s, previous)) {
        for (const QDate &day : qAsConst(m_selection)) {
            if (previousDays - day.day() < d)
                assign(d - 1 - (previousDays - day.day()), day, KxCalendarButton::Selected);
        }
    }
    for (int j = d; j >= 1; --j)
        assign(j - 1, QDate(previous.year(), previous.month(), previousDays - (d - j)),
               KxCalendarButton::OtherMonth);

    const QDate next = first.addMonths(1);
    // First cell after the month. With 31 days and d = 5 it is 36, which leaves 6 cells for the
    // next month; at least 4 remain even for 31 days and d = 7.
    const int s0 = days + d;
    const int remaining = kCells - s0;
    if (sameMonth(s, next)) {
        for (const QDate &day : qAsConst(m_selection)) {
            if (day.day() <= remaining)
                assign(s0 + day.day() - 1, day, KxCalendarButton::Selected);
        }
    }
    for (int j = 1; j <= remaining; ++j)
        assign(s0 + j - 1, QDate(next.year(), next.month(), j), KxCalendarButton::OtherMonth);

    // Keeping the first of the month means that month and year steps never meet a day the target
    // month lacks.
    m_curDate = first;

    // Runs last because it compares the cells' new dates. With 10 to 20 March 2024 as range, cells
    // 14 to 24 are enabled and the others disabled.
    if (m_min.isValid() && m_max.isValid()) {
        for (KxCalendarButton *cell : qAsConst(m_cells))
            cell->setEnabled(false);
        const QDate lo = m_cells.first()->getDate();
        const QDate hi = m_cells.last()->getDate();
        if (lo <= m_max && hi >= m_min) {
            const QDate from = qMax(lo, m_min);
            const QDate to = qMin(hi, m_max);
            for (KxCalendarButton *cell : qAsConst(m_cells)) {
                if (cell->getDate() >= from && cell->getDate() <= to)
                    cell->setEnabled(true);
            }
        }
    }
    // Goes out on every drawing, even when just the selection or range changed. Directly connected
    // slots may set record marks here, but one that always redraws the calendar would recurse
    // without end.
    emit dateChanged();
}

bool KxCalendar::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == ui->label_mon_2 && event->type() == QEvent::Resize)
        fitTitleText(ui->label_mon_2);
    // The resize is only observed; the label still receives it.
    return QFrame::eventFilter(watched, event);
}

void KxCalendar::backTOLastMonth()
{
    if (sameMonth(m_curDate, kFirstShown))
        return;
    calenderShow(m_curDate.addMonths(-1));
}

void KxCalendar::forwordToMonth()
{
    if (sameMonth(m_curDate, kLastShown))
        return;
    calenderShow(m_curDate.addMonths(1));
}

void KxCalendar::backTolastyear()
{
    // The limits cover whole years, so comparing the year is enough for a year step to stay within
    // them.
    if (m_curDate.year() == kFirstShown.year())
        return;
    calenderShow(m_curDate.addYears(-1));
}

void KxCalendar::forwordToyear()
{
    if (m_curDate.year() == kLastShown.year())
        return;
    calenderShow(m_curDate.addYears(1));
}

// Works only as a slot of a cell, since it asks sender() for the day; a direct call finds no cell
// and does nothing. Clicking a day of a neighbouring month also moves the view there.
void KxCalendar::currentDateChanged()
{
    auto *cell = qobject_cast<KxCalendarButton *>(sender());
    if (!cell || !cell->getDate().isValid())
        return;
    m_selection = {cell->getDate()};
    calenderShow(cell->getDate());
}

// Marks only a day that is drawn at the moment; any other date is dropped and not remembered, so
// call this after the month is shown.
void KxCalendar::setRecordFlag(QDate date)
{
    for (KxCalendarButton *cell : qAsConst(m_cells)) {
        if (cell->getDate() == date) {
            cell->setHasRecord(true);
            return;
        }
    }
}

void KxCalendar::clearRecordFlag(QDate date)
{
    for (KxCalendarButton *cell : qAsConst(m_cells)) {
        if (cell->getDate() == date) {
            cell->setHasRecord(false);
            return;
        }
    }
}

void KxCalendar::clearAllRecordFlag()
{
    for (KxCalendarButton *cell : qAsConst(m_cells))
        cell->setHasRecord(false);
}

// Looks at the first selected day alone, and gives false when that day is not among the drawn
// cells.
bool KxCalendar::curDateHasRecord() const
{
    const QDate selected = getSelectDate();
    if (!selected.isValid())
        return false;
    for (const KxCalendarButton *cell : m_cells) {
        if (cell->hasRecord() && cell->getDate() == selected)
            return true;
    }
    return false;
}

// Counts marks on all 42 cells, including the visible days of the neighbouring months.
bool KxCalendar::curMonthHasRecord() const
{
    for (const KxCalendarButton *cell : m_cells) {
        if (cell->hasRecord())
            return true;
    }
    return false;
}

void KxCalendar::getTime(QTime &begin, QTime &end) const
{
    begin = ui->m_pEditBeginTime->time();
    end = ui->m_pEditEndTime->time();
}

// Takes p in calendar coordinates and returns null in the gaps between cells. The far edges count
// as well: a cell at x = 10 with width 20 matches x from 10 to 30.
KxCalendarButton *KxCalendar::itemAt(const QPoint &p) const
{
    for (KxCalendarButton *cell : m_cells) {
        const QRect r(cell->mapTo(this, QPoint(0, 0)), cell->size());
        if (p.x() >= r.left() && p.x() <= r.left() + r.width() && p.y() >= r.top() &&
            p.y() <= r.top() + r.height())
            return cell;
    }
    return nullptr;
}

void KxCalendar::itemsAt(QRect &r)
{
    QList<QDate> picked;
    for (const KxCalendarButton *cell : qAsConst(m_cells)) {
        const QPoint at = cell->mapTo(this, QPoint(0, 0));
        // Touching edges count. QRect::right() is left + width - 1, hence the + 1: a rectangle
        // from 0 with width 10 reaches a cell starting at x = 10.
        const bool touches = at.x() <= r.right() + 1 && r.left() <= at.x() + cell->width() &&
                             r.top() <= at.y() + cell->height() && at.y() <= r.bottom() + 1;
        if (touches && sameMonth(cell->getDate(), m_curDate))
            picked << cell->getDate();
    }
    // The selection never goes empty.
    if (picked.isEmpty())
        return;
    m_selection = picked;
    calenderShow(m_curDate);
}

// Moves arrive from the pressed cell, whose button ignores those outside itself so that Qt passes
// them up. Releasing outside that cell makes no click, so the dragged selection stays; releasing
// over it is a click and selects that day alone.
void KxCalendar::mouseMoveEvent(QMouseEvent *event)
{
    // A null m_startPos means that no drag is running. A press cannot produce it, as the cells lie
    // below the title.
    if (m_noDrag || !(event->buttons() & Qt::LeftButton) || m_startPos.isNull() || !m_startCell)
        return;
    KxCalendarButton *cell = itemAt(event->localPos().toPoint());
    // Staying within one cell would otherwise redraw the month on each mouse move.
    if (!cell || cell == m_lastCell)
        return;
    if (sameMonth(cell->getDate(), m_startCell->getDate())) {
        // Ordering the indexes allows dragging backwards: from cell 10 to cell 7 picks 7 to 10, so
        // getSelectDate gives the earliest day.
        const int lo = qMin(cell->index(), m_startCell->index());
        const int hi = qMax(cell->index(), m_startCell->index());
        QList<QDate> picked;
        for (int i = lo; i <= hi; ++i)
            picked << m_cells[i]->getDate();
        m_selection = picked;
        // Redrawing the same month leaves the cells' dates alone, so m_startCell keeps its day
        // during the drag.
        calenderShow(m_curDate);
    }
    m_lastCell = cell;
}

void KxCalendar::mouseReleaseEvent(QMouseEvent *)
{
    m_startPos = QPoint(0, 0);
}

bool MiladiIsLeap(int year)
{
    // Century years need to divide by 400: 2000 and 2024 are leap years, 1900 is not.
    return (year % 100 != 0 && year % 4 == 0) || (year % 100 == 0 && year % 400 == 0);
}

bool MiladiToShamsi(int &month, int &day, int &year)
{
    const QDate date(year, month, day);
    if (!date.isValid())
        return false;
    const QCalendar::YearMonthDay persian = QCalendar(QCalendar::System::Jalali).partsFromDate(date);
    if (!persian.isValid())
        return false;
    // Written only after both checks, so a failure leaves the arguments alone. 21 March 2023
    // becomes month 1, day 1, year 1402.
    month = persian.month;
    day = persian.day;
    year = persian.year;
    return true;
}
