/*
 * Turns keys and values into checksummed binary frames and rebuilds an in-memory index from a run
 * of them. A frame is a 4-byte little-endian length, the key, an optional value and a 4-byte
 * CRC-32; the length counts all of these, and a frame without a value deletes its key. Both
 * loaders feed one scan, which replays the frames in order, so the last one for a key wins. Broken
 * framing ends the scan and is reported in the result, while a frame that passes its checksum but
 * cannot be decoded throws.
 */
#include "FrameCodec.h"

#include "BinaryReader.h"
#include "BinaryWriter.h"
#include "TypeRegistry.h"

#include <QFile>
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
        // The 4 is the checksum, not yet written. With 20 bytes of key and value, out has grown by
        // 24 and length is 28; the checksum then covers the first 24.
        const qsizetype length = out.size() - start + 4;
        if (length > qsizetype(std::numeric_limits<quint32>::max()))
            throw BoxError(QStringLiteral("A frame of %1 bytes is too large for the box format.").arg(length));
        // Must come before the checksum, which covers the length field too.
        writer.patchUint32(start, quint32(length));
        writer.writeUint32(frameChecksum(out.constData() + start, length - 4));
        return quint32(length);
    } catch (...) {
        // Drops the half-written frame, so that out holds exactly what it did before the call.
        out.truncate(start);
        throw;
    }
}

DecodedFrame decodeFrameBody(QByteArrayView body, const TypeRegistry &registry)
{
    BinaryReader reader(body, registry);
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

namespace {

// Gives the scanner `n` contiguous bytes at a file offset.
using Fetch = std::function<const char *(qint64 offset, qsizetype n)>;

// A tail problem stops the loop and keeps the index built so far. Each pointer from fetch is used
// only until the next fetch, which may overwrite or move the buffer behind it.
LoadResult scan(qint64 size, const Fetch &fetch, const TypeRegistry &registry, const BoxLoader::ValueHook &onValue)
{
    LoadResult result;
    result.size = size;
    qint64 offset = 0;
    while (offset < size) {
        const qint64 remaining = size - offset;
        if (remaining < 4) {
            result.tail = TailProblem::ShortHeader;
            break;
        }
        const quint32 length = qFromLittleEndian<quint32>(fetch(offset, 4));
        // The length field and the checksum alone take 8 bytes; with a smaller value the unsigned
        // length - 8 below would wrap around.
        if (length < 8) {
            result.tail = TailProblem::LengthTooSmall;
            break;
        }
        if (qint64(length) > remaining) {
            result.tail = TailProblem::PastEnd;
            break;
        }
        const char *frame = fetch(offset, length);
        const quint32 stored = qFromLittleEndian<quint32>(frame + length - 4);
        if (frameChecksum(frame, length - 4) != stored) {
            result.tail = TailProblem::BadChecksum;
            break;
        }
        DecodedFrame decoded;
        try {
            decoded = decodeFrameBody(QByteArrayView(frame + 4, length - 8), registry);
        } catch (const BoxError &error) {
            throw FrameError(error.message(), offset);
        }
        auto it = result.index.find(decoded.key);
        if (!decoded.value) {
            // Deleting a key that is not in the index changes nothing and is not counted.
            if (it != result.index.end()) {
                result.index.erase(it);
                ++result.deletedEntries;
            }
        } else {
            // Runs before the value is moved into its entry, and also for values that a later
            // frame replaces or deletes.
            if (onValue)
                onValue(decoded.key, *decoded.value);
            auto entry = std::make_shared<BoxEntry>(BoxEntry{std::move(*decoded.value), offset, length});
            if (it != result.index.end()) {
                it->second = std::move(entry);
                // The earlier frame for this key no longer counts: a key written three times
                // leaves one entry and adds 2 here.
                ++result.deletedEntries;
            } else {
                result.index.emplace_hint(it, std::move(decoded.key), std::move(entry));
            }
        }
        ++result.frames;
        offset += length;
    }
    // The end of the last good frame. With 100 bytes of good frames and 3 stray ones it is 100,
    // and the tail is ShortHeader.
    result.validLength = offset;
    return result;
}

QString systemError(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

} // namespace

LoadResult BoxLoader::loadBytes(QByteArrayView bytes, const TypeRegistry &registry, const ValueHook &onValue)
{
    return scan(bytes.size(), [bytes](qint64 offset, qsizetype) { return bytes.data() + offset; }, registry, onValue);
}

LoadResult BoxLoader::loadFile(int fd, const TypeRegistry &registry, const ValueHook &onValue)
{
    struct stat info;
    if (::fstat(fd, &info) != 0)
        throw BoxError(QStringLiteral("Could not read box file: %1").arg(systemError(errno)));
    const qint64 size = info.st_size;

    // A sliding window over the file: frames are decoded straight out of it, and a frame larger than
    // the window grows it to that frame's size (never beyond the file, which bounds the length).
    constexpr qsizetype window = 4 << 20;
    std::vector<char> buffer(std::size_t(std::min<qint64>(window, size)));
    qint64 bufferStart = 0; // file offset of buffer[0]
    qsizetype filled = 0;
    // Returns n contiguous bytes, reading only if the window does not hold them all. With bytes 0
    // to 4194303 held and 100 wanted at 4194300, the last 4 move to the front and reading goes on
    // from 4194304. The scan keeps offset + n within size, so at least n bytes get filled.
    auto fetch = [&](qint64 offset, qsizetype n) -> const char * {
        if (offset >= bufferStart && offset + n <= bufferStart + filled)
            return buffer.data() + (offset - bufferStart);
        // Keep the bytes from `offset` on, move them to the front, and read more behind them.
        const qsizetype keep = offset < bufferStart + filled ? qsizetype(bufferStart + filled - offset) : 0;
        if (keep > 0)
            std::memmove(buffer.data(), buffer.data() + (offset - bufferStart), keep);
        if (qsizetype(buffer.size()) < n)
            buffer.resize(std::size_t(n));
        bufferStart = offset;
        filled = keep;
        const qsizetype want = qsizetype(std::min<qint64>(qint64(buffer.size()), size - offset));
        while (filled < want) {
            const ssize_t got = ::pread(fd, buffer.data() + filled, std::size_t(want - filled), bufferStart + filled);
            if (got < 0 && errno == EINTR)
                continue;
            if (got < 0)
                throw BoxError(QStringLiteral("Could not read box file: %1").arg(systemError(errno)));
            // End of file before size bytes means the file shrank after fstat; without this check
            // the loop would not end.
            if (got == 0)
                throw BoxError(QStringLiteral("Could not read box file: it ended at %1 bytes, before its length of %2.")
                                   .arg(bufferStart + filled)
                                   .arg(size));
            filled += got;
        }
        return buffer.data();
    };
    return scan(size, fetch, registry, onValue);
}

LoadResult BoxLoader::loadFile(const QString &path, const TypeRegistry &registry, const ValueHook &onValue)
{
    // O_NONBLOCK keeps the open from hanging on a FIFO that has no writer; the type check below
    // then refuses it.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        throw BoxError(QStringLiteral("Could not open box file %1: %2").arg(path, systemError(errno)));
    struct stat info;
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        throw BoxError(QStringLiteral("%1 is not a regular file.").arg(path));
    }
    try {
        LoadResult result = loadFile(fd, registry, onValue);
        ::close(fd);
        return result;
    } catch (...) {
        ::close(fd);
        throw;
    }
}

} // namespace tovira::store
