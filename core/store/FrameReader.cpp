/*
 * Reads one stored record's frame back from the box file and returns its details. The constructor
 * takes its own descriptor; readDetails then reads, checks and decodes the frame in that order, so
 * nothing is decoded before the checksum matches. Every failure to read a record ends in fail,
 * which throws a BoxError with the record's id, the path and the offset.
 */
#include "FrameReader.h"

#include "BoxError.h"
#include "FrameCodec.h"
#include "TypeRegistry.h"

#include <QtEndian>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace tovira::store {

namespace {

// A negative descriptor gives -1 without an error; readDetails then refuses every read.
int duplicate(int fd)
{
    const int copy = fd >= 0 ? ::fcntl(fd, F_DUPFD_CLOEXEC, 0) : -1;
    if (fd >= 0 && copy < 0)
        throw BoxError(QStringLiteral("Could not open the box file for reading messages: %1")
                           .arg(QString::fromLocal8Bit(std::strerror(errno))));
    return copy;
}

} // namespace

FrameReader::FrameReader(int fd, QString path, std::shared_ptr<const TypeRegistry> registry)
    : m_fd(duplicate(fd)), m_path(std::move(path)), m_registry(std::move(registry))
{
}

FrameReader::~FrameReader()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

void FrameReader::fail(const QString &id, qint64 offset, const QString &why) const
{
    throw BoxError(QStringLiteral("Could not read the message \"%1\" from the box file %2 at offset %3: %4")
                       .arg(id, m_path)
                       .arg(offset)
                       .arg(why));
}

email::EmailDetailsPtr FrameReader::readDetails(const QString &id, qint64 offset, quint32 length) const
{
    // An entry whose write is pending has offset -1. With a length under 8, the unsigned `length -
    // 8` further down would wrap.
    if (m_fd < 0 || offset < 0 || length < 8)
        fail(id, offset, QStringLiteral("it has no stored frame."));
    QByteArray frame(qsizetype(length), Qt::Uninitialized);
    qsizetype filled = 0;
    while (filled < frame.size()) {
        // pread leaves alone the file position, which duplicated descriptors share, and may return
        // less than asked: if 300 of 500 bytes arrive, the next turn asks for 200 at offset + 300.
        const ssize_t got = ::pread(m_fd, frame.data() + filled, std::size_t(frame.size() - filled), off_t(offset + filled));
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            fail(id, offset, QString::fromLocal8Bit(std::strerror(errno)));
        if (got == 0)
            fail(id, offset, QStringLiteral("the file ends before the frame does; it was changed behind the open box."));
        filled += got;
    }
    const quint32 storedLength = qFromLittleEndian<quint32>(frame.constData());
    const quint32 storedChecksum = qFromLittleEndian<quint32>(frame.constData() + length - 4);
    // For a length of 100, the checksum covers bytes 0 to 95 and lies in 96 to 99; the body
    // decoded below is the 92 bytes from 4.
    if (storedLength != length || storedChecksum != frameChecksum(frame.constData(), length - 4))
        fail(id, offset, QStringLiteral("the frame there does not check out; the file was changed behind the open box."));
    DecodedFrame decoded;
    try {
        decoded = decodeFrameBody(QByteArrayView(frame.constData() + 4, length - 8), *m_registry);
    } catch (const BoxError &error) {
        fail(id, offset, error.message());
    }
    // A deletion frame decodes without a value, hence the null case.
    const email::EmailPtr *record = decoded.value ? decoded.value->recordAs<email::EmailPtr>() : nullptr;
    if (!record || !*record || (*record)->id != id)
        fail(id, offset, QStringLiteral("the frame there holds another record; the file was changed behind the open box."));
    return (*record)->details();
}

} // namespace tovira::store
