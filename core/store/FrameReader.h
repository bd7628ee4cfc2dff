#pragma once

#include "domain/email/Email.h"

#include <QString>

#include <memory>

namespace tovira::store {

class TypeRegistry;

// A read-only handle on a box file, through which its stored records read their details back: one
// positioned read of the record's frame, its length and checksum checked, its key and id compared.
// It holds its own descriptor of the file, so records keep reading after the box closes, and records
// that compaction left behind (deleted meanwhile, but still shown) keep reading the file they were in.
class FrameReader final : public email::EmailDetailsSource
{
public:
    // Takes a duplicate of `fd`.
    FrameReader(int fd, QString path, std::shared_ptr<const TypeRegistry> registry);
    ~FrameReader() override;
    FrameReader(const FrameReader &) = delete;
    FrameReader &operator=(const FrameReader &) = delete;

    email::EmailDetailsPtr readDetails(const QString &id, qint64 offset, quint32 length) const override;

private:
    [[noreturn]] void fail(const QString &id, qint64 offset, const QString &why) const;

    int m_fd = -1;
    QString m_path;
    std::shared_ptr<const TypeRegistry> m_registry;
};

} // namespace tovira::store
