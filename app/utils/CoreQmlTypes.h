#pragma once

// The core's types as the views see them, in the module Tovira. The core declares no QML types: it
// does not know the views' module. Each type is named here once; a singleton is still made by the
// core class's own factory (`create`, from system::RegisteredSingleton or ProcessSingleton), so QML
// reaches the registry's instance, which C++ keeps owning.

#include "domain/email/EmailListModel.h"
#include "domain/email/EmailService.h"
#include "domain/email/SelectedEmailMenu.h"
#include "domain/email/UnreadCounts.h"
#include "domain/user/UserService.h"
#include "utils/UntrustedText.h"

#include <QObject>
#include <QtQml/qqmlregistration.h>

namespace tovira::utils::core_types {

struct EmailServiceType
{
    Q_GADGET
    QML_FOREIGN(tovira::email::EmailService)
    QML_NAMED_ELEMENT(EmailService)
    QML_SINGLETON
};

struct UserServiceType
{
    Q_GADGET
    QML_FOREIGN(tovira::user::UserService)
    QML_NAMED_ELEMENT(UserService)
    QML_SINGLETON
};

struct UntrustedTextType
{
    Q_GADGET
    QML_FOREIGN(tovira::utils::UntrustedText)
    QML_NAMED_ELEMENT(UntrustedText)
    QML_SINGLETON
};

struct EmailListModelType
{
    Q_GADGET
    QML_FOREIGN(tovira::email::EmailListModel)
    QML_NAMED_ELEMENT(EmailListModel)
    QML_UNCREATABLE("The mailbox list belongs to the mail service")
};

struct UnreadCountsType
{
    Q_GADGET
    QML_FOREIGN(tovira::email::UnreadCounts)
    QML_NAMED_ELEMENT(UnreadCounts)
    QML_UNCREATABLE("The unread counts belong to the mail service")
};

// The mail folders' enumeration, `SelectedEmailMenu.Inbox` and so on.
namespace SelectedEmailMenuType {
Q_NAMESPACE
QML_FOREIGN_NAMESPACE(tovira::email::SelectedEmailMenuNs)
QML_NAMED_ELEMENT(SelectedEmailMenu)
} // namespace SelectedEmailMenuType

} // namespace tovira::utils::core_types
