#pragma once

#include "BoxError.h"
#include "BoxKey.h"
#include "BoxValue.h"

#include <QByteArray>
#include <QByteArrayView>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace tovira::store {

class TypeRegistry;

// The CRC-32 of ISO-HDLC / zlib, as the frames carry it.
quint32 frameChecksum(const char *data, qsizetype size);

// Appends one frame to `out`: length, key, value (none for a deletion frame), CRC-32. Returns the
// frame's length. Throws BoxError (key too long, unknown type, frame over 4 GiB) and then leaves
// `out` as it was.
quint32 appendFrame(QByteArray &out, const BoxKey &key, const BoxValue *value, const TypeRegistry &registry);

// The part of a frame between its length field and its checksum, decoded.
struct DecodedFrame
{
    BoxKey key;
    std::optional<BoxValue> value; // absent: a deletion frame
};
// Throws BoxError when the body does not decode. `summariesOnly`: records keep only what the mailbox
// list shows, their details checked and left in the frame (see EmailAdapter).
DecodedFrame decodeFrameBody(QByteArrayView body, const TypeRegistry &registry, bool summariesOnly = false);

// An entry of a box's index: the live value, and where its frame lies in the file (offset -1 while
// its write is pending).
struct BoxEntry
{
    BoxValue value;
    qint64 offset = -1;
    quint32 length = 0;
};
using EntryPtr = std::shared_ptr<BoxEntry>;
using BoxIndex = std::map<BoxKey, EntryPtr>;

// Why reading frames stopped before the end of the data.
enum class TailProblem {
    None,
    ShortHeader,    // fewer than 4 bytes left for a length
    LengthTooSmall, // a length below 8
    PastEnd,        // a length that runs past the end of the file
    BadChecksum,    // a CRC mismatch
};
QString describe(TailProblem problem);

// A frame whose checksum is right but whose content does not decode. The message is the decoder's
// own ("Not enough bytes available.", "Unsupported key type. Frame might be corrupted.", ...).
class FrameError : public BoxError
{
public:
    FrameError(const QString &message, qint64 offset) : BoxError(message), m_offset(offset) {}
    qint64 offset() const { return m_offset; }

private:
    qint64 m_offset;
};

// How a file is read: in chunks of this many bytes (a frame larger than that is read whole).
struct LoadOptions
{
    qsizetype chunkSize = 4 << 20;
    // Records keep only what the mailbox list shows; their details are checked as fully as when they
    // are built (a frame that would not decode is skipped all the same) and stay in the file.
    bool summariesOnly = false;
    // Workers that decode frames (loadFileInParallel only).
    int decodeThreads = 1;
    // The index is merged in key ranges of at least this many frames each, one range a worker; a box
    // with fewer is merged on the reading thread (loadFileInParallel only).
    qsizetype framesPerRange = 2048;
};

// A frame whose checksum is right but whose content does not decode: it is passed over, and the
// frames before and after it are read as usual.
struct SkippedFrame
{
    qint64 offset = 0;
    quint32 length = 0;
    QString message; // the decoder's own
};

// The frames of a box file, read into an index.
struct LoadResult
{
    BoxIndex index;
    qint64 frames = 0;         // good frames, deletions included (skipped frames not)
    qint64 deletedEntries = 0; // frames that replaced or deleted a live key, and skipped frames
    std::vector<SkippedFrame> skipped;
    qint64 validLength = 0;    // end of the last good frame: where a repair truncates
    qint64 size = 0;           // bytes examined (the file length)
    TailProblem tail = TailProblem::None;

    bool hasBadTail() const { return validLength < size; }
};

// Reads frames from offset 0 until the end or the first bad frame (see TailProblem). A frame with a
// good checksum that does not decode is listed in `skipped` and passed over: its length can be
// trusted, so the frames after it are still read, and one record the program cannot read does not
// make the whole box unreadable. A failing read throws BoxError. Nothing is ever written. `onValue`
// sees each decoded value before it enters the index (the box links its records there).
class BoxLoader
{
public:
    using ValueHook = std::function<void(const BoxKey &, BoxValue &)>;
    // As ValueHook, told where the value's frame lies in the file.
    using FrameHook = std::function<void(const BoxKey &, BoxValue &, qint64 offset, quint32 length)>;
    // Sees live entries as they enter the index, in key order.
    using IndexHook = std::function<void(const BoxKey &, const BoxEntry &)>;

