#pragma once

#include "domain/system/QmlSingleton.h"

#include <QList>
#include <QObject>
#include <QQmlEngine>
#include <QString>

namespace tovira::theme {

// The glyphs of the application's icon font "ToviraIcons", one name per code point the screens use.
// Views write `ToviraIcons.close` with `font.family: ToviraIcons.family` rather than a bare code
// point, so that a code point missing from the font shows up in one place (tests check the font
// against this list and against every literal in the sources).
class ToviraIcons : public QObject, public system::ProcessSingleton<ToviraIcons>
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

#define TOVIRA_ICON(name, codePoint)                                                                         \
    Q_PROPERTY(QString name READ name CONSTANT)                                                              \
                                                                                                             \
public:                                                                                                      \
    static constexpr char16_t name##CodePoint = codePoint;                                                   \
    static QString name()                                                                                    \
    {                                                                                                        \
        return QString(QChar(codePoint));                                                                    \
    }                                                                                                        \
                                                                                                             \
private:

    TOVIRA_ICON(errorNotice, 0xE80E)
    TOVIRA_ICON(sendNarrow, 0xE827)
    TOVIRA_ICON(accountDropDown, 0xE82A)
    TOVIRA_ICON(groupCollapsed, 0xE836)
    TOVIRA_ICON(groupExpanded, 0xE838)
    TOVIRA_ICON(calendar, 0xE88D)
    TOVIRA_ICON(close, 0xE8C6)
    TOVIRA_ICON(textBackground, 0xE8DD)
    TOVIRA_ICON(composeWithAi, 0xE8EB)
    TOVIRA_ICON(draftTab, 0xE8FC)
    TOVIRA_ICON(dropZone, 0xE91D)
    TOVIRA_ICON(compose, 0xE924)
    TOVIRA_ICON(clearFormatting, 0xE937)
    TOVIRA_ICON(passwordHidden, 0xE93D)
    TOVIRA_ICON(passwordVisible, 0xE93E)
    TOVIRA_ICON(pin, 0xE94A)
    TOVIRA_ICON(move, 0xE952)
    TOVIRA_ICON(forward, 0xE964)
    TOVIRA_ICON(download, 0xE9B4)
    TOVIRA_ICON(infoNotice, 0xE9B5)
    TOVIRA_ICON(logOut, 0xE9DF)
    TOVIRA_ICON(maximize, 0xE9ED)
    TOVIRA_ICON(chat, 0xEA03)
    TOVIRA_ICON(minimize, 0xEA16)
    TOVIRA_ICON(themeLight, 0xEA2C)
    TOVIRA_ICON(attachment, 0xEA56)
    TOVIRA_ICON(search, 0xEAC1)
    TOVIRA_ICON(sentMenu, 0xEACE)
    TOVIRA_ICON(send, 0xEACF)
    TOVIRA_ICON(email, 0xEAFA)
    TOVIRA_ICON(draftMenu, 0xEAFB)
    TOVIRA_ICON(pinnedTab, 0xEAFE)
    TOVIRA_ICON(sentTab, 0xEAFF)
    TOVIRA_ICON(themeDark, 0xEB12)
    TOVIRA_ICON(senderMark, 0xEB17)
    TOVIRA_ICON(tasks, 0xEB1A)
    TOVIRA_ICON(bold, 0xEB25)
    TOVIRA_ICON(italic, 0xEB26)
    TOVIRA_ICON(underline, 0xEB27)
    TOVIRA_ICON(successNotice, 0xEB28)
    TOVIRA_ICON(trash, 0xEB39)
    TOVIRA_ICON(spam, 0xEB73)
#undef TOVIRA_ICON

    Q_PROPERTY(QString family READ family CONSTANT)

public:
    // The one object, as every singleton; the font is registered when a view first asks for it.
    static ToviraIcons *create(QQmlEngine *engine, QJSEngine *scriptEngine);

    static QString family()
    {
        return QStringLiteral("ToviraIcons");
    }
    static QString fontResource()
    {
        return QStringLiteral(":/assets/fonts/ToviraIcons.ttf");
    }
    // Every code point named above, in ascending order.
    static QList<char16_t> codePoints();

    // Registers the font with the application's font database, once. Needs a GUI application;
    // returns false (and logs) when the font cannot be loaded.
    static bool loadFont();

private:
    ToviraIcons() = default;
    friend class system::ProcessSingleton<ToviraIcons>;
};

} // namespace tovira::theme
