// kit-gallery: shows the widget kit's widgets in their states, or writes them as screenshots.
//   kit-gallery [--flag N]... [--language FILE] [--shots DIR]
// The string table is the one beside the program (Language/, as the client picks it) unless --language names
// one.
// --shots writes DIR/<widget>.png and DIR/report.txt (the checking report) and exits 1 when the report or
// a shot has a problem, 0 otherwise. --flag sets a customer flag before anything is built.
#include <QApplication>
#include <QCommandLineParser>
#include <QDir>
#include <QFile>
#include <QTextStream>

#include "widgets/CXmlLanguage.h"
#include "settings/KXAppSettings.h"
#include "widgets/KXCheckingMode.h"
#include "widgets/KXKitServices.h"
#include "shell/KXLanguage.h"
#include "KitGallery.h"
#include "widgets/ResFun.h"
#include "../../platform/include/kxplatform/GraphicsDrivers.h"

int main(int argc, char **argv)
{
    // The help needs no display: without one, Qt's platform would end the program before it is printed.
    for (int i = 1; i < argc; ++i)
        if (qstrcmp(argv[i], "--help") == 0 || qstrcmp(argv[i], "-h") == 0)
            qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const kxplatform::GraphicsDriversKept keepDrivers;
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("The widget kit in its states."));
    parser.addHelpOption();
    const QCommandLineOption shots(QStringLiteral("shots"), QStringLiteral("Write screenshots into <dir>."),
                                   QStringLiteral("dir"));
    const QCommandLineOption flag(QStringLiteral("flag"), QStringLiteral("Set customer flag <n> first."),
                                  QStringLiteral("n"));
    const QCommandLineOption language(
        QStringLiteral("language"),
        QStringLiteral("String table (default: the language's table in Language/ beside the program)."),
        QStringLiteral("file"));
    parser.addOptions({shots, flag, language});
    parser.process(app);

    QTextStream err(stderr);
    for (const QString &value : parser.values(flag)) {
        bool ok = false;
        const int number = value.toInt(&ok);
        if (!ok || number < 0 || number >= KXAppSettings::kFlagCount) {
            err << "kit-gallery: no customer flag " << value << '\n';
            return 2;
        }
        KXAppSettings::instance()->setFlag(number, true);
    }

    KXCheckingMode::enable();
    installKitFontSubstitutions();
    // Without --language the table is chosen as the client chooses its own, in the program's folder.
    KXAppSettings *settings = KXAppSettings::instance();
    InitXmlLanguage(parser.isSet(language)
                        ? parser.value(language)
                        : kxLanguageFiles(settings->m_languageCurrent.uintValue(),
                                          QCoreApplication::applicationDirPath(), *settings)
                              .stringTable);
    QFile sheet(ResFun::GetResUrlByName(QStringLiteral("Kestrova_gray1"), ResFun::Qss, true));
    if (sheet.open(QIODevice::ReadOnly)) {
        const QString text = QString::fromUtf8(sheet.readAll());
        KXCheckingMode::checkStyleSheet(text, QStringLiteral("application style sheet"));
        app.setStyleSheet(text);
    }

    int code = 0;
    {
        KitGallery gallery;
        if (parser.isSet(shots)) {
            const QStringList problems = gallery.writeShots(parser.value(shots));
            for (const QString &problem : problems)
                err << problem << '\n';
            code = problems.isEmpty() ? 0 : 1;
        } else {
            std::unique_ptr<QWidget> window = gallery.window();
            window->show();
            code = app.exec();
        }
    }
    UnInitXmlLanguage();
    return code;
}
