/*
 * Maps a menu folder to the tag its messages carry.
 */
#include "SelectedEmailMenu.h"

#include "MailTags.h"

namespace tovira::email {

QString folderTag(SelectedEmailMenu menu)
{
    switch (menu) {
    case SelectedEmailMenu::Inbox:
        return tag::Inbox;
    case SelectedEmailMenu::Sent:
        return tag::Sent;
    case SelectedEmailMenu::Trash:
        return tag::Trash;
    case SelectedEmailMenu::Draft:
        return tag::Draft;
    case SelectedEmailMenu::Spam:
        return tag::Spam;
    }
    // Reached only by a value outside the enumerators, such as one cast from an integer; it falls
    // back to the inbox.
    return tag::Inbox;
}

} // namespace tovira::email
