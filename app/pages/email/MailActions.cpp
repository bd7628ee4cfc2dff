#include "MailActions.h"

#include "domain/email/EmailService.h"
#include "domain/system/ServiceRegistry.h"
#include "domain/text_editor/TextEditorController.h"
#include "routes/RouteService.h"
#include "utils/Breakpoints.h"

namespace tovira::pages {

namespace {

email::EmailService *mailService()
{
    return system::ServiceRegistry::instance().tryFind<email::EmailService>();
}

} // namespace

MailActions &MailActions::instance()
{
    static MailActions actions;
    return actions;
}

MailActions *MailActions::create(QQmlEngine *, QJSEngine *)
{
    QQmlEngine::setObjectOwnership(&instance(), QQmlEngine::CppOwnership);
    return &instance();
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
    const auto *replied = open ? std::get_if<email::EmailPtr>(&open->reply) : nullptr;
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
    const auto *replied = open ? std::get_if<email::EmailPtr>(&open->reply) : nullptr;
    return replied && *replied ? (*replied)->subject : QString();
}

void MailActions::pinEmail(const QString &id, bool redraw)
{
    if (auto *service = mailService()) {
        service->pin(id);
        if (redraw)
            service->notifyListeners();
    }
}

void MailActions::unpinEmail(const QString &id, bool redraw)
{
    if (auto *service = mailService()) {
        service->unpin(id);
        if (redraw)
            service->notifyListeners();
    }
}

void MailActions::trashEmail(const QString &id, bool redraw)
{
    if (auto *service = mailService()) {
        service->trash(id);
        if (redraw)
            service->notifyListeners();
    }
}

void MailActions::deleteEmail(const QString &id, bool redraw)
{
    if (auto *service = mailService()) {
        service->remove(id);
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

int MailActions::settle(double offset, double width, bool hasEndPane)
{
    if (width <= 0)
        return Closed;
    const double pane = width / 2;
    if (offset > 0.75 * width)
        return Dismiss;
    if (offset >= pane / 2)
        return StartOpen;
    if (hasEndPane && offset <= -pane / 2)
        return EndOpen;
    return Closed;
}

void MailActions::selectFolder(int menu)
{
    if (auto *service = mailService())
        service->setSelectedEmailMenuValue(menu);
}

void MailActions::clearSelectedEmail()
{
    if (auto *service = mailService())
        service->updateSelectedEmail(email::Email::empty());
}

} // namespace tovira::pages
