#pragma once

#include "widgets/Widget_DialogBase.h"

class QLabel;

/** The About box's form. */
struct Ui_Widget_About
{
    QLabel *m_LabIcon = nullptr;
    QLabel *m_NameLab = nullptr;
    QLabel *m_LabName = nullptr;
    QLabel *m_VersionLab = nullptr;
    QLabel *m_LabVersion = nullptr;
    QLabel *m_EmailLab = nullptr;
    QLabel *m_LabEmail = nullptr;

    void setupUi(QWidget *about);
};

/** The About box content: icon, program name and version, and a support e-mail line for the variant
 *  that has one. Shown in a Dialog_Base by its opener. GUI thread only. */
class Widget_About : public Widget_DialogBase
{
    Q_OBJECT
public:
    /** Texts of the customer variant with its own product name and support address. */
    static const char *const kCustomerProductName;
    static const char *const kCustomerSupportMail;

    explicit Widget_About(QWidget *parent = nullptr);
    ~Widget_About() override;

    /** The program's file name without its directory and without any ".exe". */
    static QString programName(const QString &filePath);

    const Ui_Widget_About *form() const { return ui; }

private:
    Ui_Widget_About *ui;
};
