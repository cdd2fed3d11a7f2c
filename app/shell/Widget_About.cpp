/*
 * Fills a small box with an icon, the program name, the version and, for one customer variant, a
 * support mail line. The form struct first creates the labels and layouts with placeholder texts;
 * the constructor then writes the real texts over them, taken from LoadStringFromID, the
 * executable's path and the settings. All of this is decided once in the constructor, so a later
 * change of settings does not reach an open box.
 */
#include "Widget_About.h"

#include <QCoreApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "widgets/CXmlLanguage.h"
#include "settings/KXAppSettingItemBase.h"
#include "settings/KXAppSettings.h"
#include "settings/KXSharedSettings.h"
#include "widgets/ResFun.h"

// Both texts are shown through QLatin1String, so they must stay within Latin-1; UTF-8 bytes would
// come out as wrong characters.
const char *const Widget_About::kCustomerProductName = "Vigilant Harbor Client";
const char *const Widget_About::kCustomerSupportMail = "support@vigilant-harbor.example";

void Ui_Widget_About::setupUi(QWidget *about)
{
    about->setObjectName(QStringLiteral("Mydialogwidget"));
    about->resize(281, 134);
    auto *outer = new QHBoxLayout(about);
    outer->setSpacing(0);
    outer->setContentsMargins(0, 0, 0, 0);
    // This spacer and its twin at the end take up spare width equally, which keeps the column
    // centred; the two vertical ones do the same for height.
    outer->addItem(new QSpacerItem(69, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    auto *column = new QVBoxLayout();
    column->setSpacing(0);
    column->addItem(new QSpacerItem(20, 40, QSizePolicy::Minimum, QSizePolicy::Expanding));
    auto *row = new QHBoxLayout();
    row->setSpacing(9);
    m_LabIcon = new QLabel(about);
    m_LabIcon->setObjectName(QStringLiteral("m_LabIcon"));
    m_LabIcon->setFixedSize(48, 48);
    m_LabIcon->setScaledContents(true);
    row->addWidget(m_LabIcon);
    auto *grid = new QGridLayout();
    grid->setHorizontalSpacing(9);
    const auto label = [about](const char *name, const char *text) {
        auto *l = new QLabel(QLatin1String(text), about);
        l->setObjectName(QLatin1String(name));
        return l;
    };
    m_NameLab = label("m_NameLab", "Name");
    m_LabName = label("m_LabName", "");
    m_VersionLab = label("m_VersionLab", "Version");
    m_LabVersion = label("m_LabVersion", "");
    m_EmailLab = label("m_EmailLab", "Email");
    m_LabEmail = label("m_LabEmail", "");
    grid->addWidget(m_NameLab, 0, 0);
    grid->addWidget(m_LabName, 0, 1);
    grid->addWidget(m_VersionLab, 1, 0);
    grid->addWidget(m_LabVersion, 1, 1);
    grid->addWidget(m_EmailLab, 2, 0);
    grid->addWidget(m_LabEmail, 2, 1);
    row->addLayout(grid);
    column->addLayout(row);
    column->addItem(new QSpacerItem(20, 40, QSizePolicy::Minimum, QSizePolicy::Expanding));
    outer->addLayout(column);
    outer->addItem(new QSpacerItem(69, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
}

// Takes the part after the last '/' and removes each case-sensitive ".exe" from it:
// "C:/app/Client.exe" gives "Client", while "Client.EXE" stays whole. A path written with
// backslashes is not split.
QString Widget_About::programName(const QString &filePath)
{
    return filePath.section(QLatin1Char('/'), -1).remove(QStringLiteral(".exe"), Qt::CaseSensitive);
}

Widget_About::Widget_About(QWidget *parent) : Widget_DialogBase(parent), ui(new Ui_Widget_About)
{
    ui->setupUi(this);
    ui->m_NameLab->setText(LoadStringFromID(761));
    ui->m_VersionLab->setText(LoadStringFromID(906));
    ui->m_EmailLab->setText(LoadStringFromID(907));

    const QString prefix = QStringLiteral(":  ");
    ui->m_LabName->setText(prefix + programName(QCoreApplication::applicationFilePath()));
    const KXSharedSettings *settings = KXAppSettingItemBase::settings();
    const QString version =
        settings ? settings->value(QStringLiteral("function-customize/version"), QStringLiteral("1.0.0"))
                       .toString()
                 : QStringLiteral("1.0.0");
    ui->m_LabVersion->setText(prefix + version);

    const KXAppSettings *app = KXAppSettings::instance();
    // Replaces the name set above, so it has to run after that line.
    if (app && app->flag(KXAppSettings::customerProductName))
        ui->m_LabName->setText(QLatin1String(kCustomerProductName));
    ui->m_LabIcon->setPixmap(QPixmap(ResFun::GetImageFromFile(QStringLiteral("app.png"))));
    const bool mail = app && app->flag(KXAppSettings::customerSupportMail);
    if (mail)
        ui->m_LabEmail->setText(prefix + QLatin1String(kCustomerSupportMail));
    // Caption and address are switched together; without the settings object or the flag the whole
    // line disappears.
    ui->m_EmailLab->setVisible(mail);
    ui->m_LabEmail->setVisible(mail);
}

Widget_About::~Widget_About()
{
    // The struct only holds pointers. The labels are children of this widget and are destroyed by
    // the QWidget base afterwards.
    delete ui;
}
