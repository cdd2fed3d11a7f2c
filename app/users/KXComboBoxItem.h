#pragma once

#include <QWidget>

class QLabel;
class SSToolButton;

/** One row of a KXComboBox pop-up: the entry's text and a close button. GUI thread. */
class KXComboBoxItem : public QWidget
{
    Q_OBJECT
public:
    KXComboBoxItem(const QString &text, qint64 key, QWidget *parent = nullptr);

    qint64 getItemData() const { return m_key; }
    QString getItemStr() const;
    SSToolButton *closeButton() const { return m_close; }

signals:
    void SignalRemoveItem(qint64 data);
    void SignalShowItem(qint64 data);

protected:
    void mousePressEvent(QMouseEvent *event) override;

private:
    qint64 m_key;
    QLabel *m_label;
    SSToolButton *m_close;
};
