/*
 * Builds resource paths by joining strings. The picture and icon functions choose a row of kKinds
 * and meet in GetResUrlByName(), while the HTML ones use fixed folders without a theme. strTheme
 * is read at each call, so changing it affects only paths built afterwards. Paths to compiled-in
 * resources are reported to KXCheckingMode on the way out; a skin file found on disk is not.
 */
#include "ResFun.h"

#include "KXCheckingMode.h"
#include "settings/KXDebugLine.h"

#include <QCoreApplication>
#include <QDebug>
#include <QFileInfo>

#include <iterator>

QString ResFun::strTheme = QStringLiteral("darkgreen");

namespace {
// The parts of one kind's path. For Png, the name "model/grp_online" with its suffix becomes
// ":/png/res/darkgreen/png/model/grp_online.png".
struct KindPath
{
    const char *folder; // between ":/" and the theme
    const char *below;  // after the theme
    const char *suffix;
};

// Indexed by ResFun::Kind; GIF and BMP pictures share the PNG folder.
constexpr KindPath kKinds[] = {
    {"png/res/", "/png/", ".png"},   {"icon/res/", "/icon/", ".icon"}, {"qss/res/", "/", ".qss"},
    {"png/res/", "/png/", ".gif"},   {"png/res/", "/png/", ".bmp"},
};

// Hands the path back unchanged, so that a return statement can wrap it.
QString checked(const QString &path)
{
    KXCheckingMode::checkResource(path);
    return path;
}
} // namespace

QString ResFun::GetResUrlByName(const QString &name, int kind, bool withSuffix)
{
    // The upper bound follows the table, so a new Kind needs its row at the position of its enum
    // value.
    if (kind < 0 || kind >= int(std::size(kKinds)))
        return QString();
    const KindPath &k = kKinds[kind];
    QString path = QStringLiteral(":/") + QLatin1String(k.folder) + strTheme + QLatin1String(k.below) + name;
    if (withSuffix)
        path += QLatin1String(k.suffix);
    return checked(path);
}

QString ResFun::GetPngResUrlByName(const QString &name, bool withSuffix)
{
    return GetResUrlByName(name, Png, withSuffix);
}

QString ResFun::GetGifResUrlByName(const QString &name, bool withSuffix)
{
    return GetResUrlByName(name, Gif, withSuffix);
}

QString ResFun::GetBmpResUrlByName(const QString &name, bool withSuffix)
{
    return GetResUrlByName(name, Bmp, withSuffix);
}

QString ResFun::GetIconResUrlByName(const QString &name, bool withSuffix)
{
    return GetResUrlByName(name, Icon, withSuffix);
}

QString ResFun::GetQrcHtml(const QString &name, bool withSuffix)
{
    QString url = QStringLiteral("qrc:/html/html/") + name;
    if (withSuffix)
        url += QLatin1String(".html");
    KXDebugLine() << "html:" << name << url;
    // For the name "a" with its suffix, "qrc:/html/html/a.html" becomes ":/html/html/a.html".
    KXCheckingMode::checkResource(url.mid(3)); // the resource path behind "qrc"
    return url;
}

QString ResFun::GetHtmlImage(const QString &name, bool withSuffix)
{
    QString path = QStringLiteral(":/html/html/image/") + name;
    if (withSuffix)
        path += QLatin1String(".png");
    return checked(path);
}

QString ResFun::GetImageFromFile(const QString &fileName)
{
    // The same name serves both places, so it must carry its own suffix: "a.png" is sought as
    // skin/a.png, then becomes ":/png/res/darkgreen/png/a.png".
    const QString skinned = QCoreApplication::applicationDirPath() + QLatin1String("/skin/") + fileName;
    if (QFileInfo::exists(skinned))
        return skinned;
    return GetResUrlByName(fileName, Png, false);
}

QIcon ResFun::GetWindowIcon(const QString &fileName)
{
    return QIcon(GetImageFromFile(fileName));
}

void ResFun::SetCurTheme(int)
{
    strTheme = QStringLiteral("darkgreen");
}
