/*
 * Translates a colour between its stored key, its shown text and its icon through one table, which
 * also resolves rows that hold a translated name.
 */
#include "KXEmapColors.h"

#include "shell/Model_ServiceLocator.h"
#include "widgets/CXmlLanguage.h"

namespace {

// The row number is the index callers pass: entry 2 is "red", with text 1208 and icon 0.
const struct
{
    const char *key;
    int textId;
    int iconIndex;
} kColours[KXEmapColors::kCount] = {{"green", 1206, 1}, {"white", 1207, 6}, {"red", 1208, 0},  {"yellow", 1209, 4},
                                    {"gray", 1210, 2},  {"blue", 1211, 5},  {"black", 1212, 3}};

} // namespace

namespace KXEmapColors {

QString key(int i)
{
    return i >= 0 && i < kCount ? QLatin1String(kColours[i].key) : QString();
}

QString text(int i)
{
    return i >= 0 && i < kCount ? LoadStringFromID(kColours[i].textId) : QString();
}

QIcon icon(int i)
{
    return i >= 0 && i < kCount ? Model_ServiceLocator::getColorIcon(kColours[i].iconIndex) : QIcon();
}

QString keyOf(const QString &stored)
{
    const QString trimmed = stored.trimmed();
    for (int i = 0; i < kCount; ++i) {
        if (trimmed.compare(key(i), Qt::CaseInsensitive) == 0)
            return key(i);
        // A colour without a text is skipped, as an empty stored value would otherwise match it.
        const QString shown = text(i);
        if (!shown.isEmpty() && trimmed.compare(shown, Qt::CaseInsensitive) == 0)
            return key(i);
    }
    return stored;
}

QColor colourOf(const QString &stored)
{
    return QColor(keyOf(stored));
}

} // namespace KXEmapColors
