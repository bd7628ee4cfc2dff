// Search: the query language, matching (word prefix, case and accents, fields, phrases, states,
// folders, dates) and the marks put around matched words in the rows.

#include "domain/email/Email.h"
#include "domain/search/SearchQuery.h"
#include "domain/search/SearchText.h"
#include "pages/email/search/MailSearch.h"

#include <QSignalSpy>
#include <QTest>

#include <ctime>

using namespace tovira;
using email::Email;
using email::EmailPtr;
using search::SearchQuery;
using search::SearchTerm;
using Field = SearchTerm::Field;

// QFETCH and addColumn carry a SearchQuery through QVariant, so the type must be declared to Qt's
// meta-type system, at global scope and before the first test table that uses it.
Q_DECLARE_METATYPE(SearchQuery)

namespace {

// Builds one expected term. The words must be given already folded (lower case, no accents),
// because parse() compares them directly with the parser's output: "Koln" in a query is expected
// as "koln".
SearchTerm term(QStringList words, Field field = Field::Any, bool negated = false)
{
    return SearchTerm{field, std::move(words), negated};
}

// All other members keep their defaults, so a row built this way also checks that plain words set
// no state, folder or date bound.
SearchQuery withTerms(QList<SearchTerm> terms)
{
    SearchQuery query;
    query.terms = std::move(terms);
    return query;
}

// Builds an expected query from a default one. The callable has to take the query by reference;
// with a by-value parameter its changes would be lost and the row would expect an empty query.
template<typename Change>
SearchQuery queryWith(Change change)
{
    SearchQuery query;
    change(query);
    return query;
}

// Plain values for one message, filled by position in mailbox(). Most neighbours are strings, so
// two swapped values still compile; keep the order of the members and of the initializers the
// same. The tags hold folders (INBOX, SENT) as well as states (UNREAD, PINNED).
struct Fixture
{
    QString id;
    QString senderName;
    QString from;
    QString to;
    QString subject;
    QString preview;
    QString body;
    QString date;
    QStringList tags;
    bool attachment = false;
};

// Builds fresh records on each call, so a test may edit a message without touching another test.
// The order is part of the contract: matching() compares ids in this order, and
// matchingFollowsChangedText() takes the message at index 2.
QList<EmailPtr> mailbox()
{
    // The texts overlap, and the expected ids depend on it. "report" stands in the body of
    // "invoice" and in the subjects of "report" and "trashed", and "team" is in one sender name
    // and in another message's recipient. Check the rows of matching_data() and narrows_data()
    // after changing a word, a tag or a date here.
    const QList<Fixture> fixtures{
        {"koln", "Jürgen Groß", "juergen@example.de", "me@example.com", "Reise nach Köln", "Abfahrt 9 Uhr",
         "Treffpunkt am Hauptbahnhof.", "2026-12-10T09:00:00Z", {"INBOX", "UNREAD"}, false},
        {"invoice", "Billing Team", "billing@shop.example", "me@example.com", "Your invoice #42",
         "Thank you for your order", "The invoice is attached. Quarterly report follows.", "2026-12-01T12:00:00Z",
         {"INBOX", "PINNED"}, true},
        {"report", "Alice Martin", "alice@example.com", "team@example.com", "Weekly report",
         "Numbers are up", "See the quarterly numbers inside.", "2026-11-20T08:30:00Z", {"SENT"}, false},
        {"spam", "Prize Desk", "win@lottery.example", "me@example.com", "You won!", "Claim now",
         "Send your bank details.", "2026-11-30T23:30:00Z", {"SPAM"}, false},
        {"trashed", "Alice Martin", "alice@example.com", "me@example.com", "Old draft of the report", "",
         "Report body", "2026-10-01T10:00:00Z", {"TRASH"}, true},
    };
    QList<EmailPtr> emails;
    for (const Fixture &f : fixtures) {
        auto email = std::make_shared<Email>();
        email->id = f.id;
        email->senderName = f.senderName;
        email->receivedFrom = f.from;
        email->setDeliveredTo(f.to);
        email->setSubject(f.subject);
        email->setEmailPreview(f.preview);
        email->setTextData(f.body);
        email->setReceivedDate(f.date);
        email->tags = f.tags;
        // Messages without the flag keep the attachment list of a new Email, which the
        // "-has:attachment" row expects to count as none.
        if (f.attachment)
            email->setAttachments({email::Attachment{QStringLiteral("a.pdf"), QStringLiteral("application/pdf"),
                                                     QStringLiteral("a1"), 10}});
        emails.append(email);
    }
    return emails;
}

} // namespace

