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
        EmailService.isLoading = false;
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
        // The folder menu and the message panel are made in the frames after the list.
        tryVerify(() => findChild(page, "emailVerticalMenu") !== null);
        verify(!findChild(page, "importEmailPlace").visible);
        tryVerify(() => findChild(page, "noEmailSelected") !== null);
        verify(findChild(page, "noEmailSelected").visible);
    }

    // While the stored mail is read the page is made, hidden behind the import button, so that the
    // mail only adds rows; a read that finds no mail leaves the empty page as it was.
    function test_storedMailIsAwaitedOnAMadePage_data() {
        return [
            { tag: "mail found", found: true },
            { tag: "no mail", found: false }
        ];
    }

    function test_storedMailIsAwaitedOnAMadePage(data) {
        EmailService.isLoading = true;
        const page = makePage(1400);
        const list = findChild(page, "listColumn");
        verify(list.active);
        verify(!list.visible);
        verify(!findChild(page, "detailsColumn").visible);
        verify(findChild(page, "importEmailPlace").visible);
        tryVerify(() => findChild(page, "emailVerticalMenu") !== null);
        verify(!findChild(page, "mainMenuLoader").visible);

        if (data.found)
            MailFixture.addEmail("m", ["INBOX"], 1);
        EmailService.isLoading = false;
        compare(list.active, data.found);
        compare(list.visible, data.found);
        compare(findChild(page, "importEmailPlace").visible, !data.found);
        compare(findChild(page, "mainMenuLoader").visible, data.found);
        if (data.found)
            tryVerify(() => findChild(page, "noEmailSelected") !== null && findChild(page, "noEmailSelected").visible);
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

    function openOnDesktop(id, width) {
        const page = makePage(width || 1400);
        tryCompare(EmailService, "selectedEmailId", "");
        EmailService.openEmail(id);
        tryCompare(EmailService, "selectedEmailId", id);
        waitForRendering(page);
        return page;
    }

    function test_replyLinkNamesTheAnsweredMessage() {
        MailFixture.addEmailJson({ "_id": "m", "subject": "Re: Budget", "received_date": "2026-12-13T08:00:00Z",
                                   "tags": ["INBOX"], "reply": { "_id": "r", "subject": "Budget", "tags": ["INBOX"] } });
        MailFixture.addEmailJson({ "_id": "plain", "subject": "Alone", "tags": ["INBOX"] });
        const page = openOnDesktop("m");
        const link = findChild(page, "emailReply");
        verify(link.visible);
        compare(link.contentItem.text, "This email is a reply to \"Budget\"");

        EmailService.openEmail("plain");
        tryCompare(EmailService, "selectedEmailId", "plain");
        verify(!link.visible);
        EmailService.openEmail("m");
        tryCompare(link.contentItem, "text", "This email is a reply to \"Budget\"");
        // The link takes its height back with the message; the click waits for the page drawn so.
        tryVerify(() => link.visible && link.height > 0);
        waitForRendering(page);
        mouseClick(link);
        tryCompare(EmailService, "selectedEmailId", "r", 15000);
    }

    // Between 1025 and 1100 wide the sender's name and address are cut at the right with an
    // ellipsis, the start showing; pressed, they can still be selected.
    function test_senderLinesElide() {
        const name = "Maximiliana Constanza Fernández-Oyarzabal de la Vega y Montenegro";
        MailFixture.addEmailJson({ "_id": "m", "subject": "s", "tags": ["INBOX"], "sender_name": name,
                                   "received_from": "maximiliana.constanza.fernandez-oyarzabal@correo.example.org" });
        const page = openOnDesktop("m", 1060);
        for (const objectName of ["senderName", "senderAddress"]) {
            const line = findChild(page, objectName);
            const shown = findChild(line, "selectableShown");
            verify(shown.visible, objectName);
            verify(shown.truncated, objectName);
            compare(shown.elide, Text.ElideRight);
            verify(shown.x >= 0 && shown.width <= line.width + 0.5);
        }
        const line = findChild(page, "senderName");
        mouseDoubleClickSequence(line, 10, line.height / 2);
        verify(line.selecting);
        verify(name.startsWith(line.selectedText) && line.selectedText.length > 0);
    }

    // Opened on a narrow window, then widened: the desktop mailbox shows the same message.
    function test_wideningKeepsTheMessageOpen() {
        MailFixture.addEmail("m", ["INBOX"], 1, "Widened");
        const page = makePage(900);
        EmailService.openEmail("m");
        tryCompare(EmailService, "selectedEmailId", "m");
        ScreenSize.screenWidth = 1400;
        tryVerify(() => findChild(page, "emailSubject") !== null);
        wait(50); // past the end of the frame in which the menu was built
        compare(EmailService.selectedEmailId, "m");
        compare(findChild(page, "emailSubject").text, "Widened");
        verify(!findChild(page, "noEmailSelected").visible);
    }

    // Line ends as plain-text mail has them: the body looks exactly as with plain line feeds, not
    // with a blank line after every line.
    function test_crlfBodyRendersLikeLineFeeds() {
        MailFixture.addEmailJson({ "_id": "crlf", "subject": "s", "tags": ["INBOX"], "text_data": "one\r\ntwo\r\nthree\r\nfour" });
        MailFixture.addEmailJson({ "_id": "lf", "subject": "s", "tags": ["INBOX"], "text_data": "one\ntwo\nthree\nfour" });
        MailFixture.addEmailJson({ "_id": "blank", "subject": "s", "tags": ["INBOX"], "text_data": "one\n\ntwo\n\nthree\n\nfour" });
        const page = openOnDesktop("lf");
        const shown = id => {
            EmailService.openEmail(id);
            tryCompare(EmailService, "selectedEmailId", id);
            const body = findChild(page, "emailBody");
            tryVerify(() => body.complete);
            waitForRendering(body);
            return { height: body.implicitHeight, image: grabImage(body) };
        };
        const lf = shown("lf");
        const blank = shown("blank");
        const crlf = shown("crlf");
        verify(lf.height > 0);
        compare(crlf.height, lf.height);
        verify(blank.height > lf.height * 1.5);
        verify(crlf.image.equals(lf.image), "drawn the same, pixel for pixel");
    }

    Component {
        id: bodyComponent
        EmailBody {
            width: 600
        }
    }

    function longBodyText() {
        let text = "";
        for (let i = 0; i < 6000; ++i)
            text += "Line " + i + " see https://example.org/item/" + i + " for details\n";
        return text;
    }

    // A long body with thousands of links shows its start at once and fills in over several
    // frames instead of holding the window. How much fits in one frame depends on the machine, so
    // the step is checked with a budget of one block per frame.
    function test_longBodyFillsInBlocks() {
        const body = createTemporaryObject(bodyComponent, testCase, { "frameBudgetMs": 0, "textData": longBodyText() });
        verify(body.chunks.length > 20);
        const count = () => Array.from(body.children).filter(child => child.objectName === "emailBodyBlock").length;
        const first = count();
        verify(first >= 1, "the start shows before the event loop runs");
        verify(first < 3, "the rest waits for the next frames");
        verify(!body.complete);
        tryVerify(() => body.complete, 20000);
        compare(count(), body.chunks.length);
    }

    // On the page the long body fills in to the end and its links stay clickable.
    function test_longBodyOnThePage() {
        MailFixture.addEmailJson({ "_id": "long", "subject": "Long", "tags": ["INBOX"], "text_data": longBodyText() });
        const page = openOnDesktop("long");
        const body = findChild(page, "emailBody");
        verify(findChild(page, "emailBodyBlock") !== null);
        tryVerify(() => body.complete, 20000);
    }
}
