// toviractl box: look at and repair the local mail store's box file.
//
//   box dump FILE      every live record as one JSON object per line, in key order (an Email in the
//                      backend's JSON form, so that `import` takes it back); exit status 1 when the
//                      file has a bad tail or a frame that does not decode (what can be read is
//                      still dumped)
//   box verify FILE    frame count, live keys, superseded frames, the first bad offset if any, each
//                      undecodable frame; exit status 1 for a bad tail or an undecodable frame
//   box import FILE [--force]
//                      stores the Email JSON objects read from standard input, one per line, through
//                      the same code path as HiveService::saveEmails; every line is checked before
//                      anything is written
//   box compact FILE [--force]
//                      opens the box (repairing a torn tail) and compacts it
//
// Without FILE each one works on the program's own box, emails.box in its data directory
// ($XDG_DATA_HOME/tovira, normally ~/.local/share/tovira).
//
// dump and verify only read the file (they take no lock and repair nothing); import and compact open
// the box as the application does, so they fail while the application has it open. Where opening
// would cut off frames that still check out behind a bad one, import and compact say how many bytes
// and frames, change nothing and exit with status 1; --force cuts them (as the application would).

#include "Command.h"
#include "QtDocumentsDirectory.h"
#include "RecordJson.h"

#include "domain/email/Email.h"
#include "store/AttachmentAdapter.h"
#include "store/BoxError.h"
#include "store/BoxStore.h"
#include "store/EmailAdapter.h"
#include "store/EmailBox.h"
#include "store/FrameCodec.h"
#include "store/HiveService.h"
#include "store/RunTask.h"
#include "store/TypeRegistry.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTextStream>

#include <cmath>
#include <cstdio>
#include <cstring>

using namespace tovira;
using email::Attachment;
using email::Email;
using email::EmailPtr;
using store::BoxValue;