// Qt Test pairs the slots by name: a slot ending in _data fills the table, and the slot without
// the ending runs once for each of its rows. Renaming one of the two alone breaks the pair.
class SearchTest : public QObject
{
    Q_OBJECT

private slots:
    // Fixes the local time zone before any test runs, so that a day worked out in local time is
    // the same on each machine. The "spam" message is dated 23:30 UTC on 30 November; one hour
    // further east that is already 1 December, the very day the date rows use as a bound.
    void initTestCase()
    {
        qputenv("TZ", "UTC");
        // The C library reads TZ again here, so this has to follow the change of the variable.
        tzset();
    }

    void folding_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("words");
        QTest::newRow("case") << "Hello WORLD" << QStringList{"hello", "world"};
        QTest::newRow("accents, precomposed") << "Köln Café naïve" << QStringList{"koln", "cafe", "naive"};
        QTest::newRow("accents, combining marks") << QString::fromUtf8("Ko\u0308ln") << QStringList{"koln"};
        QTest::newRow("address splits at @ and .") << "alice.m@example.com" << QStringList{"alice", "m", "example", "com"};
        QTest::newRow("punctuation and digits") << "Re: invoice #42, (2026)" << QStringList{"re", "invoice", "42", "2026"};
        QTest::newRow("Greek and Cyrillic case") << QString::fromUtf8("ΣΟΦΊΑ Москва") << QStringList{QString::fromUtf8("σοφια"), QString::fromUtf8("москва")};
        QTest::newRow("empty") << "" << QStringList{};
        // Separators alone must give an empty list, not a list of empty words.
        QTest::newRow("only separators") << " -- @@ " << QStringList{};
    }

    void folding()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, words);
        QCOMPARE(search::foldedWords(text), words);
    }

    // Each row gives the typed text and the whole query it must become. Text that looks like an
    // operator but has an unknown name or value falls back to words, so nothing typed is silently
    // dropped.
    void parse_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<SearchQuery>("expected");
        QTest::newRow("empty") << "" << SearchQuery{};
        QTest::newRow("blanks") << "   " << SearchQuery{};
        // Unquoted words become one term each, and the double blank adds no empty term. In the
        // quoted row below, the two words share a single term, which is what makes them a phrase.
        QTest::newRow("words") << "Koln  Report" << withTerms({term({"koln"}), term({"report"})});
        QTest::newRow("quoted phrase") << "\"weekly REPORT\"" << withTerms({term({"weekly", "report"})});
        QTest::newRow("unclosed quote runs to the end") << "\"weekly rep" << withTerms({term({"weekly", "rep"})});
        QTest::newRow("excluded word") << "-spam" << withTerms({term({"spam"}, Field::Any, true)});
        QTest::newRow("a lone dash is nothing") << "- a" << withTerms({term({"a"})});
        QTest::newRow("from") << "from:alice" << withTerms({term({"alice"}, Field::From)});
        // The address splits at "@" and "." but stays one term with three words, so it is matched
        // like a phrase: "alice", "example" and "com" have to follow each other.
        QTest::newRow("from an address") << "from:alice@example.com" << withTerms({term({"alice", "example", "com"}, Field::From)});
        QTest::newRow("to") << "TO:team" << withTerms({term({"team"}, Field::To)});
        QTest::newRow("subject phrase") << "subject:\"weekly report\"" << withTerms({term({"weekly", "report"}, Field::Subject)});
        QTest::newRow("excluded sender") << "-from:bob" << withTerms({term({"bob"}, Field::From, true)});
        QTest::newRow("has:attachment") << "has:attachment" << queryWith([](SearchQuery &q) { q.attachment = true; });
        // For a state, the minus is stored as the value false and not as a negated term. An unset
        // state, the default, is a third case that puts no condition on the message. The plural is
        // accepted too.
        QTest::newRow("-has:attachments") << "-has:attachments" << queryWith([](SearchQuery &q) { q.attachment = false; });
        QTest::newRow("is:unread") << "is:unread" << queryWith([](SearchQuery &q) { q.unread = true; });
        QTest::newRow("is:read") << "is:read" << queryWith([](SearchQuery &q) { q.unread = false; });
        QTest::newRow("-is:pinned") << "-is:pinned" << queryWith([](SearchQuery &q) { q.pinned = false; });
        QTest::newRow("in:sent") << "in:Sent" << queryWith([](SearchQuery &q) { q.folders = {"SENT"}; });
        QTest::newRow("in:anywhere") << "in:anywhere" << queryWith([](SearchQuery &q) { q.anywhere = true; });
        QTest::newRow("-in:trash") << "-in:trash" << queryWith([](SearchQuery &q) { q.excludedFolders = {"TRASH"}; });
        // Both date separators are read, and the day may have one digit.
        QTest::newRow("before and after") << "after:2026/11/30 before:2026-12-2"
                                          << queryWith([](SearchQuery &q) {
                                                 q.after = QDate(2026, 11, 30);
                                                 q.before = QDate(2026, 12, 2);
                                             });
        // Repeated bounds do not simply overwrite each other. Of two "before" days the earlier one
        // stays, whichever is typed first or last; here 1 December wins over 5 December.
        QTest::newRow("the tighter of two bounds") << "before:2026-12-05 before:2026-12-01"
                                                   << queryWith([](SearchQuery &q) { q.before = QDate(2026, 12, 1); });
        // "Not before 1 December" means that day or later, and "after" includes its own day, so
        // the same date can be stored as the lower bound without adding a day.
        QTest::newRow("-before is on or after") << "-before:2026-12-01"
                                                << queryWith([](SearchQuery &q) { q.after = QDate(2026, 12, 1); });
        // February has no 30th day, so the whole text becomes one term, with the operator's name
        // as its first word.
        QTest::newRow("a date that is none is words") << "before:2026-02-30" << withTerms({term({"before", "2026", "02", "30"})});
        QTest::newRow("unknown operator is words") << "label:work" << withTerms({term({"label", "work"})});
        QTest::newRow("unknown value is words") << "has:kittens" << withTerms({term({"has", "kittens"})});
        QTest::newRow("unknown folder is words") << "in:archive" << withTerms({term({"in", "archive"})});
        QTest::newRow("excluded unknown operator") << "-is:starred" << withTerms({term({"is", "starred"}, Field::Any, true)});
        // The blank ends the operator before it has a value, so "from" is searched as a word and
        // "bob" is not tied to the sender.
        QTest::newRow("empty operator value is a word") << "from: bob" << withTerms({term({"from"}), term({"bob"})});
        QTest::newRow("a time is words") << "10:30" << withTerms({term({"10", "30"})});
        QTest::newRow("all together") << "from:alice -is:unread \"quarterly numbers\" in:sent"
                                      << queryWith([](SearchQuery &q) {
                                             q.terms = {term({"alice"}, Field::From), term({"quarterly", "numbers"})};
                                             q.unread = false;
                                             q.folders = {"SENT"};
                                         });
    }

    // Compares member by member, so that a failure names the part that differs. The last check
    // ties isEmpty() to equality with a default query on each row.
    void parse()
    {
        QFETCH(QString, text);
        QFETCH(SearchQuery, expected);
        const SearchQuery query = SearchQuery::parse(text);
        QCOMPARE(query.terms, expected.terms);
        QCOMPARE(query.unread, expected.unread);
        QCOMPARE(query.pinned, expected.pinned);
        QCOMPARE(query.attachment, expected.attachment);
        QCOMPARE(query.folders, expected.folders);
        QCOMPARE(query.excludedFolders, expected.excludedFolders);
        QCOMPARE(query.anywhere, expected.anywhere);
        QCOMPARE(query.before, expected.before);
        QCOMPARE(query.after, expected.after);
        QCOMPARE(query.isEmpty(), expected == SearchQuery{});
    }

    void matching_data()
    {
        QTest::addColumn<QString>("query");
        QTest::addColumn<QStringList>("ids");
        // Spam and trash are in this list because matches() leaves out no folder by itself when
        // the query names none.
        const QStringList all{"koln", "invoice", "report", "spam", "trashed"};
        QTest::newRow("empty query matches all") << "" << all;
        QTest::newRow("accent-insensitive") << "koln" << QStringList{"koln"};
        QTest::newRow("accented query, plain text") << QString::fromUtf8("Grö") << QStringList{"koln"};
        QTest::newRow("word prefix") << "quart" << QStringList{"invoice", "report"};
        QTest::newRow("not inside a word") << "voice" << QStringList{};
        QTest::newRow("sender name") << "jurgen" << QStringList{"koln"};
        QTest::newRow("sender address") << "lottery" << QStringList{"spam"};
        QTest::newRow("preview") << "claim" << QStringList{"spam"};
        QTest::newRow("body only") << "hauptbahnhof" << QStringList{"koln"};
        QTest::newRow("recipients are not plain words") << "team" << QStringList{"invoice"};
        // The words may come from different texts of one message: "alice" from the sender and
        // "report" from the subject.
        QTest::newRow("every word must match") << "alice report" << QStringList{"report", "trashed"};
        QTest::newRow("excluded word") << "report -old" << QStringList{"invoice", "report"};
        QTest::newRow("phrase in order") << "\"quarterly report\"" << QStringList{"invoice"};
        QTest::newRow("phrase, last word by prefix") << "\"quarterly num\"" << QStringList{"report"};
        // Only the last word of a phrase may be a beginning. "quart" is not a whole word in
        // "Quarterly report", so "invoice" is not found, although the single word "quart" does
        // find it.
        QTest::newRow("phrase words are whole but the last") << "\"quart report\"" << QStringList{};
        QTest::newRow("from by name") << "from:alice" << QStringList{"report", "trashed"};
        QTest::newRow("from by address") << "from:billing@shop.example" << QStringList{"invoice"};
        QTest::newRow("from is not the subject") << "from:invoice" << QStringList{};
        QTest::newRow("to") << "to:team" << QStringList{"report"};
        QTest::newRow("subject") << "subject:report" << QStringList{"report", "trashed"};
        QTest::newRow("subject is not the body") << "subject:quarterly" << QStringList{};
        QTest::newRow("excluded sender") << "-from:alice" << QStringList{"koln", "invoice", "spam"};
        QTest::newRow("has:attachment") << "has:attachment" << QStringList{"invoice", "trashed"};
        QTest::newRow("-has:attachment") << "-has:attachment" << QStringList{"koln", "report", "spam"};
        QTest::newRow("is:unread") << "is:unread" << QStringList{"koln"};
        QTest::newRow("is:pinned") << "is:pinned" << QStringList{"invoice"};
        QTest::newRow("in:sent") << "in:sent" << QStringList{"report"};
        QTest::newRow("in:trash with a word") << "in:trash report" << QStringList{"trashed"};
        QTest::newRow("-in:trash") << "alice -in:trash" << QStringList{"report"};
        QTest::newRow("after is inclusive of its day") << "after:2026-12-01" << QStringList{"koln", "invoice"};
        QTest::newRow("before excludes its day") << "before:2026-12-01" << QStringList{"report", "spam", "trashed"};
        // The lower bound counts and the upper one does not, so these two neighbouring dates leave
        // exactly one day, 30 November, and the message at 23:30 still belongs to it.
        QTest::newRow("a day between") << "after:2026/11/30 before:2026/12/01" << QStringList{"spam"};
        // The text becomes the phrase "re weekly", and no message has these two words in a row.
        // The next row forms "weekly report" the same way and finds that subject.
        QTest::newRow("unknown operator as words") << "re:weekly" << QStringList{};
        QTest::newRow("unknown operator matching words") << "weekly:report" << QStringList{"report"};
    }

    // Keeps the ids in mailbox order and compares the whole list, so a missing message and an
    // extra one both fail.
    void matching()
    {
        QFETCH(QString, query);
        QFETCH(QStringList, ids);
        const SearchQuery parsed = SearchQuery::parse(query);
        QStringList found;
        for (const EmailPtr &email : mailbox())
            if (parsed.matches(*email))
                found << email->id;
        QCOMPARE(found, ids);
    }

    // Search keeps each message's folded sender, subject and preview between searches; a text that
    // changes, by a new value or edited in place, is matched as it is now, never as it was.
    void matchingFollowsChangedText()
    {
        // The shared pointer keeps the record alive after the temporary mailbox is gone; only the
        // pointer is const, the message can still be edited.
        const EmailPtr email = mailbox().at(2); // "Weekly report" from Alice Martin
        const SearchQuery weekly = SearchQuery::parse(QStringLiteral("weekly"));
        const SearchQuery monthly = SearchQuery::parse(QStringLiteral("monthly"));
        const SearchQuery bob = SearchQuery::parse(QStringLiteral("from:bob"));
        // These first searches come before any edit, so the checks below would fail if text folded
        // for them were used again.
        QVERIFY(weekly.matches(*email));
        QVERIFY(!monthly.matches(*email));

        email->setSubject(QStringLiteral("Monthly report"));
        QVERIFY(!weekly.matches(*email));
        QVERIFY(monthly.matches(*email));

        // "Monthly" and "Weekly," both have seven characters, so the subject keeps its 14
        // characters. A check for changes by length alone would miss this edit.
        email->setSubject(email->subject().replace(0, 7, QStringLiteral("Weekly,"))); // the same length
        QVERIFY(weekly.matches(*email));
        QVERIFY(!monthly.matches(*email));

        QVERIFY(!bob.matches(*email));
        // The sender name is a public member and is edited here without a setter: "Alice Martin"
        // becomes "Blice Martin", then "B", then "Bob". Noticing a change must therefore not
        // depend on a setter being called.
        email->senderName[0] = u'B';
        email->senderName.truncate(1);
        email->senderName += QStringLiteral("ob");
        QVERIFY(bob.matches(*email));

        email->setEmailPreview(QString::fromUtf8("Größe in Köln"));
        QVERIFY(SearchQuery::parse(QString::fromUtf8("GRÖ koln")).matches(*email));
        // "up" stood only in the old preview, "Numbers are up", so finding it now would mean the
        // old text is still searched.
        QVERIFY(!SearchQuery::parse(QStringLiteral("up")).matches(*email));

        // A copy of the record shares what was folded, and its own changes are its own.
        Email copy = *email;
        copy.setSubject(QStringLiteral("Daily"));
        QVERIFY(SearchQuery::parse(QStringLiteral("daily")).matches(copy));
        QVERIFY(!SearchQuery::parse(QStringLiteral("daily")).matches(*email));
    }

    // Texts folded outside one byte (Greek, CJK) are searched the same way; a word, a phrase and a
    // field each stay inside their own text.
    void matchingWideAndFieldBounds_data()
    {
        QTest::addColumn<QString>("subject");
        QTest::addColumn<QString>("preview");
        QTest::addColumn<QString>("query");
        QTest::addColumn<bool>("match");
        QTest::newRow("greek word, accent and case") << QString::fromUtf8("Καλημέρα κόσμε") << "" << QString::fromUtf8("ΚΟΣΜ") << true;
        QTest::newRow("latin word in a wide text") << QString::fromUtf8("Καλημέρα report") << "" << "rep" << true;
        // A Greek needle cannot occur in a text of plain Latin letters. The answer must be no,
        // even though the two may be stored with different character widths.
        QTest::newRow("wide needle, narrow text") << "report" << "" << QString::fromUtf8("κό") << false;
        QTest::newRow("cjk") << QString::fromUtf8("会議の資料") << "" << QString::fromUtf8("会議") << true;
        // The last word of the subject and the first word of the preview would form the phrase if
        // the texts were simply joined.
        QTest::newRow("phrase does not span two texts") << "quarterly" << "report due" << "\"quarterly report\"" << false;
        QTest::newRow("phrase inside one text") << "x" << "quarterly report due" << "\"quarterly report\"" << true;
        QTest::newRow("subject: not the preview") << "hello" << "invoice" << "subject:invoice" << false;
        QTest::newRow("from: not the subject") << "alice" << "" << "from:alice" << false;
        QTest::newRow("punctuation parts words") << "re:invoice#42" << "" << "42" << true;
        QTest::newRow("prefix, not inside") << "reinvoice" << "" << "invoice" << false;
    }

    void matchingWideAndFieldBounds()
    {
        QFETCH(QString, subject);
        QFETCH(QString, preview);
        QFETCH(QString, query);
        QFETCH(bool, match);
        Email email;
        email.senderName = QStringLiteral("Bob Stone");
        email.receivedFrom = QStringLiteral("bob@example.com");
        email.setSubject(subject);
        email.setEmailPreview(preview);
        QCOMPARE(SearchQuery::parse(query).matches(email), match);
    }

    // Whether a query can only list fewer messages than the one before it (the list then filters
    // the rows it has). A wrong "yes" would leave messages out of a wider search.
    void narrows_data()
    {
        // The first column is the earlier query, the second the one typed after it.
        QTest::addColumn<QString>("wider");
        QTest::addColumn<QString>("query");
        QTest::addColumn<bool>("narrows");
        QTest::newRow("same") << "report" << "report" << true;
        QTest::newRow("word made longer") << "rep" << "report" << true;
        QTest::newRow("word added") << "report" << "report alice" << true;
        QTest::newRow("operator added") << "report" << "report is:unread" << true;
        QTest::newRow("from nothing") << "" << "report" << true;
        QTest::newRow("phrase, last word longer") << "\"quarterly rep\"" << "\"quarterly report\"" << true;
        QTest::newRow("word made shorter") << "report" << "rep" << false;
        QTest::newRow("word changed") << "report" << "repast" << false;
        QTest::newRow("word removed") << "report alice" << "report" << false;
        // A longer excluded word excludes less: "-rep" hides a message with "reply", while
        // "-report" lists it.
        QTest::newRow("excluded word longer") << "-rep" << "-report" << false;
        QTest::newRow("excluded word added") << "report" << "report -old" << true;
        QTest::newRow("field changed") << "from:al" << "subject:al" << false;
        // The answer is no although matches() itself would find no more: on the fixtures "report"
        // finds three messages and "report in:trash" one of them. Naming a folder is treated as a
        // different search.
        QTest::newRow("folder added") << "report" << "report in:trash" << false;
        QTest::newRow("operator removed") << "is:unread report" << "report" << false;
        QTest::newRow("operator flipped") << "is:unread" << "is:read" << false;
        QTest::newRow("earlier before") << "before:2026-12-01" << "before:2026-11-01" << true;
        QTest::newRow("later before") << "before:2026-11-01" << "before:2026-12-01" << false;
        QTest::newRow("later after") << "after:2026-11-01" << "after:2026-12-01" << true;
        QTest::newRow("earlier after") << "after:2026-12-01" << "after:2026-11-01" << false;
        // Words before the last must match whole, so "quart rep" does not find "quarterly report"
        // but the longer query does. Lengthening narrows only at the last word.
        QTest::newRow("middle word of a phrase") << "\"quart rep\"" << "\"quarterly rep\"" << false;
    }

    // The later query is asked about the earlier one; swapping the two would turn the meaning
    // round. For each yes, the fixtures must also bear it out: what the narrower query finds, the
    // wider one finds too.
    void narrows()
    {
        QFETCH(QString, wider);
        QFETCH(QString, query);
        QFETCH(bool, narrows);
        QCOMPARE(SearchQuery::parse(query).narrows(SearchQuery::parse(wider)), narrows);
        // What it promises holds on the fixture mailbox.
        if (narrows)
            for (const EmailPtr &email : mailbox())
                if (SearchQuery::parse(query).matches(*email))
                    QVERIFY2(SearchQuery::parse(wider).matches(*email), qPrintable(email->id));
    }

    // A message whose date cannot be read matches no date bound, and no crash.
    void unreadableDate()
    {
        Email email;
        email.setReceivedDate(QStringLiteral("yesterday"));
        // The bounds are far apart on purpose of the check: a fallback to today would pass both,
        // and a fallback to 1970 would pass the second.
        QVERIFY(!SearchQuery::parse(QStringLiteral("after:2000-01-01")).matches(email));
        QVERIFY(!SearchQuery::parse(QStringLiteral("before:2100-01-01")).matches(email));
        QVERIFY(SearchQuery::parse(QStringLiteral("")).matches(email));
    }

    // Words without a field are marked in each field, words with a field only in their own, and
    // excluded words nowhere. Field::Any therefore returns just "report".
    void highlightWords()
    {
        const SearchQuery query = SearchQuery::parse(QStringLiteral("from:alice subject:weekly report -old"));
        QCOMPARE(query.highlightWords(Field::From), (QStringList{"alice", "report"}));
        QCOMPARE(query.highlightWords(Field::Subject), (QStringList{"weekly", "report"}));
        QCOMPARE(query.highlightWords(Field::Any), (QStringList{"report"}));
    }

    void marks_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("words");
        QTest::addColumn<QString>("markup");
        // The colour has to be the one marks() passes in; change both together.
        const QString open = QStringLiteral("<font color=\"#ff1c60\"><b>");
        const QString close = QStringLiteral("</b></font>");
        QTest::newRow("no match is escaped text") << "a < b & \"c\"" << QStringList{"zzz"} << "a &lt; b &amp; &quot;c&quot;";
        QTest::newRow("whole word marked by its prefix") << "Weekly report" << QStringList{"rep"}
                                                         << "Weekly " + open + "report" + close;
        // Matching uses the folded form, but the marks go round the original spelling, so
        // positions must be mapped back to the shown text.
        QTest::newRow("accent kept in the shown text") << "Reise nach Köln!" << QStringList{"koln"}
                                                       << "Reise nach " + open + "Köln" + close + "!";
        QTest::newRow("markup in a subject stays text") << "<img src=x>report<b>" << QStringList{"report"}
                                                        << "&lt;img src=x&gt;" + open + "report" + close + "&lt;b&gt;";
        // The text between two marked words is escaped on its own. Escaping the whole text first
        // would bring in "lt" as a word that could be matched.
        QTest::newRow("markup in the matched word stays text") << "img<b" << QStringList{"img", "b"}
                                                               << open + "img" + close + "&lt;" + open + "b" + close;
        QTest::newRow("several") << "report, reports" << QStringList{"report"}
                                 << open + "report" + close + ", " + open + "reports" + close;
    }

    void marks()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, words);
        QFETCH(QString, markup);
        QCOMPARE(pages::markSearchWords(text, words, QStringLiteral("#ff1c60")), markup);
    }

    // Typing is applied once it pauses; clearing is applied at once.
    void debounce()
    {
        // The instance is shared by the whole process, so the short delay set here stays in force
        // afterwards.
        pages::MailSearch &search = pages::MailSearch::instance();
        search.setDelay(50);
        // The spy is attached before the first edit, so a signal sent too early would be counted
        // as well.
        QSignalSpy applied(&search, &pages::MailSearch::queryChanged);
        search.setText(QStringLiteral("ko"));
        search.setText(QStringLiteral("kol"));
        // No event loop has run yet, so neither edit may be visible. The wait below lets the timer
        // fire, and the two edits must arrive as one signal with the last text.
        QCOMPARE(search.query(), QString());
        QVERIFY(applied.wait());
        QCOMPARE(applied.count(), 1);
        QCOMPARE(search.query(), QStringLiteral("kol"));
        QCOMPARE(search.subjectWords(), QStringList{"kol"});
        // The query is empty and the second signal counted without another wait, so clearing has
        // to work inside the call and not through the timer.
        search.clear();
        QCOMPARE(search.query(), QString());
        QVERIFY(!search.active());
        QCOMPARE(applied.count(), 2);
    }
};

// Runs with a core application only: timers and signals work, as debounce() needs, but code under
// test here cannot rely on windows or other GUI services.
QTEST_GUILESS_MAIN(SearchTest)
#include "tst_search.moc"
