#pragma once

#include <QString>
#include <QWidget>

/** A two-picture on/off switch of 50 x 25; a press of any mouse button toggles it. GUI thread only. */
class KXSwitchControl : public QWidget
{
    Q_OBJECT
public:
    explicit KXSwitchControl(QWidget *parent = nullptr);

    /** Paths of the pictures shown unchecked and checked. */
    void setImage(QString uncheckedImage, QString checkedImage);
    /** Changes the state; checkedChanged() only when notify is true and the state changed. */
    void setChecked(bool checked, bool notify);
    bool isChecked() const { return m_checked; }

signals:
    void checkedChanged(bool checked);

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    bool m_checked = false;
    QString m_uncheckedImage;
    QString m_checkedImage;
};
