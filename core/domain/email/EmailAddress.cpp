#include "EmailAddress.h"

#include <QStringList>
#include <QStringView>

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

namespace tovira::email {

namespace {

bool isAsciiLetterOrDigit(char32_t c)
{
    return (c >= U'a' && c <= U'z') || (c >= U'A' && c <= U'Z') || (c >= U'0' && c <= U'9');
}

bool isAtomCharacter(char32_t c)
{
    static constexpr std::u32string_view specials = U"!#$%&'*+-/=?^_`{|}~";
    return isAsciiLetterOrDigit(c) || c > 255 || specials.find(c) != std::u32string_view::npos;
}

bool isDotAtom(const std::u32string &text)
{
    if (text.empty() || text.front() == U'.' || text.back() == U'.')
        return false;
    char32_t previous = 0;
    for (char32_t c : text) {
        if (c == U'.') {
            if (previous == U'.')
                return false;
        } else if (!isAtomCharacter(c)) {
            return false;
        }
        previous = c;
    }
    return true;
}

bool isQuotedString(const std::u32string &text)
{
    if (text.size() < 2 || text.front() != U'"' || text.back() != U'"')
        return false;
    for (std::size_t i = 1; i + 1 < text.size(); ++i) {
        const char32_t c = text[i];
        if (c == U'\\') {
            // A backslash pair: the backslash and one printable character or space.
            if (i + 2 >= text.size())
                return false;
            const char32_t escaped = text[++i];
            if (!(escaped >= 32 && escaped <= 126) && escaped <= 255)
                return false;
            continue;
        }
        if (c == U'"')
            return false;
        if ((c >= 32 && c <= 126) || c > 255)
            continue;
        return false;
    }
    return true;
}

bool isLabel(const std::u32string &label)
{
    if (label.empty() || label.size() > 63 || label.front() == U'-' || label.back() == U'-')
        return false;
    for (char32_t c : label) {
        if (!isAsciiLetterOrDigit(c) && c != U'-' && c <= 255)
            return false;
    }
    return true;
}

bool isDomainName(const std::u32string &domain)
{
    std::vector<std::u32string> labels;
    std::u32string current;
    for (char32_t c : domain) {
        if (c == U'.') {
            labels.push_back(current);
            current.clear();
        } else {
            current.push_back(c);
        }
    }
    labels.push_back(current);
    if (labels.size() < 2)
        return false;
    for (const std::u32string &label : labels) {
        if (!isLabel(label))
            return false;
    }
    const std::u32string &last = labels.back();
    const bool digitsOnly = std::all_of(last.begin(), last.end(), [](char32_t c) { return c >= U'0' && c <= U'9'; });
    return !digitsOnly;
}

bool isIpv4(QStringView text)
{
    const QList<QStringView> parts = text.split(QLatin1Char('.'));
    if (parts.size() != 4)
        return false;
    for (QStringView part : parts) {
        if (part.isEmpty() || part.size() > 3)
            return false;
        for (QChar c : part) {
            if (c < QLatin1Char('0') || c > QLatin1Char('9'))
                return false;
        }
        if (part.toInt() > 255)
            return false;
    }
    return true;
}

bool isHexGroup(QStringView group)
{
    if (group.isEmpty() || group.size() > 4)
        return false;
    for (QChar c : group) {
        const char16_t u = c.unicode();
        const bool hex = (u >= u'0' && u <= u'9') || (u >= u'a' && u <= u'f') || (u >= u'A' && u <= u'F');
        if (!hex)
            return false;
    }
    return true;
}

// Eight groups of 1 to 4 hex digits, or fewer with one "::" standing for the missing ones; the last
// two groups may be written as an IPv4 address.
bool isIpv6(QStringView text)
{
    if (text.isEmpty())
        return false;
    const qsizetype gap = text.indexOf(QLatin1String("::"));
    if (gap >= 0 && text.indexOf(QLatin1String("::"), gap + 1) >= 0)
        return false;

    auto groupsOf = [](QStringView side, int &count, bool &endsWithIpv4) {
        count = 0;
        endsWithIpv4 = false;
        if (side.isEmpty())
            return true;
        const QList<QStringView> groups = side.split(QLatin1Char(':'));
        for (qsizetype i = 0; i < groups.size(); ++i) {
            if (i == groups.size() - 1 && groups[i].contains(QLatin1Char('.'))) {
                if (!isIpv4(groups[i]))
                    return false;
                endsWithIpv4 = true;
                count += 2;
                continue;
            }
            if (!isHexGroup(groups[i]))
                return false;
            ++count;
        }
        return true;
    };

    int before = 0;
    int after = 0;
    bool ipv4Before = false;
    bool ipv4After = false;
    if (gap < 0) {
        return groupsOf(text, before, ipv4Before) && before == 8;
    }
    if (!groupsOf(text.left(gap), before, ipv4Before) || ipv4Before)
        return false;
    if (!groupsOf(text.mid(gap + 2), after, ipv4After))
        return false;
    return before + after <= 7;
}

bool isAddressLiteral(const QString &domain)
{
    if (domain.size() < 3 || !domain.startsWith(QLatin1Char('[')) || !domain.endsWith(QLatin1Char(']')))
        return false;
    const QStringView inside = QStringView(domain).mid(1, domain.size() - 2);
    if (inside.startsWith(QLatin1String("ipv6:"), Qt::CaseInsensitive))
        return isIpv6(inside.mid(5));
    return isIpv4(inside);
}

} // namespace

bool isValidEmailAddress(const QString &address)
{
    const std::u32string all = address.toStdU32String();
    if (all.empty() || all.size() > 254)
        return false;
    const qsizetype at = address.lastIndexOf(QLatin1Char('@'));
    if (at <= 0 || at == address.size() - 1)
        return false;
    const QString local = address.left(at);
    const QString domain = address.mid(at + 1);
    const std::u32string localChars = local.toStdU32String();
    if (localChars.size() > 64)
        return false;
    if (!isDotAtom(localChars) && !isQuotedString(localChars))
        return false;
    if (domain.startsWith(QLatin1Char('[')))
        return isAddressLiteral(domain);
    return isDomainName(domain.toStdU32String());
}

namespace validation {

QString toError(const QString &to, const QString &bcc)
{
    if (to.isEmpty())
        return bcc.isEmpty() ? toMissingText() : QString();
    return isValidEmailAddress(to) ? QString() : toInvalidText();
}

QString bccError(const QString &bcc)
{
    if (bcc.isEmpty())
        return {};
    const QStringList pieces = bcc.split(QLatin1Char(','));
    for (const QString &piece : pieces) {
        if (!isValidEmailAddress(piece.trimmed()))
            return bccInvalidText();
    }
    return {};
}

} // namespace validation

} // namespace tovira::email