    static LoadResult loadBytes(QByteArrayView bytes, const TypeRegistry &registry, const ValueHook &onValue = {});
    // Streams the file through one chunk-sized buffer, so memory holds the records, not the file
    // (the same result as loadBytes of the file's bytes).
    static LoadResult loadFile(int fd, const TypeRegistry &registry, const ValueHook &onValue = {}, LoadOptions options = {});
    static LoadResult loadFile(const QString &path, const TypeRegistry &registry, const ValueHook &onValue = {}, LoadOptions options = {});
    // The same result as loadFile, with the frames checked and decoded by `options.decodeThreads`
    // workers while this thread reads on. Each batch of frames (a chunk's worth) gets a hook of its
    // own from `makeHook`, called on that batch's worker only, so a hook may keep state without a lock;
    // batches are decoded in any order. The index is filled at the end, a range of keys on each
    // worker: `makeIndexHook` is called here once per range, in key order, before any is filled, and
    // each hook sees its range's live entries in key order, on that range's worker only.
    static LoadResult loadFileInParallel(int fd, const TypeRegistry &registry, const std::function<FrameHook()> &makeHook,
                                         LoadOptions options, const std::function<IndexHook()> &makeIndexHook = {});
};

// Reads a box file a chunk at a time, so that a caller on the UI thread can give way to the event
// loop between chunks: `step` reads and decodes the complete frames of the next chunk and returns
// false once the end or the first bad frame is reached. Throws as BoxLoader::loadFile does.
class BoxFileReader
{
public:
    BoxFileReader(int fd, const TypeRegistry &registry, BoxLoader::ValueHook onValue = {}, LoadOptions options = {});
    bool step();
    // Progress, for the curious: bytes of good frames read so far.
    qint64 position() const { return m_offset; }
    LoadResult takeResult();

private:
    int m_fd;
    const TypeRegistry &m_registry;
    BoxLoader::ValueHook m_onValue;
    qsizetype m_chunkSize;
    bool m_summariesOnly;
    qsizetype m_wanted = 0;  // the length of a frame that did not fit the last chunk
    std::vector<char> m_buffer;
    qsizetype m_carried = 0; // bytes at the buffer's start that belong to the next frame
    qint64 m_offset = 0;     // the file offset of the buffer's start: the next frame
    LoadResult m_result;
    bool m_done = false;
};

// What lies behind a bad tail: the whole frames with a right checksum that can still be found in
// `bytes` (the file from the first bad frame on), looked for at every byte offset. Opening the box
// cuts them off with the rest; the tools say how many that would be. The search gives up (and says so)
// after checking about eight times the bytes, so that no input makes it slow.
struct IntactFrames
{
    qint64 count = 0;
    qint64 bytes = 0;      // their total length
    bool complete = true;  // false: the search gave up; there may be more
};
IntactFrames findIntactFrames(QByteArrayView bytes);

namespace detail {
// The steps of reading frames, shared by the loaders.
// The length of the open file `fd`; throws BoxError when it cannot be read.
qint64 fileSize(int fd);
// Reads `size` bytes at `offset` of the file `fd` (`fileSize` long); throws BoxError when the read
// fails or the file ends first.
void readFully(int fd, char *into, qsizetype size, qint64 offset, qint64 fileSize);
// Checks the frame at `at`: `available` of its bytes are at hand, `remaining` bytes of the file are
// left from it. Returns its length when it is complete and its checksum right; else 0, having set
// `problem` when the frame is bad (and left it alone when more bytes must be read first).
quint32 checkFrame(const char *at, qsizetype available, qint64 remaining, TailProblem &problem);
// Decodes a checked frame; throws FrameError.
DecodedFrame decodeFrameAt(const char *frame, quint32 length, qint64 offset, const TypeRegistry &registry,
                           const BoxLoader::ValueHook &onValue, bool summariesOnly = false);
// Enters a decoded frame into the index.
void applyFrame(LoadResult &result, DecodedFrame &&decoded, qint64 offset, quint32 length);
// Decodes a checked frame and enters it into the index, or lists it as skipped.
void readFrame(LoadResult &result, const char *frame, quint32 length, qint64 offset, const TypeRegistry &registry,
               const BoxLoader::ValueHook &onValue, bool summariesOnly = false);
} // namespace detail

} // namespace tovira::store
