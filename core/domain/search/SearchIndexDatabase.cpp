/*
 * Keeps the search index file: an SQLite database in which one connection writes whole builds and
 * batches of changes, and another answers searches with row numbers. Messages reach it as plain
 * field texts, and the row each one is stored under goes back to the caller, who needs it to make
 * sense of later answers. The writer's open comes first: a non-empty answer from it calls for a
 * rebuild, after which batches can be applied. Each write transaction also records the marker of
 * the box, so the next open can tell whether the file still matches. Errors of SQLite and of the
 * file surface as IndexError, except where open turns them into a reason to rebuild.
 */
#include "SearchIndexDatabase.h"

#include "domain/email/Email.h"
#include "SearchText.h"

#include <QDebug>
#include <QFile>

#include <sqlite3.h>

#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace tovira::search {

namespace {

// A failed open can leave no handle at all when memory ran out, so null gets a text of its own
// instead of being passed to SQLite.
QString sqliteError(sqlite3 *db)
{
    return db ? QString::fromUtf8(sqlite3_errmsg(db)) : QStringLiteral("out of memory");
}

// A prepared statement, finalised when it goes.
class Statement
{
public:
    Statement(sqlite3 *db, const char *sql) : m_db(db)
    {
        // On failure SQLite leaves the statement null, so nothing has to be finalised when this
        // throws and the destructor does not run.
        if (sqlite3_prepare_v2(db, sql, -1, &m_stmt, nullptr) != SQLITE_OK)
            throw IndexError(QStringLiteral("Could not prepare an index statement: %1").arg(sqliteError(db)));
    }
    ~Statement() { sqlite3_finalize(m_stmt); }
    Statement(const Statement &) = delete;
    Statement &operator=(const Statement &) = delete;

    // The text must outlive the step that reads it.
    void bind(int index, const QString &text)
    {
        // The length is in bytes, two per UTF-16 unit: "Köln" has 4 units and is bound as 8 bytes.
        // SQLITE_STATIC means SQLite keeps the pointer and makes no copy.
        if (sqlite3_bind_text16(m_stmt, index, text.utf16(), int(text.size() * 2), SQLITE_STATIC) != SQLITE_OK)
            throw IndexError(QStringLiteral("Could not bind an index value: %1").arg(sqliteError(m_db)));
    }
    void bind(int index, sqlite3_int64 value) { sqlite3_bind_int64(m_stmt, index, value); }

    // True while a row is there.
    bool step()
    {
        const int status = sqlite3_step(m_stmt);
        if (status == SQLITE_ROW)
            return true;
        if (status == SQLITE_DONE)
            return false;
        // Anything but a row or the end counts as a failure, a busy file after its timeout and a
        // broken constraint included.
        throw IndexError(QStringLiteral("The index could not be read or written: %1").arg(sqliteError(m_db)));
    }
    // For statements whose rows do not matter: one step carries out an insert, update or delete
    // completely, and the reset makes the statement ready for its next values.
    void run()
    {
        step();
        reset();
    }
    void reset()
    {
        // A reset alone keeps the bound values. They are cleared too, because bound texts are
        // pointers into the caller's strings, which may be gone before the next use.
        sqlite3_reset(m_stmt);
        sqlite3_clear_bindings(m_stmt);
    }
    // The text is copied, since SQLite's pointer holds only until the next step or reset. A NULL
    // column gives a null string.
    QString text(int column) const
    {
        // The text is asked for before its size: this call converts the column to UTF-16 if
        // needed, and the size is then that of the converted text. 10 bytes make 5 units.
        const void *data = sqlite3_column_text16(m_stmt, column);
        const int bytes = sqlite3_column_bytes16(m_stmt, column);
        return data ? QString(reinterpret_cast<const QChar *>(data), bytes / 2) : QString();
    }
    sqlite3_int64 integer(int column) const { return sqlite3_column_int64(m_stmt, column); }

private:
    sqlite3 *m_db;
    sqlite3_stmt *m_stmt = nullptr;
};

// Leaves no stray space when a part is empty, so calls can be nested: with an empty cc, joining
// "a", "" and "b" gives "a b".
QString joined(const QString &a, const QString &b)
{
    if (a.isEmpty())
        return b;
    if (b.isEmpty())
        return a;
    return a + QLatin1Char(' ') + b;
}

// Opens without following a symbolic link. `busyMs` is how long a call on this connection keeps
// trying while another one holds a lock, before it fails.
sqlite3 *openConnection(const QString &path, int flags, int busyMs)
{
    sqlite3 *db = nullptr;
    const int status = sqlite3_open_v2(QFile::encodeName(path).constData(), &db, flags | SQLITE_OPEN_NOFOLLOW, nullptr);
    if (status != SQLITE_OK) {
        // SQLite usually hands out a handle even when opening fails. The reason is read from it
        // first, and then it still has to be closed.
        const QString why = sqliteError(db);
        sqlite3_close(db);
        throw IndexError(QStringLiteral("Could not open the search index %1: %2").arg(path, why));
    }
    sqlite3_busy_timeout(db, busyMs);
    return db;
}

} // namespace

