#pragma once

#include "BoxKey.h"

#include <QString>

#include <memory>
#include <vector>

namespace tovira::email {
struct Email;
using EmailPtr = std::shared_ptr<Email>;
} // namespace tovira::email

namespace tovira::store {

class EmailBox;

// Where a box file stands: its length and the checksum that ends its last frame. Every write or
// compaction moves it, so a cache built from the box can tell whether it was built from the file as
// it is now.
struct BoxMarker
{
    qint64 length = 0;
    quint32 tail = 0;

    QString toString() const;
    friend bool operator==(const BoxMarker &, const BoxMarker &) = default;
};

// Told what happens to the boxes of a store, on the UI thread, after it happened: a box opened (its
// damaged tail already cut off), the frames of one write reached the file, a compaction rewrote the
// file. Observers keep caches beside the box; they must not write to the box from these calls, and
// what they throw is logged and dropped.
class BoxObserver
{
public:
    // One changed key of a write: the record now stored under it, or null for a deletion (or for a
    // value that is not an Email).
    struct Change
    {
        BoxKey key;
        email::EmailPtr email;
    };

    virtual ~BoxObserver() = default;
    virtual void boxOpened(EmailBox &box) = 0;
    virtual void boxWritten(EmailBox &box, const std::vector<Change> &changes) = 0;
    virtual void boxCompacted(EmailBox &box) = 0;
};

using BoxObservers = std::vector<std::weak_ptr<BoxObserver>>;

} // namespace tovira::store
