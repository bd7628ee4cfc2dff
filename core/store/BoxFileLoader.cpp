/*
 * Loads a box file through a bounded buffer instead of reading it whole. Each step fills the
 * buffer, decodes the complete frames in it and moves an unfinished one to the front for the next
 * step; loadFile repeats this until the file ends or a damaged tail is found, then takes the
 * result. The reader works on a descriptor it does not close.
 */
#include "FrameCodec.h"

#include "BoxError.h"

#include <QFile>
#include <QtEndian>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

// The box file read chunk by chunk (see BoxFileReader).

namespace tovira::store {

namespace {

QString systemError(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

} // namespace

// Taken once, at construction: the load aims at this length even if the file grows meanwhile.
qint64 detail::fileSize(int fd)
{
    struct stat info;
    if (::fstat(fd, &info) != 0)
        throw BoxError(QStringLiteral("Could not read box file: %1").arg(systemError(errno)));
    return info.st_size;
}

// Loops because pread may return fewer bytes than asked or be interrupted by a signal. Reading 0
// bytes early means the file became shorter after its size was taken. The fileSize argument serves
// only the message.
void detail::readFully(int fd, char *into, qsizetype size, qint64 offset, qint64 fileSize)
{
    qsizetype filled = 0;
    while (filled < size) {
        const ssize_t got = ::pread(fd, into + filled, std::size_t(size - filled), offset + filled);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            throw BoxError(QStringLiteral("Could not read box file: %1").arg(systemError(errno)));
        if (got == 0)
            throw BoxError(QStringLiteral("Could not read box file: it ended at %1 bytes, before its length of %2.")
                               .arg(offset + filled)
                               .arg(fileSize));
        filled += got;
    }
}

// The minimum of 64 makes sure a refilled buffer can hold a frame's 4-byte length, without which
// no step could advance. An empty file is done at once.
BoxFileReader::BoxFileReader(int fd, const TypeRegistry &registry, BoxLoader::ValueHook onValue, LoadOptions options)
    : m_fd(fd), m_registry(registry), m_onValue(std::move(onValue)), m_chunkSize(std::max<qsizetype>(options.chunkSize, 64)),
      m_summariesOnly(options.summariesOnly)
{
    m_result.size = detail::fileSize(fd);
    m_done = m_result.size == 0;
}

bool BoxFileReader::step()
{
    if (m_done)
        return false;
    // The buffer holds the file from m_offset on: the bytes left over from the last step (the start
    // of a frame that was not complete yet), then as much more as makes a chunk, or the whole frame.
    const qint64 remaining = m_result.size - m_offset;
    // With 64-byte chunks and a 200-byte frame at the offset, the first step reads 64 bytes and
    // sets m_wanted to 200; the next keeps those 64 and reads the other 136. Near the end, the
    // bytes remaining cap the size.
    const qsizetype size = qsizetype(std::min<qint64>(std::max(m_wanted, m_chunkSize), remaining));
    if (qsizetype(m_buffer.size()) < size)
        m_buffer.resize(std::size_t(size));
    detail::readFully(m_fd, m_buffer.data() + m_carried, size - m_carried, m_offset + m_carried, m_result.size);

    qsizetype position = 0;
    m_wanted = m_chunkSize;
    while (position < size) {
        const char *frame = m_buffer.data() + position;
        const quint32 length = detail::checkFrame(frame, size - position, remaining - position, m_result.tail);
        if (length == 0) {
            if (m_result.tail == TailProblem::None && size - position >= 4)
                m_wanted = qsizetype(qFromLittleEndian<quint32>(frame)); // a frame larger than the chunk
            break;
        }
        // The position in the file, not in the buffer, which starts at m_offset.
        const qint64 offset = m_offset + position;
        detail::readFrame(m_result, frame, length, offset, m_registry, m_onValue, m_summariesOnly);
        position += length;
    }
    m_offset += position;
    m_carried = size - position;
    // Source and destination can overlap, so memcpy would not do.
    if (m_carried > 0)
        std::memmove(m_buffer.data(), m_buffer.data() + position, std::size_t(m_carried));

    if (m_offset >= m_result.size || m_result.tail != TailProblem::None) {
        m_done = true;
        // The end of the last frame that was read; a damaged tail lies beyond it.
        m_result.validLength = m_offset;
        m_buffer = {};
    }
    return !m_done;
}

LoadResult BoxFileReader::takeResult()
{
    // Set here too, so a result taken before the last step covers the frames read so far. The
    // result is moved out, so take it once.
    m_result.validLength = m_offset;
    return std::move(m_result);
}

LoadResult BoxLoader::loadFile(int fd, const TypeRegistry &registry, const ValueHook &onValue, LoadOptions options)
{
    BoxFileReader reader(fd, registry, onValue, options);
    while (reader.step()) {
    }
    return reader.takeResult();
}

LoadResult BoxLoader::loadFile(const QString &path, const TypeRegistry &registry, const ValueHook &onValue, LoadOptions options)
{
    // O_NONBLOCK keeps the open from hanging on a named pipe with no writer; the check below then
    // refuses it.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        throw BoxError(QStringLiteral("Could not open box file %1: %2").arg(path, systemError(errno)));
    struct stat info;
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        throw BoxError(QStringLiteral("%1 is not a regular file.").arg(path));
    }
    // The descriptor is closed on both paths, since reading or the value hook may throw.
    try {
        LoadResult result = loadFile(fd, registry, onValue, options);
        ::close(fd);
        return result;
    } catch (...) {
        ::close(fd);
        throw;
    }
}

} // namespace tovira::store
