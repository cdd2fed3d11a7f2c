#pragma once

#include "widgets/Widget_DialogBase.h"

class QBarcode;
class QLineEdit;

/** Dialog content that shows a P2P device ID as text (read-only, selectable) and as a QR code. The
 *  opener puts it in a Dialog_Base with its own title. GUI thread only. */
class Widget_QBarcode : public Widget_DialogBase
{
    Q_OBJECT
public:
    explicit Widget_QBarcode(QWidget *parent = nullptr);
    ~Widget_QBarcode() override;

    /** Shows id in the field and as the code. */
    void InitWindows(const QString &id);
    QBarcode *barcode() const { return m_pQBarcode; }

private:
    QLineEdit *m_pP2PShowEdit;
    QBarcode *m_pQBarcode;
};