// Takes the tags as an argument and never reads `email->tags`. The two empty fields are the
// recipients and the body; `pending` keeps the record alive until completed() fills them.
IndexedMail IndexedMail::summaryOf(const std::shared_ptr<const email::Email> &email, const QStringList &tags)
{
    IndexedMail mail{
        email->id,
        tags.join(QLatin1Char(' ')),
        joined(email->senderName, email->receivedFrom),
        QString(),
        email->subject(),
        email->emailPreview(),
        QString(),
    };
    mail.pending = email;
    return mail;
}

// Works on a copy and drops `pending` from it, so completing the result again just returns it. If
// the details cannot be read, the recipients and body stay empty and the message can still be
// found by its other fields.
IndexedMail IndexedMail::completed() const
{
    if (!pending)
        return *this;
    IndexedMail mail = *this;
    mail.pending.reset();
    try {
        const email::EmailDetailsPtr details = pending->details();
        mail.recipients = joined(joined(details->deliveredTo, details->cc), details->bcc);
        mail.body = details->textData;
    } catch (const std::exception &error) {
        qWarning().noquote() << QStringLiteral("Search index: the message %1 is indexed without its body: %2")
                                    .arg(id, QString::fromLocal8Bit(error.what()));
    }
    return mail;
}

// Reads everything at once, tags included, so the result has nothing pending. Because it reads the
// tags from the record itself, it belongs on the thread that changes them, unlike summaryOf.
IndexedMail IndexedMail::of(const email::Email &email)
{
    // Held while the fields are read: a stored record reads its frame once.
    const email::EmailDetailsPtr details = email.details();
    return IndexedMail{
        email.id,
        email.tags.join(QLatin1Char(' ')),
        joined(email.senderName, email.receivedFrom),
        joined(joined(email.deliveredTo(), email.cc()), email.bcc()),
        email.subject(),
        email.emailPreview(),
        bodyOf(email),
    };
}

// ------------------------------------------------------------------------------------- the writer

IndexDatabase::IndexDatabase(QString path) : m_path(std::move(path)) {}

IndexDatabase::~IndexDatabase()
{
    close();
}

void IndexDatabase::close()
{
    // The _v2 close matters: open() calls this while a Statement on the connection is still in
    // scope. SQLite then puts off the real close until that statement is finalised, where a plain
    // close would refuse.
    if (m_db)
        sqlite3_close_v2(m_db);
    m_db = nullptr;
}

// The names SQLite derives from the main file. The rollback journal belongs to a build, the other
// two to the write-ahead log used afterwards.
QStringList IndexDatabase::filesOf(const QString &path)
{
    return {path, path + QStringLiteral("-wal"), path + QStringLiteral("-shm"), path + QStringLiteral("-journal")};
}