namespace {

constexpr const char *usage =
    "box dump|verify [FILE] | box import|compact [FILE] [--force]   (FILE defaults to the program's box; import reads Email JSON lines from standard input)";

// The box the program itself opens.
QString defaultBoxFile()
{
    const std::optional<QString> directory = QtDocumentsDirectory().appDataPath();
    return directory ? *directory + QStringLiteral("/") + QString::fromLatin1(system::HiveService::BoxName) + QStringLiteral(".box")
                     : QString();
}

QString base64Of(const QString &text)
{
    return QString::fromLatin1(text.toUtf8().toBase64());
}

QJsonObject attachmentJson(const Attachment &attachment)
{
    return attachment.toJson();
}

// The backend's JSON form of a record (the form Email::fromJson reads), with every field.
QJsonObject emailJson(const Email &email)
{
    // Held while the fields are read: a stored record reads its frame once.
    const email::EmailDetailsPtr details = email.details();
    QJsonObject json;
    json[QStringLiteral("_id")] = email.id;
    json[QStringLiteral("email_preview")] = email.emailPreview();
    json[QStringLiteral("subject")] = email.subject();
    json[QStringLiteral("delivered_to")] = email.deliveredTo();
    json[QStringLiteral("reply_to")] = email.replyTo();
    json[QStringLiteral("received_from")] = email.receivedFrom;
    json[QStringLiteral("received_date")] = email.receivedDate();
    json[QStringLiteral("google_labels")] = QJsonArray::fromStringList(email.googleLabels());
    json[QStringLiteral("text_data")] = base64Of(email.textData());
    json[QStringLiteral("user")] = email.user;
    json[QStringLiteral("cc")] = email.cc();
    json[QStringLiteral("bcc")] = email.bcc();
    QJsonArray attachments;
    for (const Attachment &attachment : email.attachments())
        attachments.append(attachmentJson(attachment));
    json[QStringLiteral("attachments")] = attachments;
    json[QStringLiteral("provider")] = email.provider();
    json[QStringLiteral("sender_name")] = email.senderName;
    json[QStringLiteral("text_html")] = base64Of(email.textHtml());
    json[QStringLiteral("tags")] = QJsonArray::fromStringList(email.tags);
    json[QStringLiteral("provider_email_id")] = email.providerEmailId();
    json[QStringLiteral("thread_id")] = email.threadId();
    const email::Reply reply = email.reply();
    if (const QString *id = std::get_if<QString>(&reply))
        json[QStringLiteral("reply")] = *id;
    else if (const EmailPtr *replied = std::get_if<EmailPtr>(&reply); replied && *replied)
        json[QStringLiteral("reply")] = emailJson(**replied);
    else
        json[QStringLiteral("reply")] = QJsonValue::Null;
    return json;
}

QJsonValue keyJson(const store::BoxKey &key)
{
    return key.isInteger() ? QJsonValue(qint64(key.toInteger())) : QJsonValue(key.text());
}

QJsonValue numberJson(double value)
{
    // JSON has no NaN or infinities.
    return std::isfinite(value) ? QJsonValue(value) : QJsonValue(QString::number(value));
}

// Any value of the format, for boxes that hold other things than Email records.
QJsonValue valueJson(const BoxValue &value)
{
    return std::visit(
        [](const auto &v) -> QJsonValue {
            using T = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<T, std::monostate>) {
                return QJsonValue::Null;
            } else if constexpr (std::is_same_v<T, qint64> || std::is_same_v<T, bool> || std::is_same_v<T, QString>) {
                return QJsonValue(v);
            } else if constexpr (std::is_same_v<T, double>) {
                return numberJson(v);
            } else if constexpr (std::is_same_v<T, QByteArray>) {
                QJsonArray bytes;
                for (char c : v)
                    bytes.append(int(quint8(c)));
                return bytes;
            } else if constexpr (std::is_same_v<T, QList<qint64>> || std::is_same_v<T, QList<bool>>) {
                QJsonArray list;
                for (auto x : v)
                    list.append(QJsonValue(x));
                return list;
            } else if constexpr (std::is_same_v<T, QList<double>>) {
                QJsonArray list;
                for (double x : v)
                    list.append(numberJson(x));
                return list;
            } else if constexpr (std::is_same_v<T, QStringList>) {
                return QJsonArray::fromStringList(v);
            } else if constexpr (std::is_same_v<T, store::BoxList>) {
                QJsonArray list;
                for (const BoxValue &element : v)
                    list.append(valueJson(element));
                return list;
            } else if constexpr (std::is_same_v<T, store::BoxMap>) {
                QJsonArray entries;
                for (const auto &[key, element] : v)
                    entries.append(QJsonArray{valueJson(key), valueJson(element)});
                return QJsonObject{{QStringLiteral("map"), entries}};
            } else if constexpr (std::is_same_v<T, store::BoxReferenceList>) {
                QJsonArray keys;
                for (const store::BoxKey &key : v.keys)
                    keys.append(keyJson(key));
                return QJsonObject{{QStringLiteral("box"), v.boxName}, {QStringLiteral("keys"), keys}};
            } else if constexpr (std::is_same_v<T, store::BoxDateTime>) {
                QJsonObject date{{QStringLiteral("msecs_since_epoch"), v.msecsSinceEpoch}};
                if (v.withTimeZone)
                    date[QStringLiteral("utc")] = v.isUtc;
                return date;
            } else if constexpr (std::is_same_v<T, store::BoxBigInt>) {
                return QJsonObject{{QStringLiteral("big_integer"), v.digits}};
            } else if constexpr (std::is_same_v<T, store::BoxRecord>) {
                if (const EmailPtr *email = std::any_cast<EmailPtr>(&v.value); email && *email)
                    return emailJson(**email);
                if (const Attachment *attachment = std::any_cast<Attachment>(&v.value))
                    return attachmentJson(*attachment);
                return QJsonObject{{QStringLiteral("record_type_id"), v.typeId}};
            }
        },
        value.variant());
}

