#pragma once

#include "domain/system/QmlSingleton.h"

#include <QColor>
#include <QList>
#include <QObject>
#include <QQmlEngine>
#include <QString>

namespace tovira::widgets {

// What a sender's avatar shows: the initials of the sender's name (or of the address when there is
// no name) in white on a colour drawn from the address, so that one sender always has the same
// colour, on every run and in both themes. Every colour of the palette is dark enough for white
// initials to be read easily.
class AvatarLook : public QObject, public system::ProcessSingleton<AvatarLook>
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    // One or two capital letters: first and last word of the name ("Ana María López" gives "AL"),
    // else the first two parts of the address's local part ("ana.lopez@x.org" gives "AL"), else its
    // first letter; "?" when neither holds a letter or digit.
    Q_INVOKABLE static QString initials(const QString &name, const QString &address);
    // The disc's colour for this address; the letter case and surrounding spaces do not matter.
    Q_INVOKABLE static QColor colorFor(const QString &address);
    static const QList<QColor> &palette();

private:
    AvatarLook() = default;
    friend class system::ProcessSingleton<AvatarLook>;
};

} // namespace tovira::widgets
