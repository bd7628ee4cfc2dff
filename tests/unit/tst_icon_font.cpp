// The icon font has a glyph, with an outline, at every code point the application uses: the named
// list the views go through, and every code point written literally anywhere in the sources.

#include "theme/ThemeState.h"
#include "theme/ToviraIcons.h"

#include <QDirIterator>
#include <QFile>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QPainterPath>
#include <QRawFont>
#include <QRegularExpression>
#include <QTest>

#include <set>

using tovira::theme::ToviraIcons;

namespace {

QRawFont iconFont()
{
    QFile file(ToviraIcons::fontResource());
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QRawFont(file.readAll(), 25);
}

// Code point -> where it was found, for every private-use literal in the application's sources.
std::map<char16_t, QString> literalCodePoints(const QString &root)
{
    std::map<char16_t, QString> found;
    // "\uE80E" in QML and JavaScript; QChar(0xE80E), char16_t(0xE80E), TOVIRA_ICON(x, 0xE80E) in C++.
    static const QRegularExpression escaped(
        QStringLiteral(R"(\\u([Ee][0-9A-Fa-f]{3}|[Ff][0-8][0-9A-Fa-f]{2}))"));
    static const QRegularExpression hex(
        QStringLiteral(R"((?:QChar|char16_t|TOVIRA_ICON)\s*\([^)]*?\b0x([Ee][0-9A-Fa-f]{3})\b)"));
    QDirIterator it(
        root + QStringLiteral("/app"),
        {QStringLiteral("*.qml"), QStringLiteral("*.js"), QStringLiteral("*.cpp"), QStringLiteral("*.h")},
        QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
            continue;
        const QString text = QString::fromUtf8(file.readAll());
        for (const auto *pattern : {&escaped, &hex}) {
            auto matches = pattern->globalMatch(text);
            while (matches.hasNext()) {
                const auto match = matches.next();
                found.emplace(static_cast<char16_t>(match.captured(1).toUInt(nullptr, 16)),
                              path.mid(root.size() + 1));
            }
        }
    }
    return found;
}

} // namespace

class IconFontTest : public QObject
{
    Q_OBJECT
private slots:
    void loadedUnderItsFamily()
    {
        tovira::theme::ThemeState::instance(); // sets up the look, the font included
        QVERIFY(ToviraIcons::loadFont());
        QVERIFY(QFontDatabase::families().contains(QStringLiteral("ToviraIcons")));
        QVERIFY(iconFont().isValid());
        QCOMPARE(iconFont().familyName(), QStringLiteral("ToviraIcons"));
    }

    void everyNamedIconHasAGlyph()
    {
        const QRawFont font = iconFont();
        const QList<char16_t> points = ToviraIcons::codePoints();
        QCOMPARE(points.size(), 42); // the table of the look: one name per code point
        for (char16_t point : points) {
            const QString text(QChar{point});
            QVERIFY2(font.supportsCharacter(QChar{point}),
                     qPrintable(QStringLiteral("U+%1").arg(int(point), 4, 16)));
            const QList<quint32> glyphs = font.glyphIndexesForString(text);
            QCOMPARE(glyphs.size(), 1);
            QVERIFY2(glyphs.first() != 0,
                     qPrintable(QStringLiteral("U+%1 is .notdef").arg(int(point), 4, 16)));
            QVERIFY2(!font.pathForGlyph(glyphs.first()).isEmpty(),
                     qPrintable(QStringLiteral("U+%1 has no outline").arg(int(point), 4, 16)));
        }
    }

    void everyLiteralInTheSourcesHasAGlyph()
    {
        const QString root = qEnvironmentVariable("TOVIRA_SOURCE_ROOT");
        if (root.isEmpty())
            QSKIP("TOVIRA_SOURCE_ROOT is not set (run through ctest)");
        const QRawFont font = iconFont();
        const auto literals = literalCodePoints(root);
        QVERIFY2(literals.size() >= 40, "the scan finds the named table at least");
        for (const auto &[point, where] : literals)
            QVERIFY2(font.supportsCharacter(QChar{point}),
                     qPrintable(QStringLiteral("U+%1 used in %2 is not in ToviraIcons")
                                    .arg(int(point), 4, 16)
                                    .arg(where)));
    }

    void noStrayCodePoints()
    {
        // A glyph nobody names is dead weight, and usually a typo on one side.
        const QRawFont font = iconFont();
        const QList<char16_t> named = ToviraIcons::codePoints();
        for (uint point = 0xE000; point <= 0xF8FF; ++point) {
            if (font.supportsCharacter(point))
                QVERIFY2(named.contains(char16_t(point)),
                         qPrintable(QStringLiteral("U+%1 has no name").arg(point, 4, 16)));
        }
    }
};

QTEST_MAIN(IconFontTest)

#include "tst_icon_font.moc"
