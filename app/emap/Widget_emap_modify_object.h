#pragma once

#include "widgets/Widget_DialogBase.h"

class KXEmapObject;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;

/** The settings of one placed object: its name and colour, and for a hot spot its camera picture. It
 *  reports every change through its signals and stores nothing; the map editor shows the changes at once
 *  and stores them on Yes. The record is read at construction only. Thread: GUI thread. */
class Widget_emap_modify_object : public Widget_DialogBase
{
    Q_OBJECT
public:
    Widget_emap_modify_object(const KXEmapObject *object, QWidget *parent = nullptr);
    explicit Widget_emap_modify_object(QWidget *parent = nullptr);
    ~Widget_emap_modify_object() override;

    QString getObjectName() const;
    /** The chosen colour's key ("red"...); empty with no choice. */
    QString getColorName() const;
    void setStyle() {}

    QLineEdit *nameEdit() const { return m_name; }
    QComboBox *colourBox() const { return m_colour; }
    QComboBox *pictureBox() const { return m_picture; }
    QLabel *pictureLabel() const { return m_picLabel; }
    QPushButton *yesButton() const { return m_yes; }
    QPushButton *cancelButton() const { return m_cancel; }

public slots:
    void yes();
    void cancel();

signals:
    void textColorChange(const QString &text);
    void objectNameChange(const QString &text);
    void picTypeChange(int type);

private:
    void buildForm();
    void showRecord(const KXEmapObject *object);

    QLabel *m_nameLabel = nullptr;
    QLineEdit *m_name = nullptr;
    QLabel *m_linkLabel = nullptr;
    QListWidget *m_list = nullptr;
    QLabel *m_colourLabel = nullptr;
    QComboBox *m_colour = nullptr;
    QLabel *m_picLabel = nullptr;
    QComboBox *m_picture = nullptr;
    QPushButton *m_yes = nullptr;
    QPushButton *m_cancel = nullptr;
};
