// The box file format, byte for byte: frames, checksums, keys and every value type, with
// the type-selection order and the error texts of the format.

#include "store/BinaryReader.h"
#include "store/BinaryWriter.h"
#include "store/BoxError.h"
#include "store/FrameCodec.h"
#include "store/TypeRegistry.h"

#include <QTest>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <new>

using namespace tovira::store;

// Lets a BoxValue travel through the QVariant-based test columns and QFETCH. The macro has to
// stand outside any namespace.
Q_DECLARE_METATYPE(tovira::store::BoxValue)

namespace {

// Spaces and bars only group the bytes for the reader: "0D 00 | 01" gives the same three bytes as
// "0D0001".
QByteArray hex(const char *text)
{
    return QByteArray::fromHex(QByteArray(text).replace(' ', "").replace('|', ""));
}

// Encodes one complete frame into a fresh buffer. A null value makes it a deletion frame, which
// holds the key and nothing after it.
QByteArray frame(const BoxKey &key, const BoxValue *value, const TypeRegistry &registry = TypeRegistry())
{
    QByteArray out;
    appendFrame(out, key, value, registry);
    return out;
}

// Encodes a value alone, without length, key or checksum. The test class has a slot of the same
// name, so its tests must write ::valueBytes to reach this one.
QByteArray valueBytes(const BoxValue &value, const TypeRegistry &registry = TypeRegistry())
{
    QByteArray out;
    BinaryWriter writer(out, registry);
    writer.writeValue(value);
    return out;
}

BoxValue readBack(const QByteArray &bytes, const TypeRegistry &registry = TypeRegistry())
{
    BinaryReader reader(bytes, registry);
    BoxValue value = reader.readValue();
    // A reader that stops early would still return a plausible value; insisting that no byte is
    // left turns that into a failure.
    if (reader.available() != 0)
        throw BoxError(QStringLiteral("left over: %1").arg(reader.available()));
    return value;
}

// Turns a thrown BoxError into its text, so that one QCOMPARE covers both whether an error came
// and what it says. Other exception types pass through.
QString errorOf(const std::function<void()> &f)
{
    try {
        f();
    } catch (const BoxError &error) {
        return error.message();
    }
    // A text no format error uses, so a call that wrongly succeeds shows up clearly in the
    // comparison.
    return QStringLiteral("<no error>");
}

// Test records for the type-selection rule: Base and Derived; Derived "belongs to" Base's adapter.
struct Base
{
    int n = 0;
};
// Not a C++ subclass of Base: the two are related solely through BaseAdapter::accepts.
struct Derived
{
    int n = 0;
};
// No adapter here accepts this type. Its name is part of an expected error text, so renaming it
// breaks typeSelection.
struct Unknown
{
};

class BaseAdapter final : public TypeAdapter
{
public:
    // On disk the type byte is the id plus 32, so this adapter's records start with 0x25, which is
    // 37.
    int typeId() const override { return 5; }
    const std::type_info &valueType() const override { return typeid(Base); }
    bool accepts(const std::any &value) const override
    {
        return value.type() == typeid(Base) || value.type() == typeid(Derived);
    }
    // A fixed marker instead of the record's content, so the output shows which adapter was
    // picked: B5 here, D6 for DerivedAdapter.
    void write(BinaryWriter &writer, const std::any &) const override { writer.writeByte(0xB5); }
    std::any read(BinaryReader &reader) const override { return Base{reader.readByte()}; }
};

class DerivedAdapter final : public TypeAdapter
{
public:
    int typeId() const override { return 6; }
    const std::type_info &valueType() const override { return typeid(Derived); }
    void write(BinaryWriter &writer, const std::any &) const override { writer.writeByte(0xD6); }
    std::any read(BinaryReader &reader) const override { return Derived{reader.readByte()}; }
};

// Takes its id from the caller, for trying the ends of the allowed range. It writes and reads no
// bytes.
class OtherBaseAdapter final : public TypeAdapter
{
public:
    explicit OtherBaseAdapter(int id) : m_id(id) {}
    int typeId() const override { return m_id; }
    const std::type_info &valueType() const override { return typeid(Base); }
    void write(BinaryWriter &, const std::any &) const override {}
    std::any read(BinaryReader &) const override { return Base{}; }

private:
    int m_id;
};

// Bytes asked of operator new while `counting` is set: what decoding a value makes room for.
std::atomic<bool> counting{false};
// A running total that delete does not lower, so it measures all the memory asked for and not the
// peak. It is atomic because any thread may call operator new.
std::atomic<qint64> requested{0};

// A value of one list kind whose count claims every byte of the data behind it (so the count passes
// the bytes-left check) but whose first element does not decode. `levels` such lists nest.
QByteArray claimingList(char typeByte, int levels, qsizetype size, const QByteArray &firstElement)
{
    QByteArray bytes;
    // A list header is its type byte and a four-byte count. A reference list has one byte more,
    // the length of its empty box name.
    const qsizetype headers = levels * 5 + (typeByte == 0x0C ? 1 : 0);
    // A map entry or a reference takes at least two bytes, a list element one.
    const qsizetype minimumSize = typeByte == 0x0A ? 1 : 2;
    for (int i = 0; i < levels; ++i) {
        bytes += typeByte;
        char count[4];
        // Each level claims what the innermost one can just hold. For one general list of 16777216
        // bytes the count is 16777211; for a map it is half of that rounded down, 8388605.
        qToLittleEndian(quint32((size - headers) / minimumSize), count);
        bytes += QByteArray(count, 4);
    }
    if (typeByte == 0x0C)
        bytes += char(0); // the box name of a reference list: empty
    bytes += firstElement;
    // Zeros fill the buffer up to the requested size, so the claimed count is backed by real bytes
    // and the decoder gets as far as the first element.
    bytes += QByteArray(size - bytes.size(), char(0));
    return bytes;
}

} // namespace