// Runs one or more statements separated by semicolons and ignores their rows. SQLite allocates the
// message, so it is copied before it is freed.
void IndexDatabase::exec(const char *sql)
{
    char *message = nullptr;
    if (sqlite3_exec(m_db, sql, nullptr, nullptr, &message) != SQLITE_OK) {
        const QString why = message ? QString::fromUtf8(message) : sqliteError(m_db);
        sqlite3_free(message);
        throw IndexError(QStringLiteral("The search index %1 failed: %2").arg(m_path, why));
    }
}

void IndexDatabase::removeFiles()
{
    // Only regular files of these names are ours to delete; anything else in their place (a link, a
    // folder) stops the index rather than being followed or removed.
    for (const QString &file : filesOf(m_path)) {
        const QByteArray name = QFile::encodeName(file);
        struct stat info;
        if (::lstat(name.constData(), &info) != 0)
            continue;
        if (!S_ISREG(info.st_mode))
            throw IndexError(QStringLiteral("%1 is not a search index: it is not a regular file.").arg(file));
        // A file that vanished between the two calls is as good as deleted, so ENOENT is no error.
        if (::unlink(name.constData()) != 0 && errno != ENOENT)
            throw IndexError(QStringLiteral("Could not delete %1: %2").arg(file, QString::fromLocal8Bit(std::strerror(errno))));
    }
}

// The checks run from cheap to costly, and the first that fails decides the answer. Each refusal
// closes the connection, so the file is open afterwards only if the answer is empty.
QString IndexDatabase::open(const QString &boxMarker)
{
    close();
    struct stat info;
    if (::lstat(QFile::encodeName(m_path).constData(), &info) != 0)
        return QStringLiteral("it is missing");
    // Thrown outside the try block, so it reaches the caller as an error and not as a reason to
    // rebuild: a rebuild would stop at the same obstacle in removeFiles.
    if (!S_ISREG(info.st_mode))
        throw IndexError(QStringLiteral("%1 is not a search index: it is not a regular file.").arg(m_path));
    try {
        m_db = openConnection(m_path, SQLITE_OPEN_READWRITE, 2000);
        int version = -1;
        {
            Statement statement(m_db, "PRAGMA user_version");
            if (statement.step())
                version = int(statement.integer(0));
        }
        // SQLite reports 0 for a file whose version was never set, so a build that broke off is
        // refused here as version 0, not 2. Checking this before the marker also means the query
        // on `meta` meets the expected tables.
        if (version != SchemaVersion) {
            close();
            return QStringLiteral("it has schema version %1, not %2").arg(version).arg(SchemaVersion);
        }
        {
            Statement statement(m_db, "PRAGMA quick_check");
            // quick_check answers with the single row "ok", or with one row per problem; the first
            // is enough for the message.
            const QString result = statement.step() ? statement.text(0) : QString();
            if (result != u"ok") {
                close();
                return QStringLiteral("it is damaged (%1)").arg(result);
            }
        }
        QString marker;
        {
            Statement statement(m_db, "SELECT value FROM meta WHERE key = 'box'");
            if (statement.step())
                marker = statement.text(0);
        }
        if (marker != boxMarker) {
            close();
            return QStringLiteral("it is out of date (built from the box at %1, the box is at %2)").arg(marker, boxMarker);
        }
        // Set last, once the file is accepted: a file about to be rebuilt is not switched to
        // another journal.
        exec("PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL");
    } catch (const IndexError &error) {
        // Not an SQLite file, a damaged one, or tables missing: built again.
        close();
        return QStringLiteral("it is damaged (%1)").arg(error.message());
    }
    return QString();
}

