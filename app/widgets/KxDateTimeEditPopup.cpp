/*
 * Combines a calendar, a list of half hours and a time field into one choice. The list only writes
 * into the time field; OK joins that time with the calendar's first selected day, emits it and
 * hides the pop-up. Callers load a value with setCurrentDateTime before showing it.
 */
#include "KxDateTimeEditPopup.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHideEvent>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QScreen>
#include <QTimeEdit>
#include <QVBoxLayout>

#include "CXmlLanguage.h"
#include "KxCalendar.h"

KxDateTimeEditPopup::KxDateTimeEditPopup(QWidget *parent)
    : QFrame(parent, Qt::Popup), m_lastHide(QDateTime::currentDateTime())
{
    setObjectName(QStringLiteral("KxDateTimeEditPopup"));
    setFixedSize(kWidth, kHeight);
    Init();
}

void KxDateTimeEditPopup::Init()
{
    m_calendar = new KxCalendar(this);

    m_title = new QLabel(LoadStringFromID(204), this);
    m_title->setFixedHeight(28);
    m_title->setObjectName(QStringLiteral("title"));

    m_timeList = new QListWidget(this);
    m_timeList->setFocusPolicy(Qt::NoFocus);
    // Makes 48 entries, from 00:00 to 23:30.
    for (int seconds = 0; seconds < 24 * 3600; seconds += 1800)
        m_timeList->addItem(QTime(0, 0).addSecs(seconds).toString(QStringLiteral("hh:mm")));
    connect(m_timeList, &QListWidget::currentItemChanged, this, &KxDateTimeEditPopup::currentItemChanged);

    m_timeEdit = new QTimeEdit(this);
    m_timeEdit->setDisplayFormat(QStringLiteral("HH:mm"));

    m_frame = new QFrame(this);
    m_frame->setFixedHeight(200);
    m_frame->setObjectName(QStringLiteral("frame"));
    auto *frameLayout = new QVBoxLayout(m_frame);
    frameLayout->setContentsMargins(3, 1, 3, 3);
    frameLayout->setSpacing(0);
    frameLayout->addWidget(m_title);
    frameLayout->addWidget(m_timeList);
    frameLayout->addWidget(m_timeEdit);

    m_ok = new QPushButton(LoadStringFromID(315), this);
    m_ok->setFixedHeight(25);
    m_ok->setObjectName(QStringLiteral("tablebtn"));
    connect(m_ok, &QPushButton::clicked, this, &KxDateTimeEditPopup::yesResponse);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    auto *top = new QHBoxLayout();
    top->addWidget(m_calendar);
    top->addWidget(m_frame);
    layout->addLayout(top);
    auto *bottom = new QHBoxLayout();
    bottom->addStretch();
    bottom->addWidget(m_ok);
    layout->addLayout(bottom);

    // On screens of a whole multiple of 1080 lines the pop-up grows with the screen.
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    const int w = screen.width();
    const int h = screen.height();
    // A height of 2160 passes and makes the frame 2160 * 200 / 1280 = 337 px high; 1440 does not
    // and keeps the normal size.
    if (h > 1080 && h % 1080 == 0) {
        setFixedWidth(w * kWidth / (kWidth + 1920));
        setFixedHeight(h * kHeight / (kHeight + 1080));
        m_frame->setFixedHeight(h * 200 / (200 + 1080));
    }
}

void KxDateTimeEditPopup::setCurrentDateTime(const QDateTime &dt)
{
    // The field shows hours and minutes but keeps the seconds, which the result includes.
    m_timeEdit->setTime(dt.time());
    m_calendar->setSelectDate(dt.date());
}

void KxDateTimeEditPopup::currentItemChanged(QListWidgetItem *current, QListWidgetItem *)
{
    if (!current)
        return;
    // Picking a half hour keeps the seconds: 14:30 with 5 seconds becomes 14:30:5, hence the
    // single s in the format.
    const QString text = current->text() + QLatin1Char(':') + QString::number(m_timeEdit->time().second());
    m_timeEdit->setTime(QTime::fromString(text, QStringLiteral("H:mm:s")));
}

void KxDateTimeEditPopup::yesResponse()
{
    const QList<QDate> dates = m_calendar->getSelectDates();
    if (!dates.isEmpty()) {
        // The text form cuts the time to whole seconds.
        const QString text = dates.first().toString(QStringLiteral("yyyy-M-d")) + QLatin1Char(' ') +
                             m_timeEdit->time().toString(QStringLiteral("HH:mm:ss"));
        emit currentDateTimeChanged(QDateTime::fromString(text, QStringLiteral("yyyy-M-d HH:mm:ss")));
    }
    // Closes without a signal when no day is selected.
    hide();
}

void KxDateTimeEditPopup::hideEvent(QHideEvent *event)
{
    // Taken at each hide, whether by OK or by a press outside, so the editor can tell a closing
    // press from an opening one.
    m_lastHide = QDateTime::currentDateTime();
    QFrame::hideEvent(event);
}
