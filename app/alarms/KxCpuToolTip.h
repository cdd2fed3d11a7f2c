#pragma once

#include <QFrame>

class QLabel;

/** The hover window of the host load gauge: who is logged in (the account, or the device in device-login
 *  mode) and since when. GUI thread only. */
class KxCpuToolTip : public QFrame
{
public:
    explicit KxCpuToolTip(QWidget *parent = nullptr);

    /** Fills the rows from the current login: the account's name and last login time, or the login device's
     *  address and login time. */
    void refresh();

    QLabel *labelA() const { return m_labelA; }
    QLabel *valueA() const { return m_valueA; }
    QLabel *labelB() const { return m_labelB; }
    QLabel *valueB() const { return m_valueB; }
    QLabel *valueC() const { return m_valueC; }

private:
    QLabel *m_labelA;
    QLabel *m_labelB;
    QLabel *m_valueA;
    QLabel *m_valueB;
    QLabel *m_valueC;
};