// Needs an empty file, as the tables are created without IF NOT EXISTS. `docs` and `mail` are tied
// only by equal row numbers, which no constraint enforces: whatever writes one must write the
// other.
void IndexDatabase::createSchema()
{
    // The fresh file is filled in one transaction with a rollback journal, which holds next to
    // nothing for pages that did not exist before: through a write-ahead log every page would be
    // written twice, and the log would stay as large as the index until the program ends. No
    // reader has the file open meanwhile, and a file without its version is never taken for a
    // finished index. Readers get the write-ahead log once it is filled (rebuild).
    exec("PRAGMA journal_mode=DELETE;"
         "PRAGMA synchronous=NORMAL;"
         "CREATE TABLE meta(key TEXT PRIMARY KEY, value TEXT NOT NULL);"
         "CREATE TABLE docs(rowid INTEGER PRIMARY KEY, id TEXT NOT NULL UNIQUE, tags TEXT NOT NULL);"
         "CREATE VIRTUAL TABLE mail USING fts5(sender, recipients, subject, preview, body,"
         " tokenize = 'unicode61 remove_diacritics 2', prefix = '2 3');");
}

namespace {

// Stores or deletes messages with statements prepared once per transaction.
class Writer
{
public:
    explicit Writer(sqlite3 *db)
        : find(db, "SELECT rowid FROM docs WHERE id = ?1"),
          addDoc(db, "INSERT INTO docs(id, tags) VALUES(?1, ?2)"),
          setTags(db, "UPDATE docs SET tags = ?2 WHERE rowid = ?1"),
          dropDoc(db, "DELETE FROM docs WHERE rowid = ?1"),
          dropText(db, "DELETE FROM mail WHERE rowid = ?1"),
          addText(db, "INSERT INTO mail(rowid, sender, recipients, subject, preview, body) VALUES(?1, ?2, ?3, ?4, ?5, ?6)"),
          m_db(db)
    {
    }

    // Returns the row the message is stored under.
    sqlite3_int64 store(const IndexedMail &mail, bool fresh)
    {
        // `fresh` skips the lookup and is meant for an empty file. An id that comes twice in a
        // build then breaks the UNIQUE rule of `docs` and fails the whole build.
        sqlite3_int64 rowid = fresh ? 0 : rowOf(mail.id);
        if (rowid) {
            // A known message keeps its row number: its words are deleted and inserted anew under
            // the same row, so what callers learnt about that row stays true.
            dropText.bind(1, rowid);
            dropText.run();
            setTags.bind(1, rowid);
            setTags.bind(2, mail.tags);
            setTags.run();
        } else {
            addDoc.bind(1, mail.id);
            addDoc.bind(2, mail.tags);
            addDoc.run();
            // Read straight after the insert into `docs`, before another insert on this connection
            // can replace the value. The words then go in under the same number.
            rowid = sqlite3_last_insert_rowid(m_db);
        }
        addText.bind(1, rowid);
        addText.bind(2, mail.sender);
        addText.bind(3, mail.recipients);
        addText.bind(4, mail.subject);
        addText.bind(5, mail.preview);
        addText.bind(6, mail.body);
        addText.run();
        return rowid;
    }

    // An unknown id is no error, so deleting a message that was never indexed, or deleting it
    // twice, changes nothing.
    void remove(const QString &id)
    {
        const sqlite3_int64 rowid = rowOf(id);
        if (!rowid)
            return;
        dropText.bind(1, rowid);
        dropText.run();
        dropDoc.bind(1, rowid);
        dropDoc.run();
    }

private:
    // 0 stands for "not stored", which works because SQLite numbers the rows of `docs` from 1. The
    // reset follows at once, since the statement still points at the caller's id.
    sqlite3_int64 rowOf(const QString &id)
    {
        find.bind(1, id);
        const sqlite3_int64 rowid = find.step() ? find.integer(0) : 0;
        find.reset();
        return rowid;
    }

    Statement find, addDoc, setTags, dropDoc, dropText, addText;
    sqlite3 *m_db;
};

// Run inside the caller's transaction, so the marker and the messages it vouches for reach the
// file together or not at all.
void setMarker(sqlite3 *db, const QString &marker)
{
    Statement statement(db, "INSERT OR REPLACE INTO meta(key, value) VALUES('box', ?1)");
    statement.bind(1, marker);
    statement.run();
}

} // namespace

