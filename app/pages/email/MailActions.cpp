/*
 * Turns mailbox gestures and shortcuts into calls on the registered mail service, the undo queue
 * and the router. The service is looked up afresh for each action, and an action that needs it
 * does nothing when none is registered. Window width decides whether a message also gets its own
 * route, and `followWindowWidth` takes such routes away again once the window is wide.
 */
#include "MailActions.h"

#include <iterator>

#include "details/MessageUndo.h"
#include "domain/email/EmailService.h"
#include "domain/system/ServiceRegistry.h"
#include "widgets/text_editor/TextEditorController.h"
#include "routes/RouteService.h"
#include "utils/Breakpoints.h"
#include "utils/ScreenSize.h"

namespace tovira::pages {

namespace {

email::EmailService *mailService()
{
    return system::ServiceRegistry::instance().tryFind<email::EmailService>();
}

} // namespace

MailActions::MailActions()
{
    auto &screen = utils::ScreenSize::instance();
    connect(&screen, &utils::ScreenSize::screenWidthChanged, this,
            [this, &screen] { followWindowWidth(screen.screenWidth()); });
}

void MailActions::setMobileTab(int tab)
{
    if (m_mobileTab == tab)
        return;
    m_mobileTab = tab;
    Q_EMIT mobileTabChanged();
}

void MailActions::onEmailPreviewClick(const QString &id, double windowWidth)
{
    // Checked before any effect, so a missing service or an empty id leaves the route, the panels
    // and the editor untouched.
    auto *service = mailService();
    if (!service || id.isEmpty())
        return;
    if (utils::IsLaptop::down(windowWidth))
        routes::RouteService::instance().pushNamed(QStringLiteral("/emails/") + id);
    service->setIsComposeSelected(false);
    service->setIsReplyingEmail(false);
    if (auto *editor = system::ServiceRegistry::instance().tryFind<text_editor::TextEditorController>())
        editor->clear();
    service->openEmail(id);
}

void MailActions::onEmailReplyClick(double windowWidth)
{
    auto *service = mailService();
    if (!service)
        return;
    const email::EmailPtr open = service->selectedEmail();
    const email::Reply reply = open ? open->reply() : email::Reply{};
    // `get_if` points into `reply`, so that local must outlive `replied`. The result is null when
    // the variant holds another alternative, and the pointer it holds can itself be null; both
    // cases end here.
    const auto *replied = std::get_if<email::EmailPtr>(&reply);
    if (!replied || !*replied)
        return;
    const email::EmailPtr target = *replied;
    if (utils::IsLaptop::down(windowWidth))
        routes::RouteService::instance().pushNamed(QStringLiteral("/emails/") + target->id);
    service->updateSelectedEmail(target);
}

QString MailActions::replySubject() const
{
    auto *service = mailService();
    const email::EmailPtr open = service ? service->selectedEmail() : nullptr;
    const email::Reply reply = open ? open->reply() : email::Reply{};
    const auto *replied = std::get_if<email::EmailPtr>(&reply);
    return replied && *replied ? (*replied)->subject() : QString();
}

void MailActions::pinEmail(const QString &id, bool redraw)
{
    // Without a mail service the undo queue isn't touched either. The redraw follows the `pin`
    // call, so listeners are notified after the request has been made.
    if (auto *service = mailService()) {
        MessageUndo::instance().pin(id);
        if (redraw)
            service->notifyListeners();
    }
}

void MailActions::unpinEmail(const QString &id, bool redraw)
{
    if (auto *service = mailService()) {
        MessageUndo::instance().unpin(id);
        if (redraw)
            service->notifyListeners();
    }
}

void MailActions::trashEmail(const QString &id, bool redraw)
{
    if (auto *service = mailService()) {
        MessageUndo::instance().trash(id);
        if (redraw)
            service->notifyListeners();
    }
}

void MailActions::deleteEmail(const QString &id, bool redraw)
{
    if (auto *service = mailService()) {
        MessageUndo::instance().deleteForGood(id);
        if (redraw)
            service->notifyListeners();
    }
}

void MailActions::runStartAction(const QString &id, bool trashed, bool redraw)
{
    if (trashed)
        deleteEmail(id, redraw);
    else
        trashEmail(id, redraw);
}

// For a width of 400 with an end pane, offsets above 300 dismiss, 100 to 300 open the start pane,
// -100 and below open the end pane, and the rest close.
int MailActions::settle(double offset, double width, bool hasEndPane)
{
    // At width 0 an offset of 0 would otherwise pass the `pane / 2` test and count as StartOpen.
    if (width <= 0)
        return Closed;
    const double pane = width / 2;
    // Tested first, since every offset past this mark also satisfies the StartOpen test below.
    if (offset > 0.75 * width)
        return Dismiss;
    if (offset >= pane / 2)
        return StartOpen;
    if (hasEndPane && offset <= -pane / 2)
        return EndOpen;
    return Closed;
}

void MailActions::followWindowWidth(double windowWidth)
{
    if (utils::IsLaptop::down(windowWidth))
        return;
    auto &routes = routes::RouteService::instance();
    // Reads the current route at each call, because every `pop` changes it.
    const auto onMessagePage = [&routes] {
        return routes::RouteService::match(routes.currentRoute()).page == QLatin1String("EmailDetailsPage");
    };
    // Stops at the first page that isn't a message, or at the last route. From "/emails",
    // "/emails/a", "/emails/b" two pops leave "/emails".
    while (onMessagePage() && routes.depth() > 1)
        routes.pop();
    // A message page that is the sole route can't be popped, so the mailbox replaces it.
    if (onMessagePage())
        routes.resetTo(QStringLiteral("/emails"));
}

void MailActions::selectFolder(int menu)
{
    if (auto *service = mailService())
        service->setSelectedEmailMenuValue(menu);
}

int MailActions::folderAt(int position)
{
    // Menu order, kept apart from the enum's numeric values: position 3 gives the value of Trash,
    // whatever number that is. Positions below 0 or above 4 give -1.
    static constexpr email::SelectedEmailMenu order[] = {
        email::SelectedEmailMenu::Inbox, email::SelectedEmailMenu::Draft, email::SelectedEmailMenu::Sent,
        email::SelectedEmailMenu::Trash, email::SelectedEmailMenu::Spam,
    };
    if (position < 0 || position >= int(std::size(order)))
        return -1;
    return int(order[position]);
}

void MailActions::chooseFolderAt(int position)
{
    const int folder = folderAt(position);
    if (folder < 0)
        return;
    selectFolder(folder);
    // Carries the menu position, not the folder value, and comes after the service has been given
    // the new folder.
    Q_EMIT folderChosen(position);
}

void MailActions::clearSelectedEmail()
{
    if (auto *service = mailService())
        service->updateSelectedEmail(email::Email::empty());
}

} // namespace tovira::pages
