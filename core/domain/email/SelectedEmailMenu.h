#pragma once

#include <QObject>
#include <QString>

namespace tovira::email {

// The mail folders, in menu order. Each shows the messages carrying the tag of the same name.
namespace SelectedEmailMenuNs {
Q_NAMESPACE

enum SelectedEmailMenu { Inbox, Sent, Trash, Draft, Spam };
Q_ENUM_NS(SelectedEmailMenu)

} // namespace SelectedEmailMenuNs

using SelectedEmailMenu = SelectedEmailMenuNs::SelectedEmailMenu;

// "INBOX", "SENT", "TRASH", "DRAFT" or "SPAM".
QString folderTag(SelectedEmailMenu menu);

} // namespace tovira::email