QByteArray line(const QJsonObject &object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact) + '\n';
}

struct Target
{
    QString directory;
    QString name;
};

// FILE names the box: its directory and its name, FILE being <name>.box with a lower-case name.
std::optional<Target> targetOf(const QString &file)
{
    const QFileInfo info(file);
    if (info.suffix() != QLatin1String("box") || info.completeBaseName().isEmpty()) {
        std::fprintf(stderr, "toviractl box: %s: the box file must be named NAME.box\n", qPrintable(file));
        return std::nullopt;
    }
    if (info.completeBaseName() != info.completeBaseName().toLower()) {
        std::fprintf(stderr, "toviractl box: %s: box names are lower case\n", qPrintable(file));
        return std::nullopt;
    }
    return Target{info.absolutePath(), info.completeBaseName()};
}

// What lies in the file from the bad tail on, for the messages of dump, verify and the repair check.
store::IntactFrames intactFramesBehind(const QString &file, const store::LoadResult &result)
{
    QFile input(file);
    if (!input.open(QIODevice::ReadOnly) || result.size <= result.validLength)
        return {};
    const qint64 length = result.size - result.validLength;
    if (uchar *mapped = input.map(result.validLength, length))
        return store::findIntactFrames(QByteArrayView(reinterpret_cast<const char *>(mapped), length));
    input.seek(result.validLength);
    return store::findIntactFrames(input.read(length));
}

QString framesText(const store::IntactFrames &intact)
{
    return QStringLiteral("%1%2 %3")
        .arg(intact.complete ? QString() : QStringLiteral("at least "))
        .arg(intact.count)
        .arg(intact.count == 1 ? QStringLiteral("frame that checks out") : QStringLiteral("frames that check out"));
}

void reportSkipped(const char *action, const QString &file, const store::LoadResult &result)
{
    for (const store::SkippedFrame &skipped : result.skipped)
        std::fprintf(stderr, "toviractl box %s: %s: undecodable frame of %u bytes at offset %lld, skipped: %s\n", action,
                     qPrintable(file), skipped.length, skipped.offset, qPrintable(skipped.message));
}

int dump(const QString &file)
{
    const store::TypeRegistry registry = store::TypeRegistry::mailRecords();
    const store::LoadResult result = store::BoxLoader::loadFile(file, registry);
    for (const auto &[key, entry] : result.index) {
        const EmailPtr *email = entry->value.recordAs<EmailPtr>();
        if (email && *email && key.isText() && key.text() == (*email)->id) {
            const QByteArray text = line(emailJson(**email));
            std::fwrite(text.constData(), 1, text.size(), stdout);
        } else {
            const QByteArray text = line(QJsonObject{{QStringLiteral("key"), keyJson(key)}, {QStringLiteral("value"), valueJson(entry->value)}});
            std::fwrite(text.constData(), 1, text.size(), stdout);
        }
    }
    reportSkipped("dump", file, result);
    if (result.hasBadTail()) {
        std::fprintf(stderr, "toviractl box dump: %s: bad tail at offset %lld (%s); dumped the %lld frames before it; "
                             "the %lld bytes from there on hold %s\n",
                     qPrintable(file), result.validLength, qPrintable(store::describe(result.tail)), result.frames,
                     result.size - result.validLength, qPrintable(framesText(intactFramesBehind(file, result))));
    }
    return result.hasBadTail() || !result.skipped.empty() ? 1 : 0;
}

