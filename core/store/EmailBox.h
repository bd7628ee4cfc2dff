#pragma once

#include "AsyncQueue.h"
#include "BoxKey.h"
#include "BoxObserver.h"
#include "BoxValue.h"
#include "FrameCodec.h"

#include <QCoroTask>
#include <QList>
#include <QString>

#include <sys/stat.h>

#include <functional>
#include <list>
#include <memory>
#include <optional>
#include <vector>

namespace tovira::email {
struct Email;
using EmailPtr = std::shared_ptr<Email>;
struct EmailDetails;
using EmailDetailsPtr = std::shared_ptr<const EmailDetails>;
} // namespace tovira::email

namespace tovira::store {

class FrameReader;
class LockFile;
class TypeRegistry;

// An open box: the append-only log file `<name>.box` of checksummed frames, and the in-memory index
// of every record in it. Opened and handed out by BoxStore; lives on the UI thread.
//
// The index holds every record with the fields the list shows; the rest of each record (its body, HTML
// body, attachments, answered message, addresses and labels) stays in its frame in the file and is read
// back by the record itself, through a read-only FrameReader, when it is used. Records handed out are
// the index's live instances. Each write operation updates the index at once, then appends all its frames with one
// write; writes run one at a time in the order they were started, and a failed write restores the
// index. Compaction copies the live frames into `<name>.boxc` and renames it over the box file.
class EmailBox : public std::enable_shared_from_this<EmailBox>
{
public:
    struct Paths
    {
        QString directory;
        QString box;        // <name>.box
        QString lock;       // <name>.lock
        QString compaction; // <name>.boxc
    };

    ~EmailBox();
    EmailBox(const EmailBox &) = delete;
    EmailBox &operator=(const EmailBox &) = delete;

    const QString &name() const { return m_name; }
    const Paths &paths() const { return m_paths; }
    bool isOpen() const { return m_open; }

    // Reads. Each throws BoxError("Box has already been closed.") on a closed box.
    qsizetype size() const;
    bool containsKey(const BoxKey &key) const;
    std::optional<BoxValue> get(const BoxKey &key) const;
    // The live Email record under `key`, or nullptr (absent, or not an Email).
    email::EmailPtr getEmail(const BoxKey &key) const;
    // Every Email record, in key order. The list is kept until the index next changes, so that the
    // list and the search index can each take the whole mailbox without walking the index again.
    QList<email::EmailPtr> emails() const;
    std::vector<BoxKey> keys() const;
    void forEach(const std::function<void(const BoxKey &, const BoxEntry &)> &visit) const;
    // A walk in slices, for a caller that lets the event loop run between them: visits at most `count`
    // entries in key order from the first key after `cursor` (from the first key while `cursor` is
    // empty), leaves `cursor` at the last key visited, and says whether keys remain after it. Keys
    // put or deleted between two slices are met or not by where they lie against the cursor.
    bool forEachAfter(std::optional<BoxKey> &cursor, qsizetype count,
                      const std::function<void(const BoxKey &, const BoxEntry &)> &visit) const;

    // Writes. A text key over 255 UTF-8 bytes, a value of no registered type, a record instance that
    // is linked to another box or key, or a closed box: BoxError before anything changes.
    QCoro::Task<> put(BoxKey key, BoxValue value);
    QCoro::Task<> putAll(std::vector<std::pair<BoxKey, BoxValue>> entries);
    // Deleting an absent key writes nothing.
    QCoro::Task<> remove(BoxKey key);
    QCoro::Task<> removeAll(std::vector<BoxKey> keys);

    // Copies the live frames into a fresh file. A second request while one runs does nothing.
    QCoro::Task<> compact();
    // Waits for pending writes, closes the files and deletes the lock file. Closing twice is harmless.
    QCoro::Task<> close();

    // The compaction rule: more than 60 superseded frames and more than 15 % of the live keys.
    static bool shouldCompact(qint64 deletedEntries, qint64 liveKeys);

    // State, for tests, tools and benchmarks.
    qint64 deletedEntries() const { return m_deletedEntries; }
    qint64 writePosition() const { return m_writePosition; }
    int pendingWrites() const { return int(m_pending.size()); }
    std::optional<std::pair<qint64, quint32>> frameLocation(const BoxKey &key) const;
    // Whether the record is a live value of this box (linked to it when it was read or stored here).
    bool holds(const email::Email &email) const;
    int compactions() const { return m_compactions; }
    // The file's length and last checksum as written so far (see BoxMarker).
    BoxMarker marker() const;

private:
    friend class BoxStore;

    struct Change
    {
        BoxKey key;
        EntryPtr previous; // null: the key was absent
        EntryPtr current;  // null: a deletion
        bool counted = false;
        email::EmailDetailsPtr written; // the details a written record was encoded with
    };
    struct PendingWrite
    {
        quint64 serial = 0;
        std::vector<Change> changes;
        std::vector<quint32> frameLengths;
    };

    EmailBox(std::shared_ptr<const TypeRegistry> registry, QString name, const QString &directory);

    // Opening steps 2 to 7 (the store does steps 1 and 8).
    QCoro::Task<> open();
    void checkOpen() const;
    void closeHandles();
    // Opens the read and write handles on the regular file named by the box path (a link is never
    // followed) and returns its length; `expected`, when given, is the file they must find there.
    qint64 reopenHandles(const struct stat *expected);
    void releaseLock();
    QCoro::Task<> write(std::vector<std::pair<BoxKey, std::optional<BoxValue>>> frames);
    void appendToFile(const QByteArray &bytes);
    void rollBack(const PendingWrite &write);
    QCoro::Task<> runCompaction();
    void link(const BoxKey &key, const BoxValue &value);
    void unlinkIfGone(const BoxKey &key, const BoxValue &value);
    void checkLink(const BoxKey &key, const BoxValue &value) const;
    void tellObservers(const std::function<void(BoxObserver &)> &tell);

    std::shared_ptr<const TypeRegistry> m_registry;
    QString m_name;
    quint64 m_token; // the Email::boxToken of the records this box holds
    Paths m_paths;
    std::function<void(EmailBox *)> m_onClosed;
    std::function<void(const QString &, const LoadResult &)> m_damageCheck;
    std::shared_ptr<const BoxObservers> m_observers; // the store's list, shared

    bool m_open = false;
    BoxIndex m_index;
    mutable std::optional<QList<email::EmailPtr>> m_emails; // emails() since the index last changed
    qint64 m_deletedEntries = 0;
    qint64 m_writePosition = 0;
    int m_readFd = -1;
    std::shared_ptr<FrameReader> m_frames; // the stored records read their details through it
    int m_writeFd = -1;
    std::unique_ptr<LockFile> m_lock;
    QString m_damage; // set when a failed write could not be undone in the file

    AsyncQueue m_queue;
    std::list<std::shared_ptr<PendingWrite>> m_pending; // in start order
    quint64 m_nextSerial = 0;
    bool m_compacting = false;
    int m_compactions = 0;
};

} // namespace tovira::store
