/*
 * Builds a font from a family name, with a Noto CJK family placed last so that Chinese text has a
 * fallback.
 */
#include "ui/fonts.h"

#include <QFontDatabase>
#include <QStringList>

namespace kestrel {

QFont uiFont(const char* family, int pointSize) {
    const QString name = QString::fromUtf8(family != nullptr ? family : "");
    // Decided by the name alone, so it also works for a family that is not installed; an empty
    // name counts as sans.
    const bool serif = name == QStringLiteral("宋体") || name.contains(QStringLiteral("Serif")) ||
                       name.contains(QStringLiteral("Song")) ||
                       name.contains(QStringLiteral("Ming"));
    const QString fallback =
        serif ? QStringLiteral("Noto Serif CJK SC") : QStringLiteral("Noto Sans CJK SC");
    QFont font;
    if (!name.isEmpty() && QFontDatabase::families().contains(name)) {
        font.setFamilies({name, fallback});
    } else {
        font.setFamilies({fallback});
    }
    font.setStyleHint(serif ? QFont::Serif : QFont::SansSerif);
    // A size of zero or less keeps the default font's size.
    if (pointSize > 0) font.setPointSize(pointSize);
    return font;
}

}  // namespace kestrel
