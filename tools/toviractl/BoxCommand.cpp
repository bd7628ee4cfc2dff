// toviractl box: look at and repair the local mail store's box file.
//
//   box dump FILE      every live record as one JSON object per line, in key order (an Email in the
//                      backend's JSON form, so that `import` takes it back)
//   box verify FILE    frame count, live keys, superseded frames, the first bad offset if any;
//                      exit status 1 for a bad tail or an undecodable frame
//   box import FILE    stores the Email JSON objects read from standard input, one per line, through
//                      the same code path as HiveService::saveEmails
//   box compact FILE   opens the box (repairing a torn tail) and compacts it
//
// Without FILE each one works on the program's own box, emails.box in its data directory
// ($XDG_DATA_HOME/tovira, normally ~/.local/share/tovira).
//
// dump and verify only read the file (they take no lock and repair nothing); import and compact open
// the box as the application does, so they fail while the application has it open.

#include "Command.h"
#include "QtDocumentsDirectory.h"

#include "domain/email/Email.h"
#include "domain/system/box/AttachmentAdapter.h"
#include "domain/system/box/BoxError.h"
#include "domain/system/box/BoxStore.h"
#include "domain/system/box/EmailAdapter.h"
#include "domain/system/box/EmailBox.h"
#include "domain/system/box/FrameCodec.h"
#include "domain/system/box/HiveService.h"
#include "domain/system/box/RunTask.h"
#include "domain/system/box/TypeRegistry.h"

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
    "box dump|verify|import|compact [FILE]   (FILE defaults to the program's box; import reads Email JSON lines from standard input)";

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
    QJsonObject json;
    json[QStringLiteral("_id")] = email.id;
    json[QStringLiteral("email_preview")] = email.emailPreview;
    json[QStringLiteral("subject")] = email.subject;
    json[QStringLiteral("delivered_to")] = email.deliveredTo;
    json[QStringLiteral("reply_to")] = email.replyTo;
    json[QStringLiteral("received_from")] = email.receivedFrom;
    json[QStringLiteral("received_date")] = email.receivedDate;
    json[QStringLiteral("google_labels")] = QJsonArray::fromStringList(email.googleLabels);
    json[QStringLiteral("text_data")] = base64Of(email.textData);
    json[QStringLiteral("user")] = email.user;
    json[QStringLiteral("cc")] = email.cc;
    json[QStringLiteral("bcc")] = email.bcc;
    QJsonArray attachments;
    for (const Attachment &attachment : email.attachments)
        attachments.append(attachmentJson(attachment));
    json[QStringLiteral("attachments")] = attachments;
    json[QStringLiteral("provider")] = email.provider;
    json[QStringLiteral("sender_name")] = email.senderName;
    json[QStringLiteral("text_html")] = base64Of(email.textHtml);
    json[QStringLiteral("tags")] = QJsonArray::fromStringList(email.tags);
    json[QStringLiteral("provider_email_id")] = email.providerEmailId;
    json[QStringLiteral("thread_id")] = email.threadId;
    if (const QString *id = std::get_if<QString>(&email.reply))
        json[QStringLiteral("reply")] = *id;
    else if (const EmailPtr *replied = std::get_if<EmailPtr>(&email.reply); replied && *replied)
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
    if (result.hasBadTail())
        std::fprintf(stderr, "toviractl box: %s: bad tail at offset %lld (%s); dumped the %lld frames before it\n",
                     qPrintable(file), result.validLength, qPrintable(store::describe(result.tail)), result.frames);
    return 0;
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
    if (!result.hasBadTail()) {
        std::printf("bad tail: none\n");
        return 0;
    }
    std::printf("bad tail: at offset %lld, %s; opening drops %lld bytes\n", result.validLength,
                qPrintable(store::describe(result.tail)), result.size - result.validLength);
    return 1;
}

int import(const QString &file)
{
    const auto target = targetOf(file);
    if (!target)
        return 2;
    // All lines first: a line that does not decode stores nothing.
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
        try {
            emails.append(Email::fromJson(document.object()));
        } catch (const std::exception &e) {
            std::fprintf(stderr, "toviractl box import: line %d: %s\n", number, e.what());
            return 1;
        }
    }
    auto hive = system::HiveService::forDirectory(target->directory, target->name);
    auto box = store::runTask(hive->box());
    int present = 0;
    for (const EmailPtr &email : emails)
        present += box->containsKey(email->id) ? 1 : 0;
    store::runTask(hive->saveEmails(emails));
    const qsizetype total = box->size();
    store::runTask(hive->close());
    std::printf("read %lld records: %lld stored, %d already present; the box holds %lld records\n",
                qlonglong(emails.size()), qlonglong(emails.size() - present), present, qlonglong(total));
    return 0;
}

int compact(const QString &file)
{
    const auto target = targetOf(file);
    if (!target)
        return 2;
    if (!QFileInfo(file).isFile()) {
        std::fprintf(stderr, "toviractl box compact: %s: no such box file\n", qPrintable(file));
        return 1;
    }
    const qint64 before = QFileInfo(file).size();
    auto store = store::BoxStore::create(target->directory);
    for (auto adapter : {std::shared_ptr<const store::TypeAdapter>(std::make_shared<store::EmailAdapter>()),
                         std::shared_ptr<const store::TypeAdapter>(std::make_shared<store::AttachmentAdapter>())})
        store->registerAdapter(adapter);
    auto box = store::runTask(store->openBox(target->name));
    store::runTask(box->compact());
    const qsizetype live = box->size();
    store::runTask(box->close());
    std::printf("compacted %s: %lld -> %lld bytes, %lld live records\n", qPrintable(file), before,
                qlonglong(QFileInfo(file).size()), qlonglong(live));
    return 0;
}

int run(int argc, char **argv)
{
    if (argc != 2 && argc != 3) {
        std::fprintf(stderr, "usage: toviractl %s\n", usage);
        return 2;
    }
    QCoreApplication app(argc, argv);
    const QByteArray action = argv[1];
    const QString file = argc == 3 ? QString::fromLocal8Bit(argv[2]) : defaultBoxFile();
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
            return import(file);
        if (action == "compact")
            return compact(file);
    } catch (const store::FrameError &error) {
        if (action == "verify")
            std::printf("undecodable frame: at offset %lld: %s\n", error.offset(), qPrintable(error.message()));
        std::fprintf(stderr, "toviractl box %s: %s: undecodable frame at offset %lld: %s\n", action.constData(),
                     qPrintable(file), error.offset(), qPrintable(error.message()));
        return 1;
    } catch (const std::exception &error) {
        std::fprintf(stderr, "toviractl box %s: %s\n", action.constData(), error.what());
        return 1;
    }
    std::fprintf(stderr, "usage: toviractl %s\n", usage);
    return 2;
}

} // namespace

TOVIRACTL_COMMAND(box, "box", usage, run);