IndexedRows IndexDatabase::rows() const
{
    if (!m_db)
        throw IndexError(QStringLiteral("The search index %1 is not open.").arg(m_path));
    IndexedRows rows;
    Statement statement(m_db, "SELECT rowid, id FROM docs");
    while (statement.step())
        rows.push_back({statement.text(1), statement.integer(0)});
    return rows;
}

// The lambda hands out copies, but their strings share the text of `mails`.
IndexedRows IndexDatabase::rebuild(const std::vector<IndexedMail> &mails, const QString &boxMarker, const std::atomic_bool &stop)
{
    return rebuild(mails.size(), [&](std::size_t at) { return mails[at]; }, boxMarker, stop);
}

IndexedRows IndexDatabase::rebuild(std::size_t count, const std::function<IndexedMail(std::size_t)> &mailAt,
                                   const QString &boxMarker, const std::atomic_bool &stop)
{
    // Closed before the files are deleted, so that no connection goes on using files that no
    // longer have a name.
    close();
    IndexedRows rows;
    rows.reserve(count);
    removeFiles();
    m_db = openConnection(m_path, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, 2000);
    try {
        createSchema();
        exec("BEGIN");
        {
            Writer writer(m_db);
            for (std::size_t at = 0; at < count; ++at) {
                // Looked at once per message, so a stop waits for at most the message being
                // written. It leaves by the same path as a failure.
                if (stop.load(std::memory_order_relaxed))
                    throw IndexError(QStringLiteral("Building the search index was stopped."));
                const IndexedMail mail = mailAt(at);
                // The recipients and body are read only here, into a temporary that goes once the
                // message is stored, so the bodies of pending records are not all held at once.
                rows.push_back({mail.id, writer.store(mail.completed(), true)});
            }
        }
        setMarker(m_db, boxMarker);
        // The version goes in last: a file without it is never taken for a finished index.
        exec(QStringLiteral("PRAGMA user_version = %1").arg(SchemaVersion).toUtf8().constData());
        exec("COMMIT");
        // Has to follow the commit: SQLite cannot switch to or from the write-ahead log inside a
        // transaction.
        exec("PRAGMA journal_mode=WAL");
    } catch (...) {
        // The result is ignored, because SQLite may have rolled back by itself already. The
        // writer's statements are gone by now, finalised as the exception left their block.
        sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
        close();
        throw;
    }
    return rows;
}

// The order counts when an id comes more than once: the last change wins. The result has one entry
// per stored message, even if a later change of the same batch deletes it, so it must be read
// together with the changes.
IndexedRows IndexDatabase::apply(const std::vector<IndexChange> &changes, const QString &boxMarker)
{
    if (!m_db)
        throw IndexError(QStringLiteral("The search index %1 is not open.").arg(m_path));
    IndexedRows rows;
    exec("BEGIN");
    try {
        {
            Writer writer(m_db);
            for (const IndexChange &change : changes) {
                // The message is written as it comes, without completed(): one that is still
                // pending would go in without its recipients and body.
                if (change.mail)
                    rows.push_back({change.id, writer.store(*change.mail, false)});
                else
                    writer.remove(change.id);
            }
        }
        setMarker(m_db, boxMarker);
        exec("COMMIT");
    } catch (...) {
        // Undoes the whole batch, marker included, so the file still matches the box as of the
        // previous batch. Unlike after a failed rebuild, the connection stays open.
        sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
        throw;
    }
    return rows;
}

// ------------------------------------------------------------------------------------- the reader

IndexReader::~IndexReader()
{
    close();
}

void IndexReader::open(const QString &path)
{
    close();
    // Reads never wait on the writer (the file keeps a write-ahead log); the short wait covers a
    // moment of log recovery, and the UI thread never stalls for long.
    m_db = openConnection(path, SQLITE_OPEN_READWRITE, 200);
    char *message = nullptr;
    if (sqlite3_exec(m_db, "PRAGMA query_only = 1", nullptr, nullptr, &message) != SQLITE_OK) {
        const QString why = message ? QString::fromUtf8(message) : QString();
        sqlite3_free(message);
        close();
        throw IndexError(QStringLiteral("Could not open the search index %1: %2").arg(path, why));
    }
}

