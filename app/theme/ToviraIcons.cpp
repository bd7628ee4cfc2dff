/*
 * Registers the icon font with Qt at most once and lists the glyph code points by reading the
 * class's own properties. Both create() and ThemeState's constructor call loadFont(), so whichever
 * comes first does the work.
 */
#include "ToviraIcons.h"

#include "domain/system/DiagnosticLog.h"

#include <QFontDatabase>
#include <QGuiApplication>
#include <QMetaProperty>

#include <algorithm>

namespace tovira::theme {

ToviraIcons *ToviraIcons::create(QQmlEngine *engine, QJSEngine *scriptEngine)
{
    loadFont();
    return ProcessSingleton::create(engine, scriptEngine);
}

QList<char16_t> ToviraIcons::codePoints()
{
    // Read back from the properties, so the list cannot drift from the names.
    QList<char16_t> points;
    // The getters are static, but reading through QMetaProperty needs an object.
    ToviraIcons probe;
    const QMetaObject &meta = staticMetaObject;
    // Starting at propertyOffset() skips what QObject declares, such as objectName.
    for (int i = meta.propertyOffset(); i < meta.propertyCount(); ++i) {
        const QMetaProperty property = meta.property(i);
        if (qstrcmp(property.name(), "family") == 0)
            continue;
        const QString glyph = property.read(&probe).toString();
        if (glyph.size() == 1)
            points << glyph.at(0).unicode();
    }
    std::sort(points.begin(), points.end());
    // unique() only drops neighbours, hence the sort first.
    points.erase(std::unique(points.begin(), points.end()), points.end());
    return points;
}

bool ToviraIcons::loadFont()
{
    // A failed load stores -1, so it is logged once and not retried.
    static int fontId = -2; // -2: not tried yet
    if (fontId != -2)
        return fontId >= 0;
    if (!qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        return false; // no font database without a GUI application; try again later
    fontId = QFontDatabase::addApplicationFont(fontResource());
    if (fontId < 0)
        system::logDiagnostic(QStringLiteral("The icon font %1 could not be loaded.").arg(fontResource()));
    return fontId >= 0;
}

} // namespace tovira::theme
