/*
 * Prepares a plain-text message body for display and opens the links in it. The text is cleaned,
 * split into text and link pieces, and rendered as one HTML string or as a list of blocks. A
 * rendered link carries only its piece's index, so opening one repeats the cleaning and splitting
 * on the same text to find the address again. Those two steps must therefore stay identical for
 * rendering and opening.
 */
#include "EmailBodyText.h"

#include "platform/PlatformRegistry.h"
#include "platform/UrlOpener.h"

#include <QRegularExpression>
#include <QUrl>

#include <algorithm>

namespace tovira::pages {

QString EmailBodyText::removeHtmlTagsAndExtraLineBreaks(const QString &text)
{
    static const QRegularExpression tags(QStringLiteral("<[^>]*>"), QRegularExpression::MultilineOption);
    static const QRegularExpression blankLines(QStringLiteral("(\\n\\s*\\n\\s*)+"),
                                               QRegularExpression::MultilineOption
                                                   | QRegularExpression::UseUnicodePropertiesOption);
    QString cleaned = text;
    // Pairs go first; otherwise the next line would make two line ends out of each "\r\n".
    cleaned.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    cleaned.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    // Tags go before blank lines are merged, because a line holding only tags becomes blank:
    // "a\n<br>\n<br>\nb" ends as "a\n\nb".
    cleaned.remove(tags);
    cleaned.replace(blankLines, QStringLiteral("\n\n"));
    return cleaned;
}

QList<BodyPiece> EmailBodyText::buildRichTextWithLinks(const QString &text)
{
    static const QRegularExpression link(QStringLiteral("(https?:\\/\\/\\S+)|(www\\.\\S+)"),
                                         QRegularExpression::CaseInsensitiveOption
                                             | QRegularExpression::UseUnicodePropertiesOption);
    QList<BodyPiece> pieces;
    qsizetype last = 0;
    auto it = link.globalMatch(text);
    while (it.hasNext()) {
        const auto match = it.next();
        if (match.capturedStart() > last)
            pieces.append({text.mid(last, match.capturedStart() - last), false});
        pieces.append({match.captured(0), true});
        last = match.capturedEnd();
    }
    if (last < text.size())
        pieces.append({text.mid(last), false});
    return pieces;
}

namespace {

const QLatin1String blockStart("<span style=\"white-space: pre-wrap\">");
const QLatin1String blockEnd("</span>");

// Escaping comes first, or the inserted break tags would be escaped too.
QString plainHtml(const QString &text)
{
    QString escaped = text.toHtmlEscaped();
    escaped.replace(QLatin1Char('\n'), QLatin1String("<br>"));
    return escaped;
}

QString linkHtml(const QString &text, qsizetype number, const QString &linkColor)
{
    // The colour and text are filled in by one arg() call, so a "%2F" inside an address is not
    // mistaken for a place marker.
    return QStringLiteral("<a href=\"link:%1\" style=\"color:%2; text-decoration: underline\">%3</a>")
        .arg(number)
        .arg(linkColor.toHtmlEscaped(), plainHtml(text));
}

} // namespace

QString EmailBodyText::toRichText(const QList<BodyPiece> &pieces, const QString &linkColor)
{
    QString html = blockStart;
    // The index counts text pieces too, so a link after some leading text is "link:1", not
    // "link:0".
    for (qsizetype i = 0; i < pieces.size(); ++i)
        html += pieces[i].isLink ? linkHtml(pieces[i].text, i, linkColor) : plainHtml(pieces[i].text);
    html += blockEnd;
    return html;
}

// Splits the body into blocks that are HTML on their own, preferably at line ends. With a size of
// 10, "abcd\nefgh\nijkl" is cut at the second line end into "abcd\nefgh" and "ijkl". Links keep
// the same numbers as in toRichText.
QStringList EmailBodyText::toRichChunks(const QList<BodyPiece> &pieces, const QString &linkColor, qsizetype chunkSize)
{
    chunkSize = std::max<qsizetype>(chunkSize, 1);
    // A block grows past its size only to reach a line end; a line longer than this is cut between
    // words.
    const qsizetype limit = 4 * chunkSize;
    QStringList chunks;
    QString html;
    qsizetype length = 0; // characters of body text in the block so far
    auto append = [&](const QString &text, qsizetype from, qsizetype count) {
        html += plainHtml(text.mid(from, count));
        // Sizes count body characters, not the longer escaped HTML.
        length += count;
    };
    auto cut = [&] {
        chunks.append(blockStart + html + blockEnd);
        html.clear();
        length = 0;
    };
    for (qsizetype i = 0; i < pieces.size(); ++i) {
        const QString &text = pieces[i].text;
        // A link is never cut, so it may carry the block past its size and leave `room` zero or
        // negative for the text that follows.
        if (pieces[i].isLink) {
            html += linkHtml(text, i, linkColor);
            length += text.size();
            continue;
        }
        qsizetype from = 0;
        while (from < text.size()) {
            const qsizetype rest = text.size() - from;
            const qsizetype room = chunkSize - length;
            if (rest <= room) {
                append(text, from, rest);
                break;
            }
            // The last line end that fits, else the next one.
            qsizetype at = room > 0 ? text.lastIndexOf(QLatin1Char('\n'), from + room - 1) : -1;
            if (at < from)
                at = text.indexOf(QLatin1Char('\n'), from);
            if (at >= from && length + (at - from) <= limit) {
                append(text, from, at - from);
                cut();
                from = at + 1; // the line end is the cut
                continue;
            }
            // With a size of 10 the limit is 40, so 35 letters without a line end still fit in an
            // empty block.
            if (at < 0 && length + rest <= limit) { // the piece ends first; a later one may end the line
                append(text, from, rest);
                break;
            }
            // A very long line: cut it after a space.
            const qsizetype span = std::max<qsizetype>(room, 1);
            qsizetype space = text.lastIndexOf(QLatin1Char(' '), from + span - 1);
            if (space < from) {
                // Closing the filled block gives the long word a fresh one; the retry then has
                // length 0 and cannot come back here, so the loop moves on.
                if (length > 0) {
                    cut();
                    continue;
                }
                // With a size of 10, 45 unbroken letters give a block of 10; the remaining 35 are
                // within the limit and form the next.
                space = from + span - 1; // one unbroken word longer than a block
            }
            append(text, from, space - from + 1);
            cut();
            from = space + 1;
        }
    }
    // An empty body still yields one empty block, so the list is never empty.
    if (!html.isEmpty() || chunks.isEmpty())
        cut();
    return chunks;
}

QUrl EmailBodyText::openableUrl(const QString &linkText)
{
    QString address = linkText;
    if (address.startsWith(QLatin1String("www."), Qt::CaseInsensitive))
        address.prepend(QLatin1String("http://"));
    const QUrl url(address, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || url.host().isEmpty() || (scheme != QLatin1String("http") && scheme != QLatin1String("https")))
        return {};
    return url;
}

QString EmailBodyFormatter::richBody(const QString &textData, const QString &linkColor)
{
    return EmailBodyText::toRichText(
        EmailBodyText::buildRichTextWithLinks(EmailBodyText::removeHtmlTagsAndExtraLineBreaks(textData)), linkColor);
}

QStringList EmailBodyFormatter::richBodyChunks(const QString &textData, const QString &linkColor)
{
    return EmailBodyText::toRichChunks(
        EmailBodyText::buildRichTextWithLinks(EmailBodyText::removeHtmlTagsAndExtraLineBreaks(textData)), linkColor,
        chunkSize);
}

// `textData` must be the text that was rendered, since the index in `href` means nothing for
// another one. Returns true once the address was handed to the opener, whatever comes of it there.
bool EmailBodyFormatter::openLink(const QString &textData, const QString &href)
{
    if (!href.startsWith(QLatin1String("link:")))
        return false;
    bool ok = false;
    const int index = href.mid(5).toInt(&ok);
    const auto pieces = EmailBodyText::buildRichTextWithLinks(EmailBodyText::removeHtmlTagsAndExtraLineBreaks(textData));
    // Rejects a number that does not parse, is out of range or points at a text piece, so only an
    // address found in the body itself is opened.
    if (!ok || index < 0 || index >= pieces.size() || !pieces[index].isLink)
        return false;
    const QUrl url = EmailBodyText::openableUrl(pieces[index].text);
    if (url.isEmpty())
        return false;
    platform::PlatformRegistry::urlOpener().open(url);
    return true;
}

} // namespace tovira::pages
