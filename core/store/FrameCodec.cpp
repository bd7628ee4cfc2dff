#include "FrameCodec.h"

#include "BinaryReader.h"
#include "BinaryWriter.h"
#include "TypeRegistry.h"

#include <QtEndian>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <limits>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>
#include <zlib.h>

namespace tovira::store {

quint32 frameChecksum(const char *data, qsizetype size)
{
    uLong crc = crc32(0L, Z_NULL, 0);
    // zlib takes its length as uInt; feed it in pieces that fit.
    while (size > 0) {
        const uInt piece = uInt(std::min<qsizetype>(size, 1 << 30));
        crc = crc32(crc, reinterpret_cast<const Bytef *>(data), piece);
        data += piece;
        size -= piece;
    }
    return quint32(crc);
}

quint32 appendFrame(QByteArray &out, const BoxKey &key, const BoxValue *value, const TypeRegistry &registry)
{
    const qsizetype start = out.size();
    try {
        BinaryWriter writer(out, registry);
        writer.writeUint32(0); // the length, known at the end
        writer.writeKey(key);
        if (value)
            writer.writeValue(*value);
        const qsizetype length = out.size() - start + 4;
        if (length > qsizetype(std::numeric_limits<quint32>::max()))
            throw BoxError(QStringLiteral("A frame of %1 bytes is too large for the box format.").arg(length));
        writer.patchUint32(start, quint32(length));
        writer.writeUint32(frameChecksum(out.constData() + start, length - 4));
        return quint32(length);
    } catch (...) {
        out.truncate(start);
        throw;
    }
}

DecodedFrame decodeFrameBody(QByteArrayView body, const TypeRegistry &registry, bool summariesOnly)
{
    BinaryReader reader(body, registry);
    reader.setSummariesOnly(summariesOnly);
    DecodedFrame frame;
    frame.key = reader.readKey();
    if (reader.available() > 0)
        frame.value = reader.readValue();
    return frame;
}

QString describe(TailProblem problem)
{
    switch (problem) {
    case TailProblem::None:
        return QStringLiteral("none");
    case TailProblem::ShortHeader:
        return QStringLiteral("fewer than 4 bytes left for a frame length");
    case TailProblem::LengthTooSmall:
        return QStringLiteral("frame length below 8");
    case TailProblem::PastEnd:
        return QStringLiteral("frame runs past the end of the file");
    case TailProblem::BadChecksum:
        return QStringLiteral("checksum mismatch");
    }
    return {};
}

namespace detail {

// Applies one decoded frame to the index, as the frames are read: a deletion removes its key, a value
// inserts or replaces; each replacement or deletion of a live key counts as superseded.
void applyFrame(LoadResult &result, DecodedFrame &&decoded, qint64 offset, quint32 length)
{
    // Message ids grow over time, so many new keys sort after every key read so far: one comparison
    // with the last key saves the search. Otherwise one search finds both the key, when it is stored,
    // and the place a new key goes (ids arrive in the backend's order, which is not key order).
    BoxIndex &index = result.index;
    const auto it = !index.empty() && index.rbegin()->first < decoded.key ? index.end() : index.lower_bound(decoded.key);
    const bool stored = it != index.end() && !(decoded.key < it->first);
    if (!decoded.value) {
        if (stored) {
            index.erase(it);
            ++result.deletedEntries;
        }
    } else {
        auto entry = std::make_shared<BoxEntry>(BoxEntry{std::move(*decoded.value), offset, length});
        if (stored) {
            it->second = std::move(entry);
            ++result.deletedEntries;
        } else {
            index.emplace_hint(it, std::move(decoded.key), std::move(entry));
        }
    }
    ++result.frames;
}

// Checks the frame at `offset`: `available` bytes of it are at hand, `remaining` bytes of the file
// are left. Returns the frame length, 0 when more bytes must be read first, or sets the tail problem.
quint32 checkFrame(const char *at, qsizetype available, qint64 remaining, TailProblem &problem)
{
    if (remaining < 4) {
        problem = TailProblem::ShortHeader;
        return 0;
    }
    if (available < 4)
        return 0;
    const quint32 length = qFromLittleEndian<quint32>(at);
    if (length < 8) {
        problem = TailProblem::LengthTooSmall;
        return 0;
    }
    if (qint64(length) > remaining) {
        problem = TailProblem::PastEnd;
        return 0;
    }
    if (available < qsizetype(length))
        return 0;
    if (frameChecksum(at, length - 4) != qFromLittleEndian<quint32>(at + length - 4)) {
        problem = TailProblem::BadChecksum;
        return 0;
    }
    return length;
}

DecodedFrame decodeFrameAt(const char *frame, quint32 length, qint64 offset, const TypeRegistry &registry,
                      const BoxLoader::ValueHook &onValue, bool summariesOnly)
{
    DecodedFrame decoded;
    try {
        decoded = decodeFrameBody(QByteArrayView(frame + 4, length - 8), registry, summariesOnly);
    } catch (const BoxError &error) {
        throw FrameError(error.message(), offset);
    }
    if (decoded.value && onValue)
        onValue(decoded.key, *decoded.value);
    return decoded;
}

void readFrame(LoadResult &result, const char *frame, quint32 length, qint64 offset, const TypeRegistry &registry,
               const BoxLoader::ValueHook &onValue, bool summariesOnly)
{
    DecodedFrame decoded;
    try {
        decoded = decodeFrameAt(frame, length, offset, registry, onValue, summariesOnly);
    } catch (const FrameError &error) {
        result.skipped.push_back(SkippedFrame{offset, length, error.message()});
        ++result.deletedEntries; // dead bytes, which the next compaction leaves behind
        return;
    }
    applyFrame(result, std::move(decoded), offset, length);
}

} // namespace detail

IntactFrames findIntactFrames(QByteArrayView bytes)
{
    IntactFrames found;
    // The first frame is the bad one; a frame that checks out may start at any later byte.
    qsizetype at = 1;
    qint64 budget = 8 * qint64(bytes.size()) + (1 << 20);
    while (bytes.size() - at >= 8) {
        const quint32 length = qFromLittleEndian<quint32>(bytes.data() + at);
        if (length >= 8 && qint64(length) <= bytes.size() - at) {
            if ((budget -= length) < 0) {
                found.complete = false;
                break;
            }
            if (frameChecksum(bytes.data() + at, length - 4) == qFromLittleEndian<quint32>(bytes.data() + at + length - 4)) {
                ++found.count;
                found.bytes += length;
                at += length;
                continue;
            }
        }
        ++at;
    }
    return found;
}

LoadResult BoxLoader::loadBytes(QByteArrayView bytes, const TypeRegistry &registry, const ValueHook &onValue)
{
    LoadResult result;
    result.size = bytes.size();
    qint64 offset = 0;
    while (offset < result.size) {
        const quint32 length = detail::checkFrame(bytes.data() + offset, bytes.size() - offset, result.size - offset, result.tail);
        if (length == 0)
            break; // with all bytes at hand, only a tail problem stops it
        detail::readFrame(result, bytes.data() + offset, length, offset, registry, onValue);
        offset += length;
    }
    result.validLength = offset;
    return result;
}

} // namespace tovira::store
