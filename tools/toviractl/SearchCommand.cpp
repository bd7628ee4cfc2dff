// toviractl search: the messages of a box that match a search, as the message list finds them.
//
//   search [--box FILE] QUERY...
//                      every record of the box that matches QUERY (the words after the options,
//                      joined by spaces; the same language as the search field), newest first,
//                      one JSON object per line in the form `box dump` prints. Every folder is
//                      searched unless the query names one (in:inbox, in:sent, ...).
//
// Without --box it reads the program's own box. It only reads the file (no lock, no repair); a
// file with a bad tail or a frame that does not decode is searched as far as it can be read, said
// on standard error, and exits with status 1.

#include "Command.h"
#include "QtDocumentsDirectory.h"
#include "RecordJson.h"

#include "domain/email/Email.h"
#include "domain/search/SearchQuery.h"
#include "store/FrameCodec.h"
#include "store/HiveService.h"
#include "store/TypeRegistry.h"
#include "utils/TimeFormatter.h"

#include <QCoreApplication>
#include <QFileInfo>

#include <algorithm>
#include <cstdio>
#include <limits>

using namespace tovira;
using email::EmailPtr;

namespace {

constexpr const char *usage = "search [--box FILE] QUERY...   (matching messages of the box as JSON lines, newest first)";

int run(int argc, char **argv)
{
    QStringList arguments;
    for (int i = 1; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    QString file;
    QStringList words;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        if (arguments[i] == u"--box") {
            if (i + 1 >= arguments.size()) {
                std::fprintf(stderr, "usage: toviractl %s\n", usage);
                return 2;
            }
            file = arguments[++i];
        } else if (arguments[i] == u"--") {
            words += arguments.mid(i + 1);
            break;
        } else {
            words << arguments[i];
        }
    }
    const QString queryText = words.join(QLatin1Char(' '));
    if (queryText.trimmed().isEmpty()) {
        std::fprintf(stderr, "usage: toviractl %s\n", usage);
        return 2;
    }
    QCoreApplication app(argc, argv);
    if (file.isEmpty()) {
        const std::optional<QString> directory = QtDocumentsDirectory().appDataPath();
        if (!directory) {
            std::fprintf(stderr, "toviractl search: this system has no data directory; name the box with --box\n");
            return 2;
        }
        file = *directory + QStringLiteral("/") + QString::fromLatin1(system::HiveService::BoxName) + QStringLiteral(".box");
    }
    if (!QFileInfo(file).isFile()) {
        std::fprintf(stderr, "toviractl search: %s: no such box file\n", qPrintable(file));
        return 1;
    }

    // Prepared once: the words folded and the date bounds read once for the whole box.
    const search::PreparedQuery query(search::SearchQuery::parse(queryText));
    try {
        const store::TypeRegistry registry = store::TypeRegistry::mailRecords();
        const store::LoadResult result = store::BoxLoader::loadFile(file, registry);
        struct Match
        {
            qint64 instant;
            EmailPtr email;
        };
        std::vector<Match> matches;
        for (const auto &[key, entry] : result.index) {
            const EmailPtr *email = entry->value.recordAs<EmailPtr>();
            if (!email || !*email || !query.matches(**email))
                continue;
            const QDateTime date = utils::parseReceivedDate((*email)->receivedDate());
            matches.push_back({date.isValid() ? date.toMSecsSinceEpoch() : std::numeric_limits<qint64>::min(), *email});
        }
        // Newest first; the same instant keeps the box's (key) order; unreadable dates last.
        std::stable_sort(matches.begin(), matches.end(), [](const Match &a, const Match &b) { return a.instant > b.instant; });
        for (const Match &match : matches) {
            const QByteArray text = jsonLine(emailRecordJson(*match.email));
            std::fwrite(text.constData(), 1, size_t(text.size()), stdout);
        }
        for (const store::SkippedFrame &skipped : result.skipped)
            std::fprintf(stderr, "toviractl search: %s: undecodable frame of %u bytes at offset %lld, skipped: %s\n",
                         qPrintable(file), skipped.length, skipped.offset, qPrintable(skipped.message));
        if (result.hasBadTail())
            std::fprintf(stderr, "toviractl search: %s: bad tail at offset %lld (%s); searched the records before it\n",
                         qPrintable(file), result.validLength, qPrintable(store::describe(result.tail)));
        return result.hasBadTail() || !result.skipped.empty() ? 1 : 0;
    } catch (const std::exception &error) {
        std::fprintf(stderr, "toviractl search: %s: %s\n", qPrintable(file), error.what());
        return 1;
    }
}

} // namespace

TOVIRACTL_COMMAND(search, "search", usage, run);
