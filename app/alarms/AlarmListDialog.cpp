/*
 * Builds a table window over an item model and fills it with a row per urgent alarm. The
 * constructor makes view and model, Init sets the header texts and the view's behaviour, and
 * setColumnWidth then applies the widths. The caller passes its list to toRowItems, which copies
 * the texts, so the rows do not follow later changes of that list.
 */
#include "AlarmListDialog.h"

#include <QGridLayout>
#include <QHeaderView>
#include <QStandardItemModel>
#include <QTableView>

#include "widgets/CXmlLanguage.h"

AlarmListDialog::AlarmListDialog(QWidget *parent)
    : Widget_DialogBase(parent), m_model(new QStandardItemModel(this)), m_pAlarm(new QTableView(this))
{
    if (objectName().isEmpty())
        setObjectName(QStringLiteral("AlarmListDialog"));
    setWindowTitle(QStringLiteral("Form"));
    resize(700, 300);
    setMinimumSize(700, 300);
    auto *layout = new QGridLayout(this);
    layout->setObjectName(QStringLiteral("gridLayout"));
    layout->setContentsMargins(0, 0, 0, 0);
    m_pAlarm->setMinimumSize(700, 300);
    layout->addWidget(m_pAlarm, 0, 0);
    Init();
    // Must follow Init: the header has no sections to size until the model with its columns is
    // attached.
    setColumnWidth();
}

void AlarmListDialog::Init()
{
    // This drops the header items and columns too; setting the header items below creates the five
    // columns again.
    m_model->clear();
    static const int kHeaderTexts[] = {157, 12, 10, 11, 108};
    for (int column = 0; column < int(std::size(kHeaderTexts)); ++column) {
        auto *header = new QStandardItem(LoadStringFromID(kHeaderTexts[column]));
        header->setTextAlignment(Qt::AlignVCenter);
        m_model->setHorizontalHeaderItem(column, header);
    }
    m_pAlarm->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_pAlarm->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_pAlarm->setFocusPolicy(Qt::NoFocus);
    m_pAlarm->setModel(m_model);
    m_pAlarm->setShowGrid(false);
    m_pAlarm->setSortingEnabled(true);
    m_pAlarm->horizontalHeader()->setSortIndicatorShown(true);
    m_pAlarm->verticalHeader()->hide();
    m_pAlarm->horizontalHeader()->setStretchLastSection(true);
    m_pAlarm->horizontalHeader()->setHighlightSections(false);
    m_pAlarm->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_pAlarm->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_pAlarm->setObjectName(QStringLiteral("urgentAlarmTable"));
}

void AlarmListDialog::setColumnWidth()
{
    // The first four take 60 + 3 x 130 = 450 pixels; the last section stretches over what is left,
    // whatever its entry here.
    static const int kWidths[] = {60, 130, 130, 130, 200};
    for (int column = 0; column < int(std::size(kWidths)); ++column)
        m_pAlarm->setColumnWidth(column, kWidths[column]);
}

void AlarmListDialog::toRowItems(const QList<EagerAlarm> &alarms)
{
    for (int i = 0; i < alarms.size(); ++i) {
        const EagerAlarm &alarm = alarms.at(i);
        // The model takes ownership of the items. Rows go in at index i, so a second call would
        // put its rows ahead of the earlier ones.
        m_model->insertRow(i, {new QStandardItem(QString::number(i + 1)), new QStandardItem(alarm.alarmKind),
                               new QStandardItem(alarm.devName), new QStandardItem(alarm.alarmTime),
                               new QStandardItem(alarm.alarmInfo)});
    }
}