int verify(const QString &file)
{
    const store::TypeRegistry registry = store::TypeRegistry::mailRecords();
    std::printf("file: %s\n", qPrintable(file));
    std::printf("size: %lld bytes\n", qlonglong(QFileInfo(file).size()));
    const store::LoadResult result = store::BoxLoader::loadFile(file, registry);
    const qint64 live = qint64(result.index.size());
    std::printf("frames: %lld\n", result.frames);
    std::printf("live keys: %lld\n", live);
    std::printf("superseded frames: %lld\n", result.frames - live);
    std::printf("deleted entries counter: %lld%s\n", result.deletedEntries,
                store::EmailBox::shouldCompact(result.deletedEntries, live) ? " (the next write compacts)" : "");
    for (const store::SkippedFrame &skipped : result.skipped)
        std::printf("undecodable frame: at offset %lld: %s\n", skipped.offset, qPrintable(skipped.message));
    if (!result.hasBadTail()) {
        std::printf("bad tail: none\n");
        return result.skipped.empty() ? 0 : 1;
    }
    std::printf("bad tail: at offset %lld, %s; opening drops %lld bytes holding %s\n", result.validLength,
                qPrintable(store::describe(result.tail)), result.size - result.validLength,
                qPrintable(framesText(intactFramesBehind(file, result))));
    return 1;
}

// Opening a box for import or compact: a bad tail with nothing intact behind it (a frame torn by a
// crash) is cut as the application cuts it. Frames that still check out are never dropped without
// --force: those behind a bad one (the opening would cut them) and those that do not decode (the
// next compaction would leave them behind). Either way, what is dropped is reported.
std::shared_ptr<store::BoxStore> toolStore(const Target &target, const char *action, bool force)
{
    auto store = store::BoxStore::create(target.directory);
    for (auto adapter : {std::shared_ptr<const store::TypeAdapter>(std::make_shared<store::EmailAdapter>()),
                         std::shared_ptr<const store::TypeAdapter>(std::make_shared<store::AttachmentAdapter>())})
        store->registerAdapter(adapter);
    store->setDamageCheck([action, force](const QString &path, const store::LoadResult &scan) {
        const store::IntactFrames intact = intactFramesBehind(path, scan);
        const bool refuse = (intact.count > 0 || !scan.skipped.empty()) && !force;
        QStringList damage;
        if (scan.hasBadTail())
            damage << QStringLiteral("bad tail at offset %1 (%2): %3 bytes holding %4 %5")
                          .arg(scan.validLength)
                          .arg(store::describe(scan.tail))
                          .arg(scan.size - scan.validLength)
                          .arg(framesText(intact), refuse ? QStringLiteral("would be cut off") : QStringLiteral("are cut off"));
        for (const store::SkippedFrame &skipped : scan.skipped)
            damage << QStringLiteral("undecodable frame of %1 bytes at offset %2 (%3) %4")
                          .arg(skipped.length)
                          .arg(skipped.offset)
                          .arg(skipped.message, refuse ? QStringLiteral("would be dropped by a compaction")
                                                       : QStringLiteral("is passed over; a compaction drops it"));
        if (refuse)
            throw store::BoxError(QStringLiteral("%1: %2. Nothing was changed; --force drops them.").arg(path, damage.join(QStringLiteral("; "))));
        for (const QString &line : damage)
            std::fprintf(stderr, "toviractl box %s: %s: %s\n", action, qPrintable(path), qPrintable(line));
    });
    return store;
}

// Runs `work` on the open box; whatever happens, the box is closed again, so that a failure leaves
// no lock file behind.
template<typename Work>
void withOpenBox(const std::shared_ptr<store::EmailBox> &box, Work work)
{
    try {
        work();
    } catch (...) {
        try {
            store::runTask(box->close());
        } catch (const std::exception &error) {
            std::fprintf(stderr, "toviractl box: could not close the box: %s\n", error.what());
        }
        throw;
    }
    store::runTask(box->close());
}

