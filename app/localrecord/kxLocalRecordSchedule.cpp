/*
 * Holds the recording tab and the plan editor in one tab widget and picks the page's background
 * from a style flag. The short constructor creates both tabs and delegates to the other, which
 * accepts ready-made ones.
 */
#include "kxLocalRecordSchedule.h"

#include <QTabBar>
#include <QTabWidget>
#include <QVBoxLayout>

#include "kxLocalRecManger.h"
#include "localrecordscheduleWidget.h"
#include "settings/KXAppSettings.h"
#include "widgets/CXmlLanguage.h"

namespace {

constexpr int kTextRecordsTab = 1149;
constexpr int kTextPlansTab = 1150;

} // namespace

kxLocalRecordSchedule::kxLocalRecordSchedule(QWidget *parent)
    : kxLocalRecordSchedule(new kxLocalRecManger, new localrecordscheduleWidget, parent)
{}

kxLocalRecordSchedule::kxLocalRecordSchedule(kxLocalRecManger *records, localrecordscheduleWidget *plans,
                                             QWidget *parent)
    : QWidget(parent), m_records(records), m_plans(plans)
{
    setObjectName(QStringLiteral("kxLocalRecordSchedule"));
    resize(1045, 697);
    auto *layout = new QVBoxLayout(this);
    layout->setObjectName(QStringLiteral("verticalLayout"));
    layout->setSpacing(2);
    layout->setContentsMargins(2, 2, 2, 2);
    m_tabs = new QTabWidget(this);
    m_tabs->setObjectName(QStringLiteral("tabWidget"));
    layout->addWidget(m_tabs);

    const KXAppSettings *settings = KXAppSettings::instance();
    // Without a settings object the flag counts as off, which gives the light background 245, 247,
    // 248.
    const bool grey = settings && settings->flag(KXAppSettings::customerDarkStyle);
    QPalette background = palette();
    background.setBrush(QPalette::All, QPalette::Window,
                        grey ? QColor(119, 119, 119) : QColor(245, 247, 248));
    setPalette(background);
    // A plain child widget does not paint its palette's window brush by itself; without this the
    // colour set above would not show.
    setAutoFillBackground(true);

    // addTab reparents each tab into the tab widget, so tabs created without a parent are still
    // deleted with the page.
    m_tabs->addTab(m_records, LoadStringFromID(kTextRecordsTab));
    m_tabs->addTab(m_plans, LoadStringFromID(kTextPlansTab));
    m_tabs->tabBar()->setObjectName(QStringLiteral("tabbar"));
}

kxLocalRecordSchedule::~kxLocalRecordSchedule() = default;
