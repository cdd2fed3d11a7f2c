#pragma once

#include <QDateTime>
#include <QDateTimeEdit>
#include <QPointer>

#include "KxDateTimeEditPopup.h"
/** A date-time field whose drop-down area (the rightmost 17 pixels) opens the kit's pop-up; OK in the
 *  pop-up sets the field and emits dateChangeEvent. The pop-up is a top-level window that lives and dies
 *  with the editor. GUI thread only. */
class KxDateTimeEdit : public QDateTimeEdit
{
    Q_OBJECT
public:
    /** Presses closer than this to the last hide of the pop-up do not reopen it. */
    static constexpr qint64 kReopenGuardMs = 300;

    explicit KxDateTimeEdit(QWidget *parent = nullptr);
    ~KxDateTimeEdit() override;

    KxDateTimeEditPopup *popup() const { return m_popup; }

public slots:
    void currentDateTimeChanged(const QDateTime &datetime);

signals:
    void dateChangeEvent(const QDateTime &endTime);

protected:
    void mousePressEvent(QMouseEvent *event) override;

private:
    QPointer<KxDateTimeEditPopup> m_popup;
};
