#pragma once

#include <QList>
#include <QObject>
#include <QQmlEngine>
#include <QString>
#include <QUrl>

namespace tovira::pages {

// A piece of a message body: plain text, or a web address shown as a link.
struct BodyPiece
{
    QString text;
    bool isLink = false;

    friend bool operator==(const BodyPiece &, const BodyPiece &) = default;
};

// Turns a plain-text body into what the message view shows: line ends made one kind ("\r\n" and a
// lone "\r", as mail has them, become "\n"), markup-looking tags removed, runs of blank lines
// collapsed to one, and web addresses as links.
namespace EmailBodyText {

QString removeHtmlTagsAndExtraLineBreaks(const QString &text);
QList<BodyPiece> buildRichTextWithLinks(const QString &text);

// Rich text for a Text item: plain pieces escaped (never interpreted as markup), line breaks and
// spaces kept, each link an <a href="link:N"> pointing at piece N.
QString toRichText(const QList<BodyPiece> &pieces, const QString &linkColor);

// The same rich text in consecutive blocks of about `chunkSize` characters each, cut only at line
// ends (or, in a line far longer than a block, between words), never inside a link, so that a long
// body can be laid out a block at a time. The line end at a cut is consumed by the cut; link
// numbers stay those of the whole body.
QStringList toRichChunks(const QList<BodyPiece> &pieces, const QString &linkColor, qsizetype chunkSize);

// The address handed to the browser for a link: http and https as written, a "www." link with
// "http://" in front; anything else (or nothing that parses) gives an empty URL.
QUrl openableUrl(const QString &linkText);

} // namespace EmailBodyText

// The same for views.
class EmailBodyFormatter : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    // Rich text of a raw body, cleaned and linked.
    Q_INVOKABLE static QString richBody(const QString &textData, const QString &linkColor);
    // The same in blocks to lay out one after the other.
    Q_INVOKABLE static QStringList richBodyChunks(const QString &textData, const QString &linkColor);
    static constexpr qsizetype chunkSize = 2000;
    // Opens link N of that body through the URL opener; false when it is not an openable address.
    Q_INVOKABLE static bool openLink(const QString &textData, const QString &href);
};

} // namespace tovira::pages