// Replaces the allocator for the whole test program. It adds to the total only while counting is
// set and otherwise behaves like the standard one.
void *operator new(std::size_t size)
{
    if (counting.load(std::memory_order_relaxed))
        requested.fetch_add(qint64(size), std::memory_order_relaxed);
    // malloc may return null for zero bytes, whereas operator new must return a usable pointer, so
    // a zero size becomes one byte.
    if (void *p = std::malloc(size ? size : 1))
        return p;
    throw std::bad_alloc();
}

// Memory from the replaced operator new comes from malloc and therefore has to go back through
// free.
void operator delete(void *p) noexcept
{
    std::free(p);
}

// Compilers may call this sized form instead of the plain one, so both need replacing together.
void operator delete(void *p, std::size_t) noexcept
{
    std::free(p);
}

// The tests work on byte arrays in memory and keep no state in the class, so they can run alone or
// in any order. Several build their input with the same encoder they then check, which is why the
// worked examples pin the bytes by hand.
class TestBoxFormat : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // ------------------------------------------------------------------ the worked examples
    void workedExampleDeletion()
    {
        // The length field counts the whole frame, itself and the checksum included: 4 bytes of
        // length, 5 of key and 4 of checksum make 13, or 0x0D.
        const QByteArray bytes = frame(BoxKey("abc"), nullptr);
        QCOMPARE(bytes.toHex(' '), hex("0D 00 00 00 | 01 03 61 62 63 | 77 ED F6 F2").toHex(' '));
        QCOMPARE(bytes.size(), 13);
    }

    void workedExampleText()
    {
        const BoxValue hi(QStringLiteral("hi"));
        // Compared with the deletion the value adds 7 bytes, namely a type byte, a four-byte
        // length and two letters, so the length becomes 20, or 0x14.
        const QByteArray bytes = frame(BoxKey("abc"), &hi);
        QCOMPARE(bytes.toHex(' '), hex("14 00 00 00 | 01 03 61 62 63 | 04 02 00 00 00 68 69 | 5D CF F3 EE").toHex(' '));
        QCOMPARE(bytes.size(), 20);
    }

    void workedExamplesDecode()
    {
        const LoadResult result = BoxLoader::loadBytes(
            hex("14 00 00 00 01 03 61 62 63 04 02 00 00 00 68 69 5D CF F3 EE"), TypeRegistry());
        QCOMPARE(result.frames, 1);
        QCOMPARE(result.index.size(), std::size_t(1));
        QCOMPARE(*result.index.at(BoxKey("abc"))->value.get<QString>(), QStringLiteral("hi"));
        // Offset and length describe the entire frame in the file, not just its value.
        QCOMPARE(result.index.at(BoxKey("abc"))->offset, 0);
        QCOMPARE(result.index.at(BoxKey("abc"))->length, 20u);

        // Frames apply in file order: the second one removes the key the first one set. Both count
        // as frames, while the index ends up empty.
        const LoadResult deleted = BoxLoader::loadBytes(
            hex("14 00 00 00 01 03 61 62 63 04 02 00 00 00 68 69 5D CF F3 EE 0D 00 00 00 01 03 61 62 63 77 ED F6 F2"),
            TypeRegistry());
        QCOMPARE(deleted.frames, 2);
        QVERIFY(deleted.index.empty());
        QCOMPARE(deleted.deletedEntries, 1);
        QVERIFY(!deleted.hasBadTail());
    }

    void checksumIsZlibCrc32()
    {
        // The check value of CRC-32/ISO-HDLC.
        QCOMPARE(frameChecksum("123456789", 9), 0xCBF43926u);
        // An empty input leaves the checksum at its starting value of zero.
        QCOMPARE(frameChecksum("", 0), 0u);
    }

    // ---------------------------------------------------------------------------------- keys
    void keys()
    {
        QByteArray out;
        TypeRegistry registry;
        BinaryWriter writer(out, registry);
        // An integer key is the byte 00 and four bytes, lowest first. A text key is the byte 01, a
        // one-byte length and UTF-8, where the length counts bytes: "é" has 2.
        writer.writeKey(BoxKey::integer(0x01020304));
        writer.writeKey(BoxKey(QStringLiteral("é")));
        writer.writeKey(BoxKey(QString()));
        QCOMPARE(out.toHex(' '), hex("00 04 03 02 01 | 01 02 C3 A9 | 01 00").toHex(' '));
        // The keys follow each other without separators, so each read must end exactly where the
        // next key begins.
        BinaryReader reader(out, registry);
        QCOMPARE(reader.readKey(), BoxKey::integer(0x01020304));
        QCOMPARE(reader.readKey(), BoxKey(QStringLiteral("é")));
        QCOMPARE(reader.readKey(), BoxKey(QString()));
    }

    void keyOrder()
    {
        // Integers before texts, integers ascending, texts by UTF-16 code units: U+FF5E (one unit
        // 0xFF5E) sorts after U+1F600 (surrogates 0xD83D 0xDE00), though its code point is smaller.
        std::vector<BoxKey> keys{BoxKey(QStringLiteral("b")), BoxKey::integer(7), BoxKey(QStringLiteral("\uFF5E")),
                                 BoxKey(QStringLiteral("a")), BoxKey::integer(2), BoxKey(QStringLiteral("\U0001F600")),
                                 BoxKey(QStringLiteral("B")), BoxKey(QStringLiteral("ab"))};
        // Uses the ordering of BoxKey itself. Box contents are visited in this order too, which is
        // why replacementsAndDeletionsAreCounted finds the integer key at the start of the index.
        std::sort(keys.begin(), keys.end());
        QStringList order;
        for (const BoxKey &key : keys)
            order << (key.isInteger() ? QStringLiteral("#%1").arg(key.toInteger()) : key.text());
        QCOMPARE(order, (QStringList{QStringLiteral("#2"), QStringLiteral("#7"), QStringLiteral("B"), QStringLiteral("a"),
                                     QStringLiteral("ab"), QStringLiteral("b"), QStringLiteral("\U0001F600"),
                                     QStringLiteral("\uFF5E")}));
    }

    void textKeyOver255BytesIsRejected()
    {
        // Stands for frames already in the buffer; a refused key must leave them as they were.
        QByteArray out = "before";
        const BoxValue value(QStringLiteral("v"));
        // 128 two-byte characters: 128 UTF-16 units but 256 UTF-8 bytes.
        const QString tooLong(128, QChar(0xE9));
        const QString error = errorOf([&] { appendFrame(out, BoxKey(tooLong), &value, TypeRegistry()); });
        QCOMPARE(error, QStringLiteral("Key is too long: a text key holds at most 255 UTF-8 bytes, this one has 256."));
        QCOMPARE(out, QByteArray("before")); // nothing appended
        // 255 bytes is the most a key can hold.
        const QString longest = QString(127, QChar(0xE9)) + QLatin1Char('x');
        // 127 characters of two bytes and one of a single byte: 254 + 1 = 255.
        QCOMPARE(utf8Length(longest), 255);
        // The limit applies to the key alone. The frame around it may be longer, since its own
        // length field has four bytes.
        QVERIFY(appendFrame(out, BoxKey(longest), &value, TypeRegistry()) > 255);
    }

    void keysThatAreNotValidUnicodeAreRejected_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("error"); // empty: written and read back unchanged
        const QString prefix = QStringLiteral("Key is not valid Unicode: ");
        // The message shows the surrogate as an escape, because the character itself cannot be
        // displayed or encoded.
        QTest::newRow("lone high surrogate") << QString(QChar(0xD800)) << prefix + QStringLiteral("\"\\ud800\" holds a lone surrogate.");
        QTest::newRow("another one") << QString(QChar(0xD801)) << prefix + QStringLiteral("\"\\ud801\" holds a lone surrogate.");
        QTest::newRow("lone low surrogate inside") << (QStringLiteral("a") + QChar(0xDC00) + QStringLiteral("b"))
                                                   << prefix + QStringLiteral("\"a\\udc00b\" holds a lone surrogate.");
        // Both halves are present, but a low surrogate before a high one forms no pair, so each
        // counts as lone.
        QTest::newRow("pair the wrong way round") << (QString(QChar(0xDE00)) + QChar(0xD83D))
                                                  << prefix + QStringLiteral("\"\\ude00\\ud83d\" holds a lone surrogate.");
        // The counterpart to the refused rows: a proper pair is one character and has to survive
        // the round trip.
        QTest::newRow("surrogate pair") << QStringLiteral("\U0001F600") << QString();
    }

    void keysThatAreNotValidUnicodeAreRejected()
    {
        // Written as U+FFFD, the first two rows would be one and the same key on disk.
        QFETCH(QString, key);
        QFETCH(QString, error);
        const BoxValue value(QStringLiteral("v"));
        QByteArray out = "before";
        if (error.isEmpty()) {
            appendFrame(out, BoxKey(key), &value, TypeRegistry());
            // Drops the six letters of "before", so the loader sees a file that starts with the
            // frame.
            const LoadResult result = BoxLoader::loadBytes(out.mid(6), TypeRegistry());
            QCOMPARE(result.index.begin()->first.text(), key);
        } else {
            QCOMPARE(errorOf([&] { appendFrame(out, BoxKey(key), &value, TypeRegistry()); }), error);
            QCOMPARE(out, QByteArray("before"));
        }
    }

    void invalidKeyType()
    {
        TypeRegistry registry;
        // Key types are 0 for integers and 1 for texts; 2 is refused before anything after it is
        // read.
        QCOMPARE(errorOf([&] { decodeFrameBody(hex("02 00"), registry); }),
                 QStringLiteral("Unsupported key type. Frame might be corrupted."));
        // This key announces five bytes and has one. The next two cases cut an integer key after
        // two of its four bytes and leave out even the type byte.
        QCOMPARE(errorOf([&] { decodeFrameBody(hex("01 05 61"), registry); }), QStringLiteral("Not enough bytes available."));
        QCOMPARE(errorOf([&] { decodeFrameBody(hex("00 01 02"), registry); }), QStringLiteral("Not enough bytes available."));
        QCOMPARE(errorOf([&] { decodeFrameBody(QByteArray(), registry); }), QStringLiteral("Not enough bytes available."));
    }

    // -------------------------------------------------------------------------------- values
    void valueBytes_data()
    {
        // These rows also feed skippingAValuePassesOverItWhole, so a new value kind added here is
        // checked for writing, reading and skipping.
        QTest::addColumn<BoxValue>("value");
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("none") << BoxValue() << hex("00");
        // Integers are stored as binary64 like floats; only the type byte, 01 or 02, tells the two
        // apart when reading.
        QTest::newRow("integer") << BoxValue(qint64(1)) << hex("01 00 00 00 00 00 00 F0 3F");
        QTest::newRow("negative integer") << BoxValue(qint64(-2)) << hex("01 00 00 00 00 00 00 00 C0");
        QTest::newRow("float") << BoxValue(0.5) << hex("02 00 00 00 00 00 00 E0 3F");
        QTest::newRow("true") << BoxValue(true) << hex("03 01");
        QTest::newRow("false") << BoxValue(false) << hex("03 00");
        // The length counts UTF-8 bytes and not characters: "hé" has two characters but takes
        // three bytes.
        QTest::newRow("text") << BoxValue(QStringLiteral("hé")) << hex("04 03 00 00 00 68 C3 A9");
        QTest::newRow("empty text") << BoxValue(QString()) << hex("04 00 00 00 00");
        // A leading byte order mark belongs to the text. Dropping it on reading would change the
        // value and fail the round trip.
        QTest::newRow("text with BOM") << BoxValue(QStringLiteral("\uFEFFa")) << hex("04 04 00 00 00 EF BB BF 61");
        QTest::newRow("byte list") << BoxValue(QByteArray("\x01\xFF", 2)) << hex("05 02 00 00 00 01 FF");
        // Elements of a uniform list carry no type byte of their own, so one integer takes 8 bytes
        // after the count.
        QTest::newRow("integer list") << BoxValue(QList<qint64>{3}) << hex("06 01 00 00 00 00 00 00 00 00 00 08 40");
        QTest::newRow("float list") << BoxValue(QList<double>{-1.0, 2.0})
                                    << hex("07 02 00 00 00 00 00 00 00 00 00 F0 BF 00 00 00 00 00 00 00 40");
        QTest::newRow("boolean list") << BoxValue(QList<bool>{true, false}) << hex("08 02 00 00 00 01 00");
        // Each text brings its own four-byte length, so an empty element is four zero bytes.
        QTest::newRow("text list") << BoxValue(QStringList{QStringLiteral("a"), QString()})
                                   << hex("09 02 00 00 00 01 00 00 00 61 00 00 00 00");
        // In a general list every element is a full value with its type byte; the none in the
        // middle is the single byte 00.
        QTest::newRow("general list") << BoxValue(BoxList{BoxValue(qint64(1)), BoxValue(), BoxValue(QStringLiteral("x"))})
                                      << hex("0A 03 00 00 00 01 00 00 00 00 00 00 F0 3F 00 04 01 00 00 00 78");
        // Keys and values of a map are both full values, written in turn; the count is the number
        // of pairs.
        QTest::newRow("map") << BoxValue(BoxMap{{BoxValue(QStringLiteral("k")), BoxValue(true)}})
                             << hex("0B 01 00 00 00 04 01 00 00 00 6B 03 01");
        QTest::newRow("empty map") << BoxValue(BoxMap{}) << hex("0B 00 00 00 00");
    }

    void valueBytes()
    {
        QFETCH(BoxValue, value);
        QFETCH(QByteArray, bytes);
        QCOMPARE(::valueBytes(value).toHex(' '), bytes.toHex(' '));
        // And back again, to the same bytes.
        QCOMPARE(::valueBytes(readBack(bytes)).toHex(' '), bytes.toHex(' '));
        // Equal bytes alone would not show that the value came back as the same kind, so the
        // variant's active alternative is compared as well.
        QCOMPARE(readBack(bytes).variant().index(), value.variant().index());
    }

    void typeSelection()
    {
        // The type byte follows the value's kind in the order of the format: a list holding a none
        // element, or of no uniform kind, is a general list; uniform lists have their own types.
        QCOMPARE(::valueBytes(BoxValue(BoxList{BoxValue(qint64(1)), BoxValue()})).at(0), char(10));
        // An empty container has no elements to judge by, so its type byte follows the C++ type it
        // was built from.
        QCOMPARE(::valueBytes(BoxValue(BoxList{})).at(0), char(10));
        QCOMPARE(::valueBytes(BoxValue(QByteArray())).at(0), char(5));
        QCOMPARE(::valueBytes(BoxValue(QList<qint64>{})).at(0), char(6));
        QCOMPARE(::valueBytes(BoxValue(QList<double>{})).at(0), char(7));
        QCOMPARE(::valueBytes(BoxValue(QList<bool>{})).at(0), char(8));
        QCOMPARE(::valueBytes(BoxValue(QStringList{})).at(0), char(9));

        // Records: the adapter of the exact type, else the first registered one the value belongs to.
        TypeRegistry registry;
        // BaseAdapter goes first and accepts Derived as well, so the next check shows that an
        // exact type match beats registration order.
        registry.registerAdapter(std::make_shared<BaseAdapter>());
        registry.registerAdapter(std::make_shared<DerivedAdapter>());
        QCOMPARE(::valueBytes(BoxValue::record(Derived{}), registry).toHex(' '), hex("26 D6").toHex(' '));
        QCOMPARE(::valueBytes(BoxValue::record(Base{}), registry).toHex(' '), hex("25 B5").toHex(' '));

        // Without an exact match the registry falls back to an adapter that accepts the value, so
        // Derived is written with type byte 0x25.
        TypeRegistry baseOnly;
        baseOnly.registerAdapter(std::make_shared<BaseAdapter>());
        QCOMPARE(::valueBytes(BoxValue::record(Derived{}), baseOnly).toHex(' '), hex("25 B5").toHex(' '));

        QCOMPARE(errorOf([&] { ::valueBytes(BoxValue::record(Unknown{}), registry); }),
                 QStringLiteral("Cannot write, unknown type: Unknown. Did you forget to register an adapter?"));
    }

    void unknownTypeOnRead()
    {
        TypeRegistry registry;
        registry.registerAdapter(std::make_shared<BaseAdapter>());
        // The values below 32 belong to no built-in kind. From 32 up they mean adapter ids, here
        // 0, 4 and 223, and only 5 is registered. The message names the raw byte, not the id.
        for (int typeByte : {13, 14, 15, 19, 31, 32, 36, 255}) {
            QCOMPARE(errorOf([&] { readBack(QByteArray(1, char(typeByte)), registry); }),
                     QStringLiteral("Cannot read, unknown typeId: %1. Did you forget to register an adapter?").arg(typeByte));
        }
        // 0x25 minus 32 leads to adapter 5, which reads the 07 into n.
        const BoxValue base = readBack(hex("25 07"), registry);
        QCOMPARE(base.recordAs<Base>()->n, 7);
        QCOMPARE(base.get<BoxRecord>()->typeId, 5);
    }

    void registry()
    {
        TypeRegistry registry;
        // These are the two ends of the id range. Id 223 gives type byte 255, the largest one byte
        // can hold; 224 would need 256.
        registry.registerAdapter(std::make_shared<OtherBaseAdapter>(0));
        registry.registerAdapter(std::make_shared<OtherBaseAdapter>(223));
        QVERIFY(registry.isRegistered(0));
        QVERIFY(registry.isRegistered(223));
        QVERIFY(!registry.isRegistered(1));
        QCOMPARE(errorOf([&] { registry.registerAdapter(std::make_shared<OtherBaseAdapter>(224)); }),
                 QStringLiteral("TypeId 224 not allowed. Type ids must be in the range 0 <= typeId <= 223."));
        QCOMPARE(errorOf([&] { registry.registerAdapter(std::make_shared<OtherBaseAdapter>(-1)); }),
                 QStringLiteral("TypeId -1 not allowed. Type ids must be in the range 0 <= typeId <= 223."));
        // A second adapter for a taken id is refused and does not replace the first, since records
        // with that type byte would then be read differently.
        QCOMPARE(errorOf([&] { registry.registerAdapter(std::make_shared<OtherBaseAdapter>(0)); }),
                 QStringLiteral("There is already a TypeAdapter for typeId 0."));
        // Looking up by type byte reverses the offset: 32 leads to id 0 and 255 to id 223.
        QCOMPARE(registry.adapterForTypeByte(32)->typeId(), 0);
        QCOMPARE(registry.adapterForTypeByte(255)->typeId(), 223);

        // Adapters are equal when they are of the same adapter type; the hash is the type id's.
        const OtherBaseAdapter a(3), b(4);
        const BaseAdapter c;
        QVERIFY(a == b);
        QVERIFY(!(a == c));
        QCOMPARE(qHash(a), qHash(3));
        QCOMPARE(qHash(c), qHash(5));
    }

    void readOnlyKinds()
    {
        TypeRegistry registry;
        // 12: count, box name, keys.
        const BoxValue references = readBack(hex("0C 02 00 00 00 03 62 6F 78 01 01 61 00 05 00 00 00"), registry);
        // The count stands before the box name, and the two keys use the same encoding as frame
        // keys: 01 01 61 is the text "a", 00 05 00 00 00 the integer 5.
        QCOMPARE(references.get<BoxReferenceList>()->boxName, QStringLiteral("box"));
        QCOMPARE(references.get<BoxReferenceList>()->keys, (std::vector<BoxKey>{BoxKey("a"), BoxKey::integer(5)}));
        // 16: milliseconds as binary64.
        const BoxValue date = readBack(hex("10 00 00 00 00 00 40 8F 40"), registry);
        QCOMPARE(date.get<BoxDateTime>()->msecsSinceEpoch, 1000);
        // Kind 16 has no flag byte, so it reads as a date without a time zone; kind 18 below ends
        // with one.
        QVERIFY(!date.get<BoxDateTime>()->withTimeZone);
        // 17: one byte length, then the digits.
        QCOMPARE(readBack(hex("11 03 2D 34 32"), registry).get<BoxBigInt>()->digits, QStringLiteral("-42"));
        // 18: milliseconds and the UTC flag.
        const BoxValue zoned = readBack(hex("12 00 00 00 00 00 40 8F 40 01"), registry);
        QVERIFY(zoned.get<BoxDateTime>()->isUtc);
        QVERIFY(zoned.get<BoxDateTime>()->withTimeZone);
    }

    void integersAreTruncatedTowardZero()
    {
        // Builds the bytes of an integer value around any double, which allows input that writing
        // a qint64 could not produce, such as 2.9.
        auto asInt = [](double d) {
            QByteArray bytes(1, char(1));
            char raw[8];
            qToLittleEndian(d, raw);
            bytes.append(raw, 8);
            return *readBack(bytes).get<qint64>();
        };
        QCOMPARE(asInt(2.9), 2);
        QCOMPARE(asInt(-2.9), -2);
        // A number outside the 64-bit range is held at the nearest limit, because converting it
        // directly would be undefined in C++.
        QCOMPARE(asInt(1e300), std::numeric_limits<qint64>::max());
        QCOMPARE(asInt(-1e300), std::numeric_limits<qint64>::min());
        // NaN has no nearest integer, so it is refused instead of being held at a limit.
        QCOMPARE(errorOf([&] { asInt(std::nan("")); }), QStringLiteral("An integer value is not a finite number."));
    }

    void anyNonZeroByteIsTrue()
    {
        // The writer produces 00 and 01 only; the reader takes 02 and 80 as true, both alone and
        // inside a list.
        QCOMPARE(*readBack(hex("03 02")).get<bool>(), true);
        QCOMPARE(*readBack(hex("08 02 00 00 00 00 80")).get<QList<bool>>(), (QList<bool>{false, true}));
    }

    void malformedValues_data()
    {
        // Skipping is tested with these same rows, so every one of them must fail with the same
        // text whether the value is read or passed over.
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("error");
        const QString short_ = QStringLiteral("Not enough bytes available.");
        QTest::newRow("empty") << QByteArray() << short_;
        QTest::newRow("integer cut") << hex("01 00 00") << short_;
        QTest::newRow("text longer than the data") << hex("04 05 00 00 00 61") << short_;
        // The largest length four bytes can state, with nothing behind it. It has to be treated as
        // a large number, not as -1.
        QTest::newRow("huge text length") << hex("04 FF FF FF FF") << short_;
        QTest::newRow("huge list count") << hex("0A FF FF FF FF 00") << short_;
        // Two integers need 16 bytes, but only 8 follow the count.
        QTest::newRow("huge integer list") << hex("06 02 00 00 00 00 00 00 00 00 00 00 00") << short_;
        // The one entry has a none as its key, and the data ends before its value.
        QTest::newRow("map without value") << hex("0B 01 00 00 00 00") << short_;
        QTest::newRow("bad UTF-8") << hex("04 02 00 00 00 C3 28") << QStringLiteral("A text is not valid UTF-8.");
        // The bytes have the shape of a three-byte character but stand for a surrogate, which
        // UTF-8 does not allow.
        QTest::newRow("encoded surrogate") << hex("04 03 00 00 00 ED A0 80") << QStringLiteral("A text is not valid UTF-8.");
        // A hundred lists, each the only element of the one around it. The data is well formed, so
        // the depth limit is the sole reason to refuse it.
        QByteArray deep;
        for (int i = 0; i < 100; ++i)
            deep += hex("0A 01 00 00 00");
        deep += hex("00");
        QTest::newRow("nested too deep") << deep << QStringLiteral("Values are nested more than 64 levels deep.");
    }

    void malformedValues()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, error);
        QCOMPARE(errorOf([&] { readBack(bytes); }), error);
    }

    // Passing over a value (as the opening box passes over a record's details) checks what reading
    // it checks, and ends where reading ends.
    void skippingAValueRefusesWhatReadingRefuses_data() { malformedValues_data(); }

    void skippingAValueRefusesWhatReadingRefuses()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, error);
        BinaryReader reader(bytes, TypeRegistry());
        QCOMPARE(errorOf([&] { (void)reader.skipValue(); }), error);
    }

    void skippingAValuePassesOverItWhole_data() { valueBytes_data(); }

    void skippingAValuePassesOverItWhole()
    {
        QFETCH(QByteArray, bytes);
        // With two copies in a row, a skip that stops short or runs on leaves the reader at the
        // wrong place for the second copy.
        const QByteArray twice = bytes + bytes;
        BinaryReader reader(twice, TypeRegistry());
        (void)reader.skipValue();
        // The position must be the length of one copy, exactly where reading the value would have
        // ended.
        QCOMPARE(reader.position(), bytes.size());
        QCOMPARE(reader.readValue().variant().index(), readBack(bytes).variant().index());
    }

    void nestingWithinTheLimitReads()
    {
        // Sixty lists around a single none, below the limit of 64, must come back to the same
        // bytes.
        QByteArray nested;
        for (int i = 0; i < 60; ++i)
            nested += hex("0A 01 00 00 00");
        nested += hex("00");
        QCOMPARE(::valueBytes(readBack(nested)), nested);
    }

    void theWriterNeverNestsDeeperThanTheReaderReads_data()
    {
        QTest::addColumn<int>("levels");
        QTest::addColumn<bool>("map");
        // The rows sit on both sides of the limit: 64 levels is the deepest value allowed and 65
        // the first refused, for lists as for maps.
        QTest::newRow("64 lists") << 64 << false;
        QTest::newRow("65 lists") << 65 << false;
        QTest::newRow("64 maps") << 64 << true;
        QTest::newRow("65 maps") << 65 << true;
    }

    void theWriterNeverNestsDeeperThanTheReaderReads()
    {
        QFETCH(int, levels);
        QFETCH(bool, map);
        BoxValue value;
        // Wraps from the inside out: the first pass encloses a none, and after the last one the
        // value has exactly the wanted number of levels.
        for (int i = 0; i < levels; ++i) {
            if (map)
                value = BoxMap{{BoxValue(QStringLiteral("k")), std::move(value)}};
            else
                value = BoxList{std::move(value)};
        }
        QByteArray out = "before";
        const QString written = errorOf([&] { appendFrame(out, BoxKey("k"), &value, TypeRegistry()); });
        // The reader's own constant picks the branch, so a change to the limit on one side only
        // makes this test fail instead of leaving values that can be written but not opened.
        if (levels <= BinaryReader::MaxNesting) {
            QCOMPARE(written, QStringLiteral("<no error>"));
            QCOMPARE(BoxLoader::loadBytes(out.mid(6), TypeRegistry()).index.size(), std::size_t(1));
        } else {
            QCOMPARE(written, QStringLiteral("Cannot write values nested more than 64 levels deep."));
            // The depth error comes up while the value is being encoded, after the key; even so,
            // nothing of the unfinished frame may stay in the buffer.
            QCOMPARE(out, QByteArray("before"));
        }
    }

    void countsNeverReserveMoreThanTheDataHolds_data()
    {
        // Each count claims the 16 MB behind it, which passes the bytes-left check; the first element
        // does not decode. Memory must follow the bytes read, not the counts claimed: room for 16 M
        // list elements would be many times the data, and nested lists claim the same bytes again.
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("error");
        // 16 << 20 is 16777216 bytes, large enough that storage reserved from a claimed count
        // would stand far above the small allocations of the error path.
        const qsizetype size = 16 << 20;
        const QString unknown = QStringLiteral("Cannot read, unknown typeId: 255. Did you forget to register an adapter?");
        QTest::newRow("general list") << claimingList(0x0A, 1, size, hex("FF")) << unknown;
        QTest::newRow("nested general lists") << claimingList(0x0A, 60, size, hex("FF")) << unknown;
        QTest::newRow("map") << claimingList(0x0B, 1, size, hex("FF")) << unknown;
        // The first key has type 07, so decoding stops at the key and reports a key error, unlike
        // the other rows.
        QTest::newRow("references") << claimingList(0x0C, 1, size, hex("07"))
                                    << QStringLiteral("Unsupported key type. Frame might be corrupted.");
    }

    void countsNeverReserveMoreThanTheDataHolds()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, error);
        // The total is global and would otherwise still hold the previous row's sum.
        requested = 0;
        counting = true;
        const QString found = errorOf([&] { readBack(bytes); });
        // Switched off before the comparisons, so that memory used by Qt Test itself does not
        // enter the total.
        counting = false;
        QCOMPARE(found, error);
        // The bound is the size of the data: 16777211 elements of even two bytes each would
        // already exceed it.
        QVERIFY2(requested <= bytes.size(), qPrintable(QStringLiteral("%1 bytes asked for while decoding %2 bytes")
                                                          .arg(requested.load())
                                                          .arg(bytes.size())));
    }

    // -------------------------------------------------------------------------- frame scanning
    void scanStopsAtTheFirstBadFrame_data()
    {
        QTest::addColumn<QByteArray>("tail");
        QTest::addColumn<int>("problem");
        // Fewer than the four bytes a length needs. This can occur only at the very end of a file,
        // since the first byte of a following frame would complete the length.
        QTest::newRow("three bytes") << hex("01 02 03") << int(TailProblem::ShortHeader);
        // Length and checksum alone take 8 bytes, so a frame of 7 cannot exist.
        QTest::newRow("length 7") << hex("07 00 00 00 00 00 00") << int(TailProblem::LengthTooSmall);
        QTest::newRow("length 0") << hex("00 00 00 00 00 00 00 00 00") << int(TailProblem::LengthTooSmall);
        // 0x20 claims 32 bytes. The tail has 8 and the good frame behind it 20, so even together
        // they end at 28.
        QTest::newRow("past the end") << hex("20 00 00 00 01 01 61 00") << int(TailProblem::PastEnd);
        QTest::newRow("huge length") << hex("FF FF FF FF 01 01 61 00") << int(TailProblem::PastEnd);
        // The deletion frame of the worked example with its last byte changed from F2 to F3;
        // everything before the checksum is intact.
        QTest::newRow("bad checksum") << hex("0D 00 00 00 01 03 61 62 63 77 ED F6 F3") << int(TailProblem::BadChecksum);
    }

    void scanStopsAtTheFirstBadFrame()
    {
        QFETCH(QByteArray, tail);
        QFETCH(int, problem);
        const BoxValue hi(QStringLiteral("hi"));
        const QByteArray good = frame(BoxKey("abc"), &hi);
        // A good frame after the bad one is dropped too (where one can follow at all).
        const QByteArray after = QTest::currentDataTag() == QByteArray("three bytes") ? QByteArray() : good;
        const LoadResult result = BoxLoader::loadBytes(good + tail + after, TypeRegistry());
        QCOMPARE(int(result.tail), problem);
        // Ends after the last good frame, 20 bytes in, which is where the bad tail begins.
        QCOMPARE(result.validLength, good.size());
        QCOMPARE(result.frames, 1);
        QVERIFY(result.hasBadTail());
    }

    void goodChecksumBadContentIsPassedOver()
    {
        // A frame whose checksum is right but whose value type is unknown, between two good frames:
        // it is listed and passed over; the frames on both sides are read.
        QByteArray body = hex("01 01 61 28");
        // Length 0x0C is 12: four bytes of length, four of body and four of checksum. Type byte
        // 0x28 is 40, an adapter id of 8 that the empty registry does not know.
        QByteArray bytes = hex("0C 00 00 00") + body;
        char crc[4];
        // The checksum covers the length field as well as the body, so it is computed once both
        // are in place, and it is stored lowest byte first.
        qToLittleEndian(frameChecksum(bytes.constData(), bytes.size()), crc);
        bytes.append(crc, 4);
        const BoxValue hi(QStringLiteral("hi")), ho(QStringLiteral("ho"));
        const QByteArray before = frame(BoxKey("abc"), &hi);
        const QByteArray after = frame(BoxKey("a"), &ho);
        const LoadResult result = BoxLoader::loadBytes(before + bytes + after, TypeRegistry());
        QCOMPARE(result.skipped.size(), std::size_t(1));
        QCOMPARE(result.skipped[0].message, QStringLiteral("Cannot read, unknown typeId: 40. Did you forget to register an adapter?"));
        QCOMPARE(result.skipped[0].offset, before.size());
        // Offset and length of the skipped entry span its whole frame, checksum included, and
        // locate it in the file.
        QCOMPARE(result.skipped[0].length, quint32(bytes.size()));
        // The skipped frame is not among these two; it appears in the skipped list instead.
        QCOMPARE(result.frames, 2);
        QCOMPARE(result.deletedEntries, 1); // dead bytes for the compaction rule
        QVERIFY(!result.hasBadTail());
        QCOMPARE(*result.index.at(BoxKey("abc"))->value.get<QString>(), QStringLiteral("hi"));
        QCOMPARE(*result.index.at(BoxKey("a"))->value.get<QString>(), QStringLiteral("ho"));
    }

    void intactFramesBehindABadOne_data()
    {
        QTest::addColumn<QByteArray>("tail");
        QTest::addColumn<int>("count");
        const BoxValue hi(QStringLiteral("hi"));
        const QByteArray good = frame(BoxKey("abc"), &hi);
        QByteArray badCrc = good;
        // Flips one bit in the last checksum byte, so the frame keeps its correct length and
        // content and fails on the checksum alone.
        badCrc[badCrc.size() - 1] = char(badCrc[badCrc.size() - 1] ^ 1);
        // 17 of 20 bytes remain, so the stated length runs past the end and nothing intact is left
        // to find.
        QTest::newRow("torn frame") << good.left(good.size() - 3) << 0;
        QTest::newRow("bad checksum, two good frames behind") << badCrc + good + good << 2;
        // The good frame begins at offset 12, while the claimed length of 9 points into the
        // garbage. Following lengths is not enough; the search has to try other offsets.
        QTest::newRow("garbage, then a good frame") << hex("09 00 00 00") + QByteArray("garbage!") + good << 1;
        // The good frame starts at offset 7, so the search cannot limit itself to multiples of
        // four.
        QTest::newRow("a length that runs past the end") << hex("FF FF FF 7F 01 01 61") + good << 1;
    }

    void intactFramesBehindABadOne()
    {
        QFETCH(QByteArray, tail);
        QFETCH(int, count);
        const IntactFrames found = findIntactFrames(tail);
        QCOMPARE(found.count, count);
        // True says the search was not cut short, so the count can be taken as final, zero
        // included.
        QVERIFY(found.complete);
    }

    void searchForIntactFramesStaysCheap()
    {
        // Every offset claims a frame reaching to the end: without a budget, a quadratic search.
        QByteArray tail(4 << 20, char(0));
        // Writes a plausible length at every fourth byte, 1048576 in all. Checking a checksum for
        // each would read about two million bytes on average, some two trillion together.
        for (qsizetype at = 0; at + 4 <= tail.size(); at += 4)
            qToLittleEndian(quint32(tail.size() - at), tail.data() + at);
        const IntactFrames found = findIntactFrames(tail);
        QCOMPARE(found.count, 0);
        // A search that runs out of budget says so here; its count of zero then does not mean that
        // no intact frame exists.
        QVERIFY(!found.complete);
    }

    void replacementsAndDeletionsAreCounted()
    {
        TypeRegistry registry;
        const BoxValue one(qint64(1)), two(qint64(2));
        // In order: a = 1, b = 1, a = 2 replaces the first, b is deleted, the deletion of zz finds
        // nothing, and integer key 3 is added. That leaves a and 3.
        QByteArray bytes = frame(BoxKey("a"), &one) + frame(BoxKey("b"), &one) + frame(BoxKey("a"), &two)
            + frame(BoxKey("b"), nullptr) + frame(BoxKey("zz"), nullptr) + frame(BoxKey::integer(3), &two);
        const LoadResult result = BoxLoader::loadBytes(bytes, registry);
        // Every readable frame counts, including the replaced one and the deletion without effect.
        QCOMPARE(result.frames, 6);
        QCOMPARE(result.deletedEntries, 2); // a replaced, b deleted; deleting the absent zz counts nothing
        QCOMPARE(result.index.size(), std::size_t(2));
        // Integer keys sort before texts, so 3 comes ahead of "a" although it was written last.
        QCOMPARE(result.index.begin()->first.toInteger(), 3u);
        QCOMPARE(*result.index.at(BoxKey("a"))->value.get<qint64>(), 2);
    }
};

// A QCoreApplication is enough, as nothing here draws. The .moc include below is needed because
// the Q_OBJECT class is defined in a source file and not in a header.
QTEST_GUILESS_MAIN(TestBoxFormat)
#include "tst_box_format.moc"
