#pragma once

#include <QIcon>
#include <QString>

/** Paths of the themed resources compiled into the program, from short names such as
 *  "home/Header/TitleBar_bk". No function checks that the resource exists, except that checking mode
 *  records the paths that name nothing.
 *  Thread: GUI thread. */
class ResFun
{
public:
    /** Resource kinds of GetResUrlByName. */
    enum Kind : int { Png = 0, Icon = 1, Qss = 2, Gif = 3, Bmp = 4 };

    ResFun() = default;

    /** The prefix of kind, name, then the kind's suffix when withSuffix; empty for a kind outside 0 to 4. */
    static QString GetResUrlByName(const QString &name, int kind, bool withSuffix);
    static QString GetPngResUrlByName(const QString &name, bool withSuffix);
    static QString GetGifResUrlByName(const QString &name, bool withSuffix);
    static QString GetBmpResUrlByName(const QString &name, bool withSuffix);
    static QString GetIconResUrlByName(const QString &name, bool withSuffix);
    /** "qrc:/html/html/" + name (+ ".html"); writes one debug line. */
    static QString GetQrcHtml(const QString &name, bool withSuffix);
    /** ":/html/html/image/" + name (+ ".png"). */
    static QString GetHtmlImage(const QString &name, bool withSuffix);
    /** The file "skin/<fileName>" beside the executable when it exists (checked at every call), else the
     *  themed PNG path of fileName as given. */
    static QString GetImageFromFile(const QString &fileName);
    static QIcon GetWindowIcon(const QString &fileName);
    /** Sets the theme to "darkgreen", whatever the argument. */
    static void SetCurTheme(int theme);

    static QString strTheme;
};