int import(const QString &file, bool force)
{
    const auto target = targetOf(file);
    if (!target)
        return 2;
    // Every line first: a line that does not decode, or a record that cannot be stored, stores nothing.
    QList<EmailPtr> emails;
    QFile input;
    if (!input.open(stdin, QIODevice::ReadOnly)) {
        std::fprintf(stderr, "toviractl box import: cannot read standard input\n");
        return 1;
    }
    int number = 0;
    while (!input.atEnd()) {
        const QByteArray text = input.readLine().trimmed();
        ++number;
        if (text.isEmpty())
            continue;
        QJsonParseError error;
        const QJsonDocument document = QJsonDocument::fromJson(text, &error);
        if (!document.isObject()) {
            std::fprintf(stderr, "toviractl box import: line %d: not a JSON object%s%s\n", number,
                         error.error != QJsonParseError::NoError ? ": " : "", qPrintable(error.errorString()));
            return 1;
        }
        EmailPtr email;
        try {
            email = Email::fromJson(document.object());
        } catch (const std::exception &e) {
            std::fprintf(stderr, "toviractl box import: line %d: %s\n", number, e.what());
            return 1;
        }
        if (const qsizetype bytes = store::utf8Length(email->id); bytes > store::BoxKey::MaxTextKeyBytes) {
            std::fprintf(stderr, "toviractl box import: line %d: the id is %lld bytes long; a box key holds at most %lld\n",
                         number, qlonglong(bytes), qlonglong(store::BoxKey::MaxTextKeyBytes));
            return 1;
        }
        emails.append(email);
    }
    auto store = toolStore(*target, "import", force);
    auto hive = std::make_unique<system::HiveService>(store, target->name);
    auto box = store::runTask(hive->box());
    int present = 0;
    qsizetype total = 0;
    withOpenBox(box, [&] {
        for (const EmailPtr &email : emails)
            present += box->containsKey(email->id) ? 1 : 0;
        store::runTask(hive->saveEmails(emails));
        total = box->size();
    });
    std::printf("read %lld records: %lld stored, %d already present; the box holds %lld records\n",
                qlonglong(emails.size()), qlonglong(emails.size() - present), present, qlonglong(total));
    return 0;
}

int compact(const QString &file, bool force)
{
    const auto target = targetOf(file);
    if (!target)
        return 2;
    if (!QFileInfo::exists(file) && !QFileInfo(file).isSymLink()) {
        std::fprintf(stderr, "toviractl box compact: %s: no such box file\n", qPrintable(file));
        return 1;
    }
    const qint64 before = QFileInfo(file).size();
    auto store = toolStore(*target, "compact", force);
    auto box = store::runTask(store->openBox(target->name));
    qsizetype live = 0;
    withOpenBox(box, [&] {
        store::runTask(box->compact());
        live = box->size();
    });
    std::printf("compacted %s: %lld -> %lld bytes, %lld live records\n", qPrintable(file), before,
                qlonglong(QFileInfo(file).size()), qlonglong(live));
    return 0;
}

int run(int argc, char **argv)
{
    QStringList arguments;
    for (int i = 1; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    const bool force = arguments.removeAll(QStringLiteral("--force")) > 0;
    const QByteArray action = arguments.value(0).toLocal8Bit();
    const bool repairs = action == "import" || action == "compact";
    if (arguments.size() < 1 || arguments.size() > 2 || (force && !repairs)) {
        std::fprintf(stderr, "usage: toviractl %s\n", usage);
        return 2;
    }
    QCoreApplication app(argc, argv);
    const QString file = arguments.size() == 2 ? arguments[1] : defaultBoxFile();
    if (file.isEmpty()) {
        std::fprintf(stderr, "toviractl box: this system has no data directory; name the box FILE\n");
        return 2;
    }
    try {
        if (action == "dump")
            return dump(file);
        if (action == "verify")
            return verify(file);
        if (action == "import")
            return import(file, force);
        if (action == "compact")
            return compact(file, force);
    } catch (const std::exception &error) {
        std::fprintf(stderr, "toviractl box %s: %s\n", action.constData(), error.what());
        return 1;
    }
    std::fprintf(stderr, "usage: toviractl %s\n", usage);
    return 2;
}

} // namespace

TOVIRACTL_COMMAND(box, "box", usage, run);

QJsonObject emailRecordJson(const Email &email)
{
    return emailJson(email);
}

QByteArray jsonLine(const QJsonObject &object)
{
    return line(object);
}
