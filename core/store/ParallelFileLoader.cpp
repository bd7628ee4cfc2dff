#include "FrameCodec.h"

#include "BoxError.h"
#include "utils/Prefault.h"

#include <QThreadPool>
#include <QtEndian>

#include <algorithm>
#include <cstring>
#include <deque>
#include <latch>

// The box file read by one thread and decoded by several (see BoxLoader::loadFileInParallel).
//
// The reading thread only walks the frames' length fields, which is what finds where each frame
// starts; each batch of whole frames then goes to a worker, which checks every frame's checksum,
// decodes it and sorts the batch's frames by key. The reading thread takes the batches in file order
// (so the counts and the first bad frame are those of reading the frames one by one). At the end the
// keys are cut into ranges at keys sampled from the batches, and each range is merged from the sorted
// batches on a worker: a key's frames meet in file order, and each range's part of the index is
// filled in key order, without a search per frame; the parts are joined in key order.

namespace tovira::store {

namespace {

// One frame of a batch, once its worker is done with it.
// (Every decoded frame of a large box is held in one of these until the index is merged: it is kept
// small, and the rare undecodable frame's message lies in its batch's list of them.)
struct FrameOutcome
{
    quint32 at = 0; // in the batch's bytes (a batch is a chunk, or one frame past it)
    quint32 length = 0;
    bool decoded = false; // false: undecodable (see the batch's messages), or a bad checksum
    bool badChecksum = false;
    BoxKey key;
    EntryPtr entry; // null for a deletion
};

// A decoded frame in a batch's key order. The key's first code units, packed so that comparing them
// as numbers compares the keys, decide most comparisons of the merge without reaching the key.
struct Sorted
{
    quint64 head[2] = {0, 0}; // an integer key: its value; a text key: its first 8 UTF-16 units
    bool text = false;
    quint32 frame = 0; // in the batch's frames

    static Sorted of(const BoxKey &key, quint32 frame)
    {
        Sorted sorted;
        sorted.frame = frame;
        if (key.isInteger()) {
            sorted.head[0] = key.toInteger();
            return sorted;
        }
        sorted.text = true;
        const QString &text = key.text();
        // Padding with 0 keeps the order: a key that ends first sorts first, and equal heads (which
        // a shorter key padded with 0 may share with a longer one) go on to the whole key.
        for (qsizetype i = 0; i < 8; ++i) {
            const quint64 unit = i < text.size() ? text[i].unicode() : 0;
            sorted.head[i / 4] |= unit << (48 - 16 * (i % 4));
        }
        return sorted;
    }
    // Orders by the heads; 0 when they cannot tell.
    static int compareHeads(const Sorted &a, const Sorted &b)
    {
        if (a.text != b.text)
            return a.text ? 1 : -1;
        for (int i = 0; i < 2; ++i) {
            if (a.head[i] != b.head[i])
                return a.head[i] < b.head[i] ? -1 : 1;
        }
        return 0;
    }
};

// What a frame's decoding leaves on its worker's heap, about: the summary record, its texts, its key
// and its index entry (see decodeBatch).
constexpr std::size_t HeapBytesPerRecord = 1024;
// What a key's live entry takes on the heap of the worker that merges its range: an index node, and
// its place in the range's list of records.
constexpr std::size_t HeapBytesPerKey = 128;

// The bytes of a chunk are read from the file over whatever the buffer held: a buffer is not zeroed
// when it grows, nor when it is reused, and its fresh memory is faulted in at once.
template <typename T>
struct Uninitialized : std::allocator<T>
{
    template <typename U>
    void construct(U *at) noexcept
    {
        ::new (static_cast<void *>(at)) U;
    }
    template <typename U, typename... Args>
    void construct(U *at, Args &&...args)
    {
        ::new (static_cast<void *>(at)) U(std::forward<Args>(args)...);
    }
};
using ChunkBytes = std::vector<char, Uninitialized<char>>;

void resizeChunk(ChunkBytes &bytes, std::size_t size)
{
    if (bytes.capacity() < size) {
        bytes.reserve(size);
        utils::prefault(bytes.data(), size);
    }
    bytes.resize(size);
}

struct Batch
{
    ChunkBytes bytes;
    qint64 offset = 0; // of bytes[0] in the file
    std::vector<FrameOutcome> frames;
    std::vector<Sorted> byKey; // the decoded frames, by key, in file order among equal keys
    std::vector<std::pair<quint32, QString>> messages; // an undecodable frame's place and why
    std::exception_ptr failure; // something other than an undecodable frame
    std::latch done{1};