void IndexReader::close()
{
    if (m_db)
        sqlite3_close_v2(m_db);
    m_db = nullptr;
}

// The words "koln" and "dom" in the bodies give: body : "koln dom" *. That finds "Köln Domplatz",
// but not "Dom Köln", because a phrase keeps its order. Over several columns the phrase must still
// lie within one of them.
QString IndexReader::expression(const QStringList &foldedWords, IndexScope scope)
{
    // One FTS5 string holding the words: a phrase, its last token a prefix. Quotes inside are
    // doubled, so the text stays a string whatever it holds.
    QString phrase = foldedWords.join(QLatin1Char(' '));
    // A word such as a"b becomes a""b, which FTS5 reads as one quote inside the string and not as
    // its end.
    phrase.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    QLatin1String columns;
    switch (scope) {
    case IndexScope::Body:
        columns = QLatin1String("body");
        break;
    case IndexScope::Everywhere:
        columns = QLatin1String("{sender subject preview body}");
        break;
    case IndexScope::Recipients:
        columns = QLatin1String("recipients");
        break;
    }
    return QStringLiteral("%1 : \"%2\" *").arg(columns, phrase);
}

std::vector<qint64> IndexReader::rowsMatching(const QStringList &foldedWords, IndexScope scope) const
{
    if (!m_db)
        throw IndexError(QStringLiteral("The search index is not open."));
    std::vector<qint64> rows;
    // No words means no rows, not every row, and the file is not asked.
    if (foldedWords.isEmpty())
        return rows;
    // The rows alone: FTS5 answers them from its own index, without reading the table of ids.
    Statement statement(m_db, "SELECT rowid FROM mail WHERE mail MATCH ?1 ORDER BY rowid");
    // Held in a variable because the binding only points at it: a temporary would be gone before
    // the first step.
    const QString text = expression(foldedWords, scope);
    statement.bind(1, text);
    while (statement.step())
        rows.push_back(statement.integer(0));
    return rows;
}

// Same search as rowsMatching over the bodies, but joined with `docs` for the ids, which costs a
// table lookup per match. The set has no order.
QSet<QString> IndexReader::bodyMatches(const QStringList &foldedWords) const
{
    if (!m_db)
        throw IndexError(QStringLiteral("The search index is not open."));
    QSet<QString> ids;
    if (foldedWords.isEmpty())
        return ids;
    Statement statement(m_db, "SELECT docs.id FROM mail JOIN docs ON docs.rowid = mail.rowid WHERE mail MATCH ?1");
    const QString text = expression(foldedWords, IndexScope::Body);
    statement.bind(1, text);
    while (statement.step())
        ids.insert(statement.text(0));
    return ids;
}

// Reads back the texts as they were written, joining both tables by row number. An id that is not
// there gives an empty optional, and the result never has a pending record.
std::optional<IndexedMail> IndexReader::stored(const QString &id) const
{
    if (!m_db)
        throw IndexError(QStringLiteral("The search index is not open."));
    Statement statement(m_db,
                        "SELECT docs.id, docs.tags, mail.sender, mail.recipients, mail.subject, mail.preview, mail.body"
                        " FROM docs JOIN mail ON mail.rowid = docs.rowid WHERE docs.id = ?1");
    statement.bind(1, id);
    if (!statement.step())
        return std::nullopt;
    return IndexedMail{statement.text(0), statement.text(1), statement.text(2), statement.text(3),
                       statement.text(4), statement.text(5), statement.text(6)};
}

// Counts the rows of `docs`, which has one per message, and leaves the full-text table alone.
qsizetype IndexReader::count() const
{
    if (!m_db)
        throw IndexError(QStringLiteral("The search index is not open."));
    Statement statement(m_db, "SELECT count(*) FROM docs");
    return statement.step() ? qsizetype(statement.integer(0)) : 0;
}

} // namespace tovira::search
