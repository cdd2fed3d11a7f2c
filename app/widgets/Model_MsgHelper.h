#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include "Widget_Popup.h"

/** The operator's feedback: self-closing pop-ups at the bottom right of the screen (Popup, Popinfo,
 *  PopAlarmPoint) and the modal start-up notice (NoticeInfo). Pop-ups delete themselves once closed; the
 *  helper only watches them, and deletes those still open when it is destroyed. GUI thread only. */
class Model_MsgHelper : public QObject
{
    Q_OBJECT
public:
    explicit Model_MsgHelper(QObject *parent = nullptr);
    ~Model_MsgHelper() override;

    /** Shows text as kind (0 message, 1 picture, 2 record, 3 other file) with the success or failure look,
     *  closing after timeoutMs. An empty text, or a path whose suffix does not fit kind, shows nothing. */
    void Popup(const QString &text, int kind, bool success, bool flag, int timeoutMs, bool style);
    /** Popup(text, 0, true, false, 3000, true). */
    Model_MsgHelper &operator<<(const QString &text);
    /** Popup(text, 0, ok != 0, false, 3000, style). */
    void setMsg(const QString &text, int ok, bool style);
    /** An information pop-up closing after 6000 ms; dropped while the previous one is still shown. */
    void Popinfo(const QString &text, int kind);
    /** A modal 400 x 200 notice; prompt 2 has the success look. Blocks: until it closes. */
    void NoticeInfo(const QString &title, const QString &text, int prompt, int timeoutMs);
    /** Like Popup, but reuses the alarm pop-up while it is shown. */
    void PopAlarmPoint(const QString &text, int kind, bool success, bool flag, int timeoutMs, bool style);
    /** Emits writeLineRequest(text). */
    void WriteLine(const QString &text);

    Widget_Popup *lastPopup() const { return m_last; }
    Widget_Popup *infoPopup() const { return m_info; }
    Widget_Popup *alarmPopup() const { return m_alarm; }
    int alarmCount() const { return m_alarmCount; }

public slots:
    /** Relays a device's notice that it supports face alarms. */
    void supportFaceAlarmResp();

signals:
    void writeLineRequest(QString text);
    void showFaceAlarm();

private:
    Widget_Popup *create(int timeoutMs, bool flag, int titleStyle);
    static void placeAndShow(Widget_Popup *popup);
    static QString titleOf(int kind);

    QPointer<Widget_Popup> m_last;
    QPointer<Widget_Popup> m_info;
    QPointer<Widget_Popup> m_alarm;
    int m_alarmCount = 0;
    QList<QPointer<Widget_Popup>> m_open; // every pop-up made here that may still exist
};

/** The message helper the kit was given (KXKitServices); null when none was. */
Model_MsgHelper *Msg();

/** Msg() << text: the pop-up of operator<<; without a helper the text goes to the log instead. */
Model_MsgHelper *operator<<(Model_MsgHelper *helper, const QString &text);
