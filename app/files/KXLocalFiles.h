#pragma once

#include <QStringList>

/** The kinds of file the local files page lists, by extension (lower case, no dot): the pictures and
 *  records the client writes, and its other saved files. Inline, so that the widget kit and the file
 *  naming read them without the page. */
class KXLocalFiles
{
public:
    /** Captured pictures. */
    static QStringList captureSuffixs()
    {
        return {QStringLiteral("jpg"), QStringLiteral("png"), QStringLiteral("bmp"), QStringLiteral("tiff")};
    }
    /** Local records. */
    static QStringList recordSuffixs()
    {
        return {QStringLiteral("rf"), QStringLiteral("mp4"), QStringLiteral("avi"), QStringLiteral("lf")};
    }
    /** Other saved files: exports and log backups. */
    static QStringList fileSuffixs()
    {
        return {QStringLiteral("txt"), QStringLiteral("xml"), QStringLiteral("xlsx")};
    }
};
