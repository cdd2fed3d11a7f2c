#pragma once

#include <QWidget>

class QCheckBox;
class QLabel;
class Widget_Record_color;

/** A record-type choice of the search options: a check box, a colour swatch and a label. As a header
 *  box it is three-state and stands for all the others. Its signals report only the operator's clicks.
 *  GUI thread only. */
class Widget_Playback_CheckBox : public QWidget
{
    Q_OBJECT
public:
    explicit Widget_Playback_CheckBox(QWidget *parent = nullptr);

    /** Label text, swatch colour; a header box is three-state. */
    void OnInitDlg(QString text, QColor color, bool header);
    void setCheckedStatus(Qt::CheckState state);
    void setChecked(bool on);
    /** A header box counts as checked only when fully checked. */
    bool isChecked() const;
    Qt::CheckState checkState() const;
    bool isHeader() const { return m_bHeader; }
    QCheckBox *checkBox() const { return m_pCheckBox; }
    QLabel *label() const { return m_pLabel; }
    Widget_Record_color *colorWidget() const { return m_pColorWidget; }

signals:
    void checked(bool on);
    void checkAll(bool on);

private:
    void onClicked();

    QCheckBox *m_pCheckBox = nullptr;
    Widget_Record_color *m_pColorWidget = nullptr;
    QLabel *m_pLabel = nullptr;
    bool m_bHeader = false;
};
