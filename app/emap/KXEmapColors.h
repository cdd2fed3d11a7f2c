#pragma once

#include <QColor>
#include <QIcon>
#include <QString>

/** The seven object colours of the e-map dialogs. A colour is stored as its English key ("green"), which
 *  Qt's colour parsing understands in every language, and shown as the language's text. */
namespace KXEmapColors {

constexpr int kCount = 7;
/** Key, shown text and icon of entry i, in the hot region dialog's order (green first). */
QString key(int i);
QString text(int i);
QIcon icon(int i);
/** The key of a stored colour: a key in any case, or the text of a colour in the current language, as
 *  older rows may hold; anything else is returned unchanged. */
QString keyOf(const QString &stored);
/** The colour a stored colour draws in. */
QColor colourOf(const QString &stored);

} // namespace KXEmapColors
