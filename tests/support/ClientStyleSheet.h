#pragma once

#include <QApplication>
#include <QFile>
#include <QString>

#include "widgets/ResFun.h"

namespace kxtest {

/** The program's own style sheet on the whole application for one scope, as the client runs with it: pages
 * are judged by what the operator sees, and the sheet decides many of their colours. */
class ClientStyleSheet
{
public:
    ClientStyleSheet()
    {
        QFile sheet(ResFun::GetResUrlByName(QStringLiteral("Kestrova_gray1"), ResFun::Qss, true));
        m_loaded = sheet.open(QIODevice::ReadOnly);
        if (m_loaded)
            qApp->setStyleSheet(QString::fromUtf8(sheet.readAll()));
    }
    ~ClientStyleSheet() { qApp->setStyleSheet(QString()); }
    ClientStyleSheet(const ClientStyleSheet &) = delete;
    ClientStyleSheet &operator=(const ClientStyleSheet &) = delete;

    bool loaded() const { return m_loaded; }

private:
    bool m_loaded = false;
};

} // namespace kxtest
