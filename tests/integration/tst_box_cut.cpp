// A box of a few records cut at every byte length from 0 to its full size (recovery): each
// cut opens with exactly the complete frames before the cut, is truncated to their end, says
// "Recovering corrupted box." when it had to drop bytes, and a record written after the recovery
// survives the next reopen.

#include "BoxTestSupport.h"

#include <QDir>
#include <QTemporaryDir>

#include <map>
#include <optional>

using namespace boxtest;
using tovira::email::Attachment;

namespace {

// One step of the scripted history. The key is stored beside the email because a deletion has no
// email to take an id from.
struct Operation
{
    QString key;
    EmailPtr email; // null: a deletion
};

// Order matters here: "a" is written twice and "b" is deleted, so a cut can bring back an older
// state. A cut just after the second frame must show "first a" and "b"; one after the fourth shows
// only "second a".
std::vector<Operation> operations()
{
    auto withAttachments = makeEmail(QStringLiteral("c"), QStringLiteral("with attachments and a reply"));
    withAttachments->setAttachments({Attachment{QStringLiteral("a.pdf"), QStringLiteral("application/pdf"), QStringLiteral("att"), 4096}});
    // The reply travels inside the record "c" and is no operation of its own, so no key "older" is
    // expected in the box.
    auto replied = makeEmail(QStringLiteral("older"));
    withAttachments->setReply(replied);
    auto unicode = makeEmail(QStringLiteral("d"), QStringLiteral("Grüße ☀ \U0001F600"));
    return {
        {QStringLiteral("a"), makeEmail(QStringLiteral("a"), QStringLiteral("first a"))},
        {QStringLiteral("b"), makeEmail(QStringLiteral("b"))},
        {QStringLiteral("a"), makeEmail(QStringLiteral("a"), QStringLiteral("second a"), {QStringLiteral("TRASH")})},
        {QStringLiteral("b"), nullptr},
        {QStringLiteral("c"), withAttachments},
        {QStringLiteral("d"), unicode},
    };
}

// key -> subject|tags, the state after the first n operations.
std::map<QString, QString> stateAfter(const std::vector<Operation> &ops, std::size_t n)
{
    // Replays the prefix on a plain map, where a later write to a key replaces the earlier one.
    // With n = 0 the result is empty; n must not exceed ops.size().
    std::map<QString, QString> state;
    for (std::size_t i = 0; i < n; ++i) {
        if (ops[i].email)
            state[ops[i].key] = ops[i].email->subject() + QLatin1Char('|') + ops[i].email->tags.join(QLatin1Char(','));
        else
            state.erase(ops[i].key);
    }
    return state;
}

// Builds the same subject|tags text as stateAfter, so the two maps compare directly. Attachments,
// replies and body text are not part of the comparison.
std::map<QString, QString> stateOf(const std::shared_ptr<EmailBox> &box)
{
    std::map<QString, QString> state;
    box->forEach([&](const BoxKey &key, const tovira::store::BoxEntry &entry) {
        const EmailPtr &email = *entry.value.recordAs<EmailPtr>();
        state[key.toString()] = email->subject() + QLatin1Char('|') + email->tags.join(QLatin1Char(','));
    });
    return state;
}

QString describe(const std::map<QString, QString> &state)
{
    QStringList parts;
    for (const auto &[key, value] : state)
        parts << key + QLatin1Char('=') + value;
    return parts.join(QStringLiteral("; "));
}

} // namespace

class TestBoxCut : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void cutAtEveryLength()
    {
        // The whole box, written by the store itself, one operation per frame.
        QTemporaryDir source;
        const std::vector<Operation> ops = operations();
        // Entry n is the file offset where the first n frames end. The leading 0 makes the empty
        // file a clean cut with no frames.
        std::vector<qint64> boundaries{0};
        {
            auto box = openBox(mailStore(source.path()));
            for (const Operation &op : ops) {
                if (op.email)
                    runTask(box->put(op.key, BoxValue::record(op.email)));
                else
                    runTask(box->remove(op.key));
                boundaries.push_back(box->writePosition());
            }
            runTask(box->close());
        }
        const QByteArray full = readAll(source.path() + QStringLiteral("/emails.box"));
        // Closing must add no bytes, otherwise the recorded offsets would not describe the whole
        // file.
        QCOMPARE(qint64(full.size()), boundaries.back());
        QVERIFY(full.size() > 1000);

        QTemporaryDir work;
        const QString boxPath = work.path() + QStringLiteral("/emails.box");
        auto after = makeEmail(QStringLiteral("after"), QStringLiteral("written after the recovery"));
        int recoveries = 0;
        for (qsizetype length = 0; length <= full.size(); ++length) {
            QFile::remove(boxPath);
            writeAll(boxPath, full.left(length));

            // The complete frames before the cut.
            std::size_t complete = 0;
            // With boundaries 0, 300, 500 a length of 420 gives one complete frame and a cut
            // inside the second, while 500 gives two and a clean cut. The size check ends the
            // search at the last boundary.
            while (complete + 1 < boundaries.size() && boundaries[complete + 1] <= length)
                ++complete;
            const bool cutInsideAFrame = boundaries[complete] != length;
            std::map<QString, QString> expected = stateAfter(ops, complete);

            // Lives across both openings below, so its count covers the whole round.
            MessageCapture messages(false);
            {
                auto store = mailStore(work.path());
                auto box = openBox(store);
                const auto state = stateOf(box);
                if (state != expected)
                    QFAIL(qPrintable(QStringLiteral("cut at %1: %2, expected %3").arg(length).arg(describe(state), describe(expected))));
                // Checked before the put below, which makes the file grow again.
                QCOMPARE(fileSize(boxPath), boundaries[complete]);
                QCOMPARE(messages.count(QStringLiteral("Recovering corrupted box.")), cutInsideAFrame ? 1 : 0);
                recoveries += cutInsideAFrame ? 1 : 0;

                after->boxToken = 0; // the same record is stored afresh in each round
                runTask(box->put(QStringLiteral("after"), BoxValue::record(after)));
                runTask(box->close());
            }
            // No operation uses this key, so the new record cannot mask a lost one.
            expected[QStringLiteral("after")] = after->subject() + QLatin1Char('|') + after->tags.join(QLatin1Char(','));
            {
                auto box = openBox(mailStore(work.path()));
                if (stateOf(box) != expected)
                    QFAIL(qPrintable(QStringLiteral("after the cut at %1 and a write: %2").arg(length).arg(describe(stateOf(box)))));
                runTask(box->close());
            }
            // The count is unchanged from the first opening, so the second one found nothing to
            // repair.
            QCOMPARE(messages.count(QStringLiteral("Recovering corrupted box.")), cutInsideAFrame ? 1 : 0);
        }
        // There are full.size() + 1 cuts, and each distinct boundary is a clean one: 2000 bytes
        // and 7 boundaries give 1994 recoveries. Two equal boundaries would break the sum, so this
        // also shows that every operation added bytes.
        QCOMPARE(recoveries, int(full.size() + 1 - boundaries.size()));
    }
};

QTEST_GUILESS_MAIN(TestBoxCut)
#include "tst_box_cut.moc"
