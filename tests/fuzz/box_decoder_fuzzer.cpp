// libFuzzer target for the box file's frame and value decoder. Built with clang, ASan and
// UBSan by scripts/run-fuzz, apart from the main g++ build. No input may crash, hang or read out of
// bounds; every failure must be a BoxError.
//
// The first byte of an input picks what the rest is fed to:
//   0  the frame scanner, as a whole box file;
//   1  the same, with each frame's checksum made right first, so that the fuzzer reaches the key
//      and value decoders behind the checksum;
//   2  the value decoder, one typed value; a value that decodes is written again and must read back
//      to the same bytes; passing the value over and reading a record's summary only must end alike;
//   3  the frame body decoder (key, then value or nothing).

#include "store/BinaryReader.h"
#include "store/BinaryWriter.h"
#include "store/BoxError.h"
#include "store/FrameCodec.h"
#include "store/TypeRegistry.h"

#include <QtEndian>

#include <cstdint>
#include <cstdlib>
#include <cstring>

using namespace tovira::store;

namespace {

const TypeRegistry &registry()
{
    static const TypeRegistry registry = TypeRegistry::mailRecords();
    return registry;
}

[[noreturn]] void failure(const char *what)
{
    std::fprintf(stderr, "box fuzzer: %s\n", what);
    std::abort();
}

void scan(const QByteArray &bytes)
{
    try {
        const LoadResult result = BoxLoader::loadBytes(bytes, registry());
        if (result.validLength > bytes.size() || result.validLength < 0)
            failure("recovery point outside the data");
        if (result.hasBadTail() == (result.tail == TailProblem::None))
            failure("bad tail and tail problem disagree");
        qint64 live = 0;
        for (const auto &[key, entry] : result.index) {
            if (entry->offset < 0 || entry->offset + entry->length > result.validLength)
                failure("entry outside the good frames");
            ++live;
        }
        if (live > result.frames)
            failure("more live keys than frames");
    } catch (const BoxError &) {
    }
}

void fixChecksums(QByteArray &bytes)
{
    qsizetype offset = 0;
    while (bytes.size() - offset >= 8) {
        const quint32 length = qFromLittleEndian<quint32>(bytes.constData() + offset);
        if (length < 8 || length > quint64(bytes.size() - offset))
            break;
        const quint32 crc = frameChecksum(bytes.constData() + offset, length - 4);
        qToLittleEndian(crc, bytes.data() + offset + length - 4);
        offset += length;
    }
}

QByteArray encode(const BoxValue &value)
{
    QByteArray out;
    BinaryWriter writer(out, registry());
    writer.writeValue(value);
    return out;
}

// How one way of reading a value ended: the error, or where the value ended.
QString outcome(const QByteArray &bytes, int way)
{
    try {
        BinaryReader reader(bytes, registry());
        if (way == 0)
            (void)reader.readValue();
        else if (way == 1)
            (void)reader.skipValue();
        else {
            reader.setSummariesOnly(true);
            (void)reader.readValue();
        }
        return QString::number(reader.position());
    } catch (const BoxError &error) {
        return error.message();
    }
}

void value(const QByteArray &bytes)
{
    // Passing a value over, and reading a record with only its summary, refuse exactly what reading
    // the value whole refuses, and end where it ends.
    const QString whole = outcome(bytes, 0);
    if (outcome(bytes, 1) != whole)
        failure("skipping a value and reading it disagree");
    if (outcome(bytes, 2) != whole)
        failure("reading a summary and reading the whole record disagree");
    BoxValue decoded;
    try {
        BinaryReader reader(bytes, registry());
        decoded = reader.readValue();
    } catch (const BoxError &) {
        return;
    }
    // What was read can be written, and what is written reads back to the same bytes.
    QByteArray once;
    try {
        once = encode(decoded);
    } catch (const BoxError &error) {
        failure(qPrintable(QStringLiteral("a decoded value cannot be written: ") + error.message()));
    }
    try {
        BinaryReader again(once, registry());
        const BoxValue reread = again.readValue();
        if (again.available() != 0)
            failure("re-encoded value has trailing bytes");
        if (encode(reread) != once)
            failure("value does not round-trip");
    } catch (const BoxError &error) {
        failure(qPrintable(QStringLiteral("a written value does not read back: ") + error.message()));
    }
}

void body(const QByteArray &bytes)
{
    try {
        decodeFrameBody(bytes, registry());
    } catch (const BoxError &) {
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    QByteArray bytes(reinterpret_cast<const char *>(data) + 1, qsizetype(size - 1));
    switch (data[0] & 3) {
    case 0:
        scan(bytes);
        break;
    case 1:
        fixChecksums(bytes);
        scan(bytes);
        break;
    case 2:
        value(bytes);
        break;
    case 3:
        body(bytes);
        break;
    }
    return 0;
}