    int compare(const Sorted &a, const Batch &other, const Sorted &b) const
    {
        if (const int heads = Sorted::compareHeads(a, b))
            return heads;
        const auto order = frames[a.frame].key <=> other.frames[b.frame].key;
        return order < 0 ? -1 : order > 0 ? 1 : 0;
    }
};

void decodeBatch(Batch &batch, const TypeRegistry &registry, const BoxLoader::FrameHook &onValue, bool summariesOnly)
{
    // The batch's records are built on this thread's heap: its coming pages are faulted in at once.
    utils::prefaultHeapAhead(batch.frames.size() * HeapBytesPerRecord);
    try {
        for (FrameOutcome &frame : batch.frames) {
            const char *at = batch.bytes.data() + frame.at;
            if (frameChecksum(at, frame.length - 4) != qFromLittleEndian<quint32>(at + frame.length - 4)) {
                frame.badChecksum = true;
                break; // nothing after it is read
            }
            const qint64 offset = batch.offset + frame.at;
            DecodedFrame decoded;
            try {
                decoded = detail::decodeFrameAt(at, frame.length, offset, registry, {}, summariesOnly);
            } catch (const FrameError &error) {
                batch.messages.emplace_back(quint32(&frame - batch.frames.data()), error.message());
                continue;
            }
            if (decoded.value && onValue)
                onValue(decoded.key, *decoded.value, offset, frame.length);
            frame.decoded = true;
            frame.key = std::move(decoded.key);
            if (decoded.value)
                frame.entry = std::make_shared<BoxEntry>(BoxEntry{std::move(*decoded.value), offset, frame.length});
            batch.byKey.push_back(Sorted::of(frame.key, quint32(&frame - batch.frames.data())));
        }
        std::stable_sort(batch.byKey.begin(), batch.byKey.end(),
                         [&batch](const Sorted &a, const Sorted &b) { return batch.compare(a, batch, b) < 0; });
    } catch (...) {
        batch.failure = std::current_exception();
    }
    batch.done.count_down();
}

// A position in a batch's key order.
struct Cursor
{
    Sorted at; // a copy of the batch's current frame: the heap compares it without a pointer
    Batch *batch;
    std::size_t index; // the batch's place in the file order
    std::size_t next;  // in its byKey
    std::size_t end;
};

// The live entries of one range of keys, in key order. They are the range's own index, its nodes made
// on its worker: the box's index takes them over node by node, without making one again.
struct Range
{
    std::vector<Cursor> starts;
    BoxIndex live;
    qint64 superseded = 0;
    std::exception_ptr failure;
};

// A k-way merge of the batches' key orders over one range, ties in batch order, so that each key's
// frames are replayed in file order: a deletion removes, a value stores; replacing or deleting a live
// key counts as superseded.
void mergeRange(Range &range)
{
    // A heap whose top is the smallest key, the earliest batch among equal keys.
    const auto later = [](const Cursor &a, const Cursor &b) {
        const int order = a.batch->compare(a.at, *b.batch, b.at);
        return order != 0 ? order > 0 : a.index > b.index;
    };
    std::vector<Cursor> heap = std::move(range.starts);
    std::make_heap(heap.begin(), heap.end(), later);
    FrameOutcome *current = nullptr; // the first frame of the key being replayed
    EntryPtr live;                   // the key's live entry so far
    const auto finishKey = [&] {
        if (current && live)
            range.live.emplace_hint(range.live.end(), std::move(current->key), std::move(live));
        live.reset();
    };
    while (!heap.empty()) {
        std::pop_heap(heap.begin(), heap.end(), later);
        Cursor &cursor = heap.back();
        FrameOutcome &frame = cursor.batch->frames[cursor.at.frame];
        if (!current || current->key != frame.key) {
            finishKey();
            current = &frame;
        }
        if (live)
            ++range.superseded;
        live = std::move(frame.entry);
        if (++cursor.next < cursor.end) {
            cursor.at = cursor.batch->byKey[cursor.next];
            std::push_heap(heap.begin(), heap.end(), later);
        } else {
            heap.pop_back();
        }
    }
    finishKey();
}

// The batches' frames into the index. The keys are cut into ranges at keys sampled from the batches,
// each range is merged on a worker (and its live entries shown to its own hook there), and the ranges
// are appended to the index one after the other.
void mergeIntoIndex(std::vector<std::unique_ptr<Batch>> &batches, LoadResult &result,
                    const std::function<BoxLoader::IndexHook()> &makeIndexHook, QThreadPool &pool, int threads,
                    qsizetype framesPerRange)
{
    // Where the ranges end: keys spread over the key orders of the batches.
    struct Sample
    {
        const Batch *batch;
        Sorted at;
    };
    std::vector<Sample> samples;
    for (const auto &batch : batches) {
        const std::size_t n = batch->byKey.size();
        for (std::size_t i = 1; i < 8 && n > 0; ++i)
            samples.push_back({batch.get(), batch->byKey[i * n / 8]});
    }
    const auto before = [](const Sample &a, const Sample &b) { return a.batch->compare(a.at, *b.batch, b.at) < 0; };
    std::sort(samples.begin(), samples.end(), before);
    std::size_t frames = 0;
    for (const auto &batch : batches)
        frames += batch->byKey.size();
    const std::size_t rangeCount = std::min({std::size_t(std::max(1, 4 * threads)), samples.size() + 1,
                                             std::max<std::size_t>(1, frames / std::size_t(std::max<qsizetype>(1, framesPerRange)))});
    std::vector<Sample> bounds; // range i ends before bounds[i]
    for (std::size_t i = 1; i < rangeCount; ++i)
        bounds.push_back(samples[i * samples.size() / rangeCount]);

    std::vector<Range> ranges(bounds.size() + 1);
    for (std::size_t b = 0; b < batches.size(); ++b) {
        Batch &batch = *batches[b];
        std::size_t from = 0;
        for (std::size_t r = 0; r < ranges.size(); ++r) {
            std::size_t to = batch.byKey.size();
            if (r < bounds.size()) {
                const Sample &bound = bounds[r];
                to = std::size_t(std::lower_bound(batch.byKey.begin() + from, batch.byKey.end(), bound,
                                                  [&batch](const Sorted &at, const Sample &bound) {
                                                      return batch.compare(at, *bound.batch, bound.at) < 0;
                                                  })
                                 - batch.byKey.begin());
            }
            if (to > from)
                ranges[r].starts.push_back(Cursor{batch.byKey[from], &batch, b, from, to});
            from = to;
        }
    }

    std::vector<BoxLoader::IndexHook> hooks;
    for (std::size_t r = 0; r < ranges.size(); ++r)
        hooks.push_back(makeIndexHook ? makeIndexHook() : BoxLoader::IndexHook());
    const auto fill = [](Range &range, const BoxLoader::IndexHook &onIndexed) {
        std::size_t keys = 0; // at most: a key may have several frames
        for (const Cursor &start : range.starts)
            keys += start.end - start.next;
        utils::prefaultHeapAhead(keys * HeapBytesPerKey);
        try {
            mergeRange(range);
            if (onIndexed) {
                for (const auto &[key, entry] : range.live)
                    onIndexed(key, *entry);
            }
        } catch (...) {
            range.failure = std::current_exception();
        }
    };
    if (ranges.size() == 1) {
        fill(ranges.front(), hooks.front()); // a small box: no worker is worth its start
    } else {
        std::latch merged(std::ptrdiff_t(ranges.size()));
        for (std::size_t r = 0; r < ranges.size(); ++r) {
            pool.start([&fill, &range = ranges[r], &onIndexed = hooks[r], &merged] {
                fill(range, onIndexed);
                merged.count_down();
            });
        }
        merged.wait();
    }
    BoxIndex &index = result.index;
    for (Range &range : ranges) {
        if (range.failure)
            std::rethrow_exception(range.failure);
        result.deletedEntries += range.superseded;
        // Each range's keys follow the last range's: every node goes in at the end.
        while (!range.live.empty())
            index.insert(index.end(), range.live.extract(range.live.begin()));
    }
}

} // namespace

LoadResult BoxLoader::loadFileInParallel(int fd, const TypeRegistry &registry, const std::function<FrameHook()> &makeHook,
                                         LoadOptions options, const std::function<IndexHook()> &makeIndexHook)
{
    LoadResult result;
    result.size = detail::fileSize(fd);

    const int threads = std::max(1, options.decodeThreads);
    const qsizetype chunkSize = std::max<qsizetype>(options.chunkSize, 64);
    // Enough batches ahead to keep every worker busy, few enough that memory holds a few chunks only.
    const std::size_t maxAhead = std::size_t(threads + 2);
    std::deque<std::unique_ptr<Batch>> ahead;
    std::vector<std::unique_ptr<Batch>> entered; // in file order
    std::vector<ChunkBytes> spare;               // the buffers of entered batches, for the next chunks
    // Declared after the batches, so destroyed before them: its destructor waits for the workers.
    QThreadPool pool;
    pool.setMaxThreadCount(threads);
    bool stopped = false; // a bad frame was met: nothing after it counts

    // Takes the oldest batch in, once its worker is done.
    const auto enterOldest = [&] {
        std::unique_ptr<Batch> batch = std::move(ahead.front());
        ahead.pop_front();
        batch->done.wait();
        if (stopped)
            return;
        spare.push_back(std::move(batch->bytes));
        for (const FrameOutcome &frame : batch->frames) {
            const qint64 offset = batch->offset + frame.at;
            if (frame.badChecksum) {
                // (Its worker decoded nothing from here on.)
                result.tail = TailProblem::BadChecksum;
                result.validLength = offset;
                stopped = true;
                entered.push_back(std::move(batch));
                return;
            }
            if (frame.decoded) {
                ++result.frames;
            } else {
                const quint32 place = quint32(&frame - batch->frames.data());
                const auto message = std::find_if(batch->messages.begin(), batch->messages.end(),
                                                  [place](const auto &m) { return m.first == place; });
                if (message == batch->messages.end())
                    break; // the frame whose decoding failed (the failure is rethrown below)
                result.skipped.push_back(SkippedFrame{offset, frame.length, message->second});
                ++result.deletedEntries; // dead bytes, which the next compaction leaves behind
            }
            result.validLength = offset + frame.length;
        }
        // A failure other than an undecodable frame is met where reading the frames in turn meets it.
        if (batch->failure)
            std::rethrow_exception(batch->failure);
        entered.push_back(std::move(batch));
    };
    const auto enterAll = [&] {
        while (!ahead.empty())
            enterOldest();
    };
    const auto buffer = [&spare](qsizetype size) {
        ChunkBytes bytes;
        if (!spare.empty()) {
            bytes = std::move(spare.back());
            spare.pop_back();
        }
        resizeChunk(bytes, std::size_t(size));
        return bytes;
    };

    ChunkBytes bytes;
    qsizetype carried = 0; // bytes at the buffer's start: the frame that did not fit the last chunk
    qint64 position = 0;   // the file offset of the buffer's start
    qsizetype wanted = chunkSize;
    std::size_t framesLastTime = 0;
    TailProblem walkProblem = TailProblem::None;
    while (position < result.size && walkProblem == TailProblem::None && !stopped) {
        const qint64 remaining = result.size - position;
        const qsizetype size = qsizetype(std::min<qint64>(std::max(wanted, chunkSize), remaining));
        if (carried == 0)
            bytes = buffer(size);
        else
            resizeChunk(bytes, std::size_t(size));
        try {
            detail::readFully(fd, bytes.data() + carried, size - carried, position + carried, result.size);
        } catch (const BoxError &) {
            // A bad frame before the failed read ends the read there, as reading the frames in turn
            // would have, without the failure.
            enterAll();
            if (!stopped)
                throw;
            mergeIntoIndex(entered, result, makeIndexHook, pool, threads, options.framesPerRange);
            return result;
        }

        // The whole frames in the buffer, found by their lengths alone.
        auto batch = std::make_unique<Batch>();
        batch->offset = position;
        // About as many frames as the last chunk had, without growing the list as they are found.
        batch->frames.reserve(framesLastTime + framesLastTime / 8 + 16);
        utils::prefault(batch->frames.data(), batch->frames.capacity() * sizeof(FrameOutcome));
        qsizetype at = 0;
        wanted = chunkSize;
        while (at < size) {
            const qint64 left = remaining - at;
            if (left < 4) {
                walkProblem = TailProblem::ShortHeader;
                break;
            }
            if (size - at < 4)
                break;
            const quint32 length = qFromLittleEndian<quint32>(bytes.data() + at);
            if (length < 8) {
                walkProblem = TailProblem::LengthTooSmall;
                break;
            }
            if (qint64(length) > left) {
                walkProblem = TailProblem::PastEnd;
                break;
            }
            if (size - at < qsizetype(length)) {
                wanted = qsizetype(length); // a frame larger than the chunk
                break;
            }
            batch->frames.push_back(FrameOutcome{.at = quint32(at), .length = length});
            at += length;
        }
        framesLastTime = batch->frames.size();
        // The next buffer starts with the bytes of the frame that did not fit.
        carried = walkProblem == TailProblem::None ? size - at : 0;
        ChunkBytes next;
        if (carried > 0) {
            next = buffer(std::max(std::max(wanted, chunkSize), carried));
            std::memcpy(next.data(), bytes.data() + at, std::size_t(carried));
        }
        position += at;
        if (!batch->frames.empty()) {
            batch->bytes = std::move(bytes);
            Batch *job = batch.get();
            ahead.push_back(std::move(batch));
            pool.start([job, &registry, hook = makeHook ? makeHook() : FrameHook(), summaries = options.summariesOnly] {
                decodeBatch(*job, registry, hook, summaries);
            });
        }
        bytes = std::move(next);
        while (ahead.size() >= maxAhead && !stopped)
            enterOldest();
    }
    enterAll();
    if (!stopped) {
        result.tail = walkProblem;
        result.validLength = position;
    }
    mergeIntoIndex(entered, result, makeIndexHook, pool, threads, options.framesPerRange);
    return result;
}

} // namespace tovira::store
