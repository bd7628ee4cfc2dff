#pragma once

#include <QSet>
#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <vector>

struct sqlite3;

namespace tovira::email {
struct Email;
}

namespace tovira::search {

// Something went wrong with the index file. The index is a cache: the caller searches memory and
// builds the index again.
class IndexError : public std::runtime_error
{
public:
    explicit IndexError(const QString &message) : std::runtime_error(message.toStdString()) {}
    QString message() const { return QString::fromStdString(what()); }
};

// What the index keeps of one message: its words by field, and its tags.
struct IndexedMail
{
    QString id;
    QString tags; // space-separated
    QString sender;
    QString recipients;
    QString subject;
    QString preview;
    QString body;

    // The stored record whose recipients and body are still to be read (see summaryOf).
    std::shared_ptr<const email::Email> pending;

    // Copies share the message's text (nothing is copied but references), so a snapshot of the
    // whole mailbox is cheap to take on the UI thread and safe to read on another.
    static IndexedMail of(const email::Email &email);
    // The fields the list shows, with the record's tags as they were taken on the UI thread (the only
    // field that changes in place, so the only one another thread may not read); the recipients and
    // the body, which a stored record keeps on disk, are read by completed(). Safe on any thread.
    static IndexedMail summaryOf(const std::shared_ptr<const email::Email> &email, const QStringList &tags);
    // With the recipients and body read. A record the store cannot read back is indexed without
    // them, and a warning says so.
    IndexedMail completed() const;
};

// One change to the index: the message now stored under `id`, or none for a deletion.
struct IndexChange
{
    QString id;
    std::optional<IndexedMail> mail;
};

// Where the file keeps a message: the row number its words and tags are stored under. Searches
// answer with row numbers, which the index maps to the records in memory.
struct IndexedRow
{
    QString id;
    qint64 row = 0;
};
using IndexedRows = std::vector<IndexedRow>;

// The texts of a message a search asks the file about.
enum class IndexScope {
    Body,       // the body alone
    Everywhere, // sender, subject, preview and body: what a plain word is searched in
    Recipients, // delivered-to, cc and bcc
};

// The full-text index file beside the box: an SQLite database with an FTS5 table of the messages'
// words (accents and case folded by the tokenizer, so "koln" finds "Köln", with prefix indexes for
// the first letters typed), a table of ids and tags, and the marker of the box it was built from.
// One connection writes, on the index's worker thread; every method of this class runs there.
class IndexDatabase
{
public:
    // 2: searches answer with row numbers, not ids; an older file is built again.
    static constexpr int SchemaVersion = 2;

    explicit IndexDatabase(QString path);
    ~IndexDatabase();
    IndexDatabase(const IndexDatabase &) = delete;
    IndexDatabase &operator=(const IndexDatabase &) = delete;

    const QString &path() const { return m_path; }
    bool isOpen() const { return m_db != nullptr; }

    // Opens the file and checks it: an SQLite file, of our schema version, whole (SQLite's quick
    // check of every page and table; damage it cannot see fails a later read, which builds the file
    // again), built from the box as `boxMarker` says it is now. Returns why it
    // must be built again (missing, damaged, another version, out of date), or an empty text when it
    // is ready; the file is then open.
    QString open(const QString &boxMarker);
    // Every message of the open file and its row. Throws IndexError.
    IndexedRows rows() const;
    // Replaces the file with a fresh index of these messages and returns their rows. Gives up
    // (IndexError) when `stop` is set; the old file is then already gone, and the next start builds
    // it again.
    IndexedRows rebuild(const std::vector<IndexedMail> &mails, const QString &boxMarker, const std::atomic_bool &stop);
    // The same for `count` messages made one at a time by `mailAt(0)`, `mailAt(1)`, ...: only the
    // message being written is held, never a copy of the whole mailbox's texts.
    IndexedRows rebuild(std::size_t count, const std::function<IndexedMail(std::size_t)> &mailAt,
                        const QString &boxMarker, const std::atomic_bool &stop);
    // Applies the changes in order, in one transaction, and records the marker after them. Returns
    // the rows of the messages stored.
    IndexedRows apply(const std::vector<IndexChange> &changes, const QString &boxMarker);
    void close();

    // The index file and SQLite's files beside it (its write-ahead log and shared memory).
    static QStringList filesOf(const QString &path);

private:
    void exec(const char *sql);
    void removeFiles();
    void createSchema();

    QString m_path;
    sqlite3 *m_db = nullptr;
};

// A reading connection to the index file, for the UI thread: answers which messages' bodies hold a
// query's words, while the worker writes. Every user word is bound as a parameter, quoted as an FTS5
// string: nothing typed changes what the SQL does.
class IndexReader
{
public:
    IndexReader() = default;
    ~IndexReader();
    IndexReader(const IndexReader &) = delete;
    IndexReader &operator=(const IndexReader &) = delete;

    // Throws IndexError when the file cannot be opened.
    void open(const QString &path);
    void close();
    bool isOpen() const { return m_db != nullptr; }

    // The rows of the messages whose texts of `scope` hold the folded words: one word by prefix, or
    // a phrase of adjacent words (the last by prefix), in ascending order. Throws IndexError.
    std::vector<qint64> rowsMatching(const QStringList &foldedWords, IndexScope scope) const;
    // The ids of the messages whose body holds the folded words (for tools and tests). Throws
    // IndexError.
    QSet<QString> bodyMatches(const QStringList &foldedWords) const;
    // What the index holds under an id (for tools and tests). Throws IndexError.
    std::optional<IndexedMail> stored(const QString &id) const;
    qsizetype count() const;

    // The FTS5 expression for the words in the texts of `scope`, every word quoted.
    static QString expression(const QStringList &foldedWords, IndexScope scope);

private:
    sqlite3 *m_db = nullptr;
};

} // namespace tovira::search
