// Notes the text of every message pop-up the application shows while the watch is installed, so a test can
// check what the operator was told.
#pragma once
#include <QCoreApplication>
#include <QEvent>
#include <QObject>
#include <QStringList>

#include "widgets/Widget_Popup.h"

namespace kxtest {

class PopupWatch : public QObject
{
public:
    void start()
    {
        m_texts.clear();
        qApp->installEventFilter(this);
    }
    void stop() { qApp->removeEventFilter(this); }
    const QStringList &texts() const { return m_texts; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Show)
            if (auto *popup = qobject_cast<Widget_Popup *>(watched))
                m_texts << popup->text();
        return false;
    }

private:
    QStringList m_texts;
};

inline PopupWatch &popupWatch()
{
    static PopupWatch watch;
    return watch;
}

} // namespace kxtest
