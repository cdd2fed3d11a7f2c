/*
 * Builds a narrow panel with a pin button above the live face list and times its own hiding. A
 * click on the button flips m_nStatus and emits Adjustlayout. The event filter watches the mouse:
 * leaving a floating panel starts m_hideTimer, coming back stops it, and its timeout is forwarded
 * as HideFaceReport. The panel never hides itself.
 */
#include "KXFaceAlarmReport.h"

#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QToolButton>
#include <QVBoxLayout>

#include "PreViewFaceList.h"
#include "widgets/ResFun.h"

namespace {

constexpr int kPanelWidth = 236;
constexpr int kListWidth = 232;

QIcon themed(const char *name)
{
    return QIcon(ResFun::GetPngResUrlByName(QLatin1String(name), true));
}

} // namespace

KXFaceAlarmReport::KXFaceAlarmReport(QWidget *parent) : QWidget(parent)
{
    buildForm();
    setAutoFillBackground(true);
    // The Window colour is painted only because autoFillBackground is on.
    QPalette colours = palette();
    colours.setColor(QPalette::All, QPalette::Window, QColor(213, 230, 239));
    setPalette(colours);
    setMouseTracking(true);
    // The panel filters its own events, so eventFilter sees its Enter and Leave.
    installEventFilter(this);
    m_hideTimer.setSingleShot(true);
    m_pbtnFix->setIcon(themed("Alarm/AutoHideDisable"));
    connect(&m_hideTimer, &QTimer::timeout, this, &KXFaceAlarmReport::HideFaceReport);
    connect(m_pbtnFix, &QToolButton::clicked, this, &KXFaceAlarmReport::SetSolidOrDynamic);
}

KXFaceAlarmReport::~KXFaceAlarmReport() = default;

void KXFaceAlarmReport::buildForm()
{
    if (objectName().isEmpty())
        setObjectName(QStringLiteral("KXFaceAlarmReport"));
    setWindowTitle(QStringLiteral("Form"));
    resize(kPanelWidth, 190);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    setMinimumSize(kPanelWidth, 0);
    setMaximumSize(kPanelWidth, QWIDGETSIZE_MAX);

    auto *grid = new QGridLayout(this);
    grid->setObjectName(QStringLiteral("gridLayout"));
    grid->setSpacing(0);
    grid->setContentsMargins(0, 0, 0, 0);
    auto *column = new QVBoxLayout;
    column->setObjectName(QStringLiteral("verticalLayout"));
    column->setSpacing(0);
    auto *row = new QHBoxLayout;
    row->setObjectName(QStringLiteral("horizontalLayout"));
    row->setSpacing(0);
    m_pbtnFix = new QToolButton(this);
    m_pbtnFix->setObjectName(QStringLiteral("m_pbtnFix"));
    m_pbtnFix->setFixedSize(24, 24);
    row->addWidget(m_pbtnFix);
    row->addSpacerItem(new QSpacerItem(68, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    column->addLayout(row);
    m_pList = new PreViewFaceList(this);
    m_pList->setObjectName(QStringLiteral("listWidget"));
    m_pList->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
    m_pList->setMinimumSize(kListWidth, 0);
    m_pList->setMaximumSize(kListWidth, QWIDGETSIZE_MAX);
    column->addWidget(m_pList);
    grid->addLayout(column, 0, 0);
}

void KXFaceAlarmReport::SetSolidOrDynamic()
{
    // The state changes before the signal, so a slot that reads pinnedState finds the value it was
    // passed. From 0 a click gives Adjustlayout(1), the next one Adjustlayout(0).
    if (m_nStatus == 1) {
        m_pbtnFix->setIcon(themed("Alarm/AutoHideDisable"));
        m_nStatus = 0;
    } else {
        m_pbtnFix->setIcon(themed("Alarm/AutoHide"));
        m_nStatus = 1;
    }
    emit Adjustlayout(m_nStatus);
}

bool KXFaceAlarmReport::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == this) {
        // Each Leave counts the full time again: left at 0 ms, entered at 2000 and left at 5000,
        // the panel asks to be hidden at 8000.
        if (event->type() == QEvent::Enter)
            m_hideTimer.stop();
        else if (event->type() == QEvent::Leave && m_nStatus == 0)
            m_hideTimer.start(kHideMs);
    }
    return QWidget::eventFilter(watched, event);
}
