#include "EmailBodyText.h"

#include "platform/PlatformRegistry.h"
#include "platform/UrlOpener.h"

#include <QRegularExpression>
#include <QUrl>

namespace tovira::pages {

QString EmailBodyText::removeHtmlTagsAndExtraLineBreaks(const QString &text)
{
    static const QRegularExpression tags(QStringLiteral("<[^>]*>"), QRegularExpression::MultilineOption);
    static const QRegularExpression blankLines(QStringLiteral("(\\n\\s*\\n\\s*)+"),
                                               QRegularExpression::MultilineOption
                                                   | QRegularExpression::UseUnicodePropertiesOption);
    QString cleaned = text;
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

QString EmailBodyText::toRichText(const QList<BodyPiece> &pieces, const QString &linkColor)
{
    QString html = QStringLiteral("<span style=\"white-space: pre-wrap\">");
    for (qsizetype i = 0; i < pieces.size(); ++i) {
        QString escaped = pieces[i].text.toHtmlEscaped();
        escaped.replace(QLatin1Char('\n'), QLatin1String("<br>"));
        if (pieces[i].isLink)
            html += QStringLiteral("<a href=\"link:%1\" style=\"color:%2; text-decoration: underline\">%3</a>")
                        .arg(i)
                        .arg(linkColor.toHtmlEscaped(), escaped);
        else
            html += escaped;
    }
    html += QLatin1String("</span>");
    return html;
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

bool EmailBodyFormatter::openLink(const QString &textData, const QString &href)
{
    if (!href.startsWith(QLatin1String("link:")))
        return false;
    bool ok = false;
    const int index = href.mid(5).toInt(&ok);
    const auto pieces = EmailBodyText::buildRichTextWithLinks(EmailBodyText::removeHtmlTagsAndExtraLineBreaks(textData));
    if (!ok || index < 0 || index >= pieces.size() || !pieces[index].isLink)
        return false;
    const QUrl url = EmailBodyText::openableUrl(pieces[index].text);
    if (url.isEmpty())
        return false;
    platform::PlatformRegistry::urlOpener().open(url);
    return true;
}

} // namespace tovira::pages
