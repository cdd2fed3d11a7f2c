/*
 * Creates, fills and places the message pop-ups. Each comes from create(), which also records it
 * in m_open, and is then given its title, look and text. If setText() returns false, the pop-up is
 * deleted instead of shown. The helper holds them through QPointer, which turns null when a pop-up
 * is deleted, so those that are gone need no bookkeeping.
 */
#include "Model_MsgHelper.h"

#include <QDebug>
#include <QGuiApplication>
#include <QScreen>

#include "CXmlLanguage.h"
#include "settings/KXDebugLine.h"
#include "KXKitServices.h"
#include "Widget_Popup.h"

namespace {
constexpr int kDefaultTimeoutMs = 3000;
constexpr int kInfoTimeoutMs = 6000;
} // namespace

Model_MsgHelper::Model_MsgHelper(QObject *parent) : QObject(parent) {}

Model_MsgHelper::~Model_MsgHelper()
{
    for (const QPointer<Widget_Popup> &popup : qAsConst(m_open))
        delete popup.data();
}

Widget_Popup *Model_MsgHelper::create(int timeoutMs, bool flag, int titleStyle)
{
    // Clears the entries of pop-ups that are gone, so the list does not grow with every message.
    // The new pop-up has no parent, so the destructor relies on this list to find it.
    m_open.removeAll(nullptr);
    auto *popup = new Widget_Popup(nullptr, timeoutMs, flag, titleStyle);
    m_open.append(popup);
    return popup;
}

void Model_MsgHelper::placeAndShow(Widget_Popup *popup)
{
    const QScreen *screen = QGuiApplication::primaryScreen();
    if (screen) {
        const QRect available = screen->availableGeometry();
        // Leaves one pixel free at the right and none at the bottom: a 300 x 150 pop-up in a 1920
        // x 1040 area at (0, 0) goes to (1619, 890).
        popup->move(available.x() + available.width() - popup->width() - 1,
                    available.y() + available.height() - popup->height());
    }
    popup->show();
}

QString Model_MsgHelper::titleOf(int kind)
{
    switch (kind) {
    case 1:
        return LoadStringFromID(30);
    case 2:
        return LoadStringFromID(306);
    case 3:
        return LoadStringFromID(81);
    default:
        return QString();
    }
}

void Model_MsgHelper::Popup(const QString &text, int kind, bool success, bool flag, int timeoutMs, bool style)
{
    if (text.isEmpty())
        return;
    // The title style is 2 for success and 3 for failure.
    Widget_Popup *popup = create(timeoutMs, flag, 3 - int(success));
    m_last = popup;
    popup->setTitle(titleOf(kind));
    popup->setCustomstyle(success, style);
    if (popup->setText(text, kind))
        placeAndShow(popup);
    else
        delete popup;
}

Model_MsgHelper &Model_MsgHelper::operator<<(const QString &text)
{
    Popup(text, 0, true, false, kDefaultTimeoutMs, true);
    return *this;
}

void Model_MsgHelper::setMsg(const QString &text, int ok, bool style)
{
    Popup(text, 0, ok != 0, false, kDefaultTimeoutMs, style);
}

void Model_MsgHelper::Popinfo(const QString &text, int kind)
{
    // A hidden pop-up that still exists does not block a new one; m_info then moves on to the new
    // one.
    if (text.isEmpty() || (m_info && !m_info->isHidden()))
        return;
    Widget_Popup *popup = create(kInfoTimeoutMs, false, 0);
    m_info = popup;
    popup->setTitle(QString());
    if (popup->setText(text, kind)) {
        popup->setCustomstyle(true, true);
        placeAndShow(popup);
    } else {
        delete popup;
    }
}

void Model_MsgHelper::NoticeInfo(const QString &title, const QString &text, int prompt, int timeoutMs)
{
    Widget_Popup *popup = create(timeoutMs, false, 0);
    m_last = popup;
    popup->setpromptInfo(prompt);
    popup->setCustomstyle(prompt == 2, true);
    popup->setTitle(title);
    if (!popup->setText(text, 0)) {
        delete popup;
        return;
    }
    popup->setFixedSize(400, 200);
    popup->raise();
    // Runs an event loop of its own, so other slots, including this helper's, can run before
    // NoticeInfo() returns.
    popup->exec();
}

void Model_MsgHelper::PopAlarmPoint(const QString &text, int kind, bool success, bool flag, int timeoutMs,
                                    bool style)
{
    if (text.isEmpty())
        return;
    // Reuse needs both a count above 0 and a pop-up that still exists. On reuse, text, title and
    // look are renewed, while timeoutMs and flag count only at creation.
    if (m_alarmCount == 0 || !m_alarm) {
        m_alarm = create(timeoutMs, flag, 3 - int(success));
        m_alarmCount = 1;
        // qMax keeps the count at 0 or above if HideWidget arrives more than once.
        connect(m_alarm, &Widget_Popup::HideWidget, this, [this] { m_alarmCount = qMax(0, m_alarmCount - 1); });
    }
    Widget_Popup *popup = m_alarm;
    popup->setTitle(titleOf(kind));
    if (popup->setText(text, kind)) {
        popup->setCustomstyle(success, style);
        placeAndShow(popup);
    } else {
        delete popup;
        m_alarmCount = 0;
    }
}

void Model_MsgHelper::WriteLine(const QString &text)
{
    emit writeLineRequest(text);
}

void Model_MsgHelper::supportFaceAlarmResp()
{
    emit showFaceAlarm();
}

Model_MsgHelper *Msg()
{
    return KXKitServices::getMsgHelper();
}

// Takes and returns a pointer, so texts can be chained even when the helper is null.
Model_MsgHelper *operator<<(Model_MsgHelper *helper, const QString &text)
{
    if (helper)
        *helper << text;
    else
        KXDebugLine(QtWarningMsg).noquote() << "No message helper for:" << text;
    return helper;
}
