import QtQuick
import QtTest
import Tovira
import ToviraTest

// The mail page's layout choice by width, the desktop columns, the open-message panel, and the
// narrow message page.
TestCase {
    id: testCase
    name: "MailPages"
    width: 1400
    height: 900
    when: windowShown
    visible: true

    Component {
        id: pageComponent
        EmailPage {
            width: testCase.width
            height: testCase.height
        }
    }

    Component {
        id: detailsPageComponent
        EmailDetailsPage {
            width: 900
            height: 700
        }
    }

    function init() {
        MailFixture.reset();
        EmailService.setSelectedEmailMenuValue(0);
        EmailService.setIsComposeSelected(false);
        MailActions.mobileTab = 0;
        RouteService.resetTo("/emails");
    }

    function makePage(width) {
        ScreenSize.screenWidth = width;
        const page = createTemporaryObject(pageComponent, testCase);
        page.connections.enabled = false;
        waitForRendering(page);
        return page;
    }

    function test_layoutByWidth_data() {
        return [
            { tag: "1000", width: 1000, desktop: false },
            { tag: "1024", width: 1024, desktop: false },
            { tag: "1025", width: 1025, desktop: true }
        ];
    }

    function test_layoutByWidth(data) {
        MailFixture.addEmail("m", ["INBOX"], 1);
        const page = makePage(data.width);
        compare(findChild(page, "railColumn") !== null, data.desktop);
        compare(findChild(page, "mobileEmailList") !== null, !data.desktop);
    }

    function test_emptyMailboxOffersOnlyImport() {
        const page = makePage(1400);
        verify(findChild(page, "importEmailPlace").visible);
        compare(findChild(page, "importEmailButton").label, "Import Email");
        verify(!findChild(page, "listColumn").active);
        verify(!findChild(page, "detailsColumn").active);

        MailFixture.addEmail("m", ["INBOX"], 1);
        tryCompare(findChild(page, "listColumn"), "active", true);
        verify(findChild(page, "emailVerticalMenu") !== null);
        verify(!findChild(page, "importEmailPlace").visible);
        verify(findChild(page, "noEmailSelected").visible);
    }

    function test_openMessageAndCompose() {
        MailFixture.addEmail("m", ["INBOX"], 1, "Quarterly <img src=x>", "p",
                             [{ filename: "report.pdf", mimeType: "application/pdf", attachmentId: "a1", size: 1043334 }]);
        const page = makePage(1400);
        tryCompare(EmailService, "selectedEmailId", ""); // the menu closes the open message once built
        EmailService.openEmail("m");
        tryCompare(EmailService, "selectedEmailId", "m");
        waitForRendering(page);
        verify(!findChild(page, "noEmailSelected").visible);
        compare(findChild(page, "emailSubject").text, "Quarterly <img src=x>");
        compare(findChild(page, "senderName").text, "Ana Lima");
        compare(findChild(page, "attachmentCount").text, "1 Attachments");
        compare(findChild(page, "attachmentSize").text, "1.00 MB");
        verify(findChild(page, "emailBody").text.indexOf("href=\"link:") >= 0);

        EmailService.setIsComposeSelected(true);
        tryVerify(() => findChild(page, "composePlace") !== null);
        tryVerify(() => findChild(page, "emailSubject") === null);
    }

    function test_noAttachmentsNoList() {
        MailFixture.addEmail("m", ["INBOX"], 1);
        const page = makePage(1400);
        tryCompare(EmailService, "selectedEmailId", "");
        EmailService.openEmail("m");
        tryCompare(EmailService, "selectedEmailId", "m");
        verify(!findChild(page, "attachmentsLoader").active);
    }

    function test_mobileTabPages() {
        MailFixture.addEmail("m", ["INBOX"], 1);
        const page = makePage(900);
        MailActions.mobileTab = 2;
        verify(!findChild(page, "mobileEmailList").visible);
        compare(findChild(page, "tabPageTitle").text, "Sent");
        MailActions.mobileTab = 0;
        verify(findChild(page, "mobileEmailList").visible);
    }

    function test_narrowPageUnknownId() {
        RouteService.pushNamed("/emails/nobody");
        const page = createTemporaryObject(detailsPageComponent, testCase);
        waitForRendering(page);
        verify(findChild(page, "noEmailSelected").visible);
        wait(50);
        compare(EmailService.selectedEmailId, "");
    }

    function test_narrowPageShowsTheMessage() {
        MailFixture.addEmail("m", ["INBOX", "UNREAD"], 1, "", "p");
        RouteService.pushNamed("/emails/m");
        const page = createTemporaryObject(detailsPageComponent, testCase);
        tryCompare(EmailService, "selectedEmailId", "m");
        waitForRendering(page);
        verify(!findChild(page, "noEmailSelected").visible);
        compare(findChild(page, "pageSubject").text, ""); // no "No subject" here
        compare(findChild(page, "headerSenderAddress").text, "ana@example.org");
    }
}
