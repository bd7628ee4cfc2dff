import QtQuick
import QtTest
import Tovira
import ToviraTest

// The compose form as a user meets it: what a new message, a reply and a forward start with, the
// Bcc rule while typing, the validators' messages under the fields, the keyboard (focus, Tab,
// Ctrl+Return, Escape) and the sender menu.
TestCase {
    id: testCase
    name: "Compose"
    width: 900
    height: 900
    when: windowShown
    visible: true

    Component {
        id: formComponent
        Compose {
            width: testCase.width
            height: testCase.height
        }
    }

    function init() {
        MailFixture.reset();
        MailFixture.signIn(["me@gmail.com", "work@gmail.com"]);
        MailFixture.addEmail("m", ["INBOX"], 1, "Plans", "p");
        EmailService.openEmail("m");
        tryCompare(EmailService, "selectedEmailId", "m");
        EmailService.setIsComposeSelected(true);
    }

    function makeForm() {
        const form = createTemporaryObject(formComponent, testCase);
        waitForRendering(form);
        return form;
    }

    function field(form, name) {
        return findChild(findChild(form, name), "inputField");
    }

    function errorOf(form, name) {
        const error = findChild(findChild(form, name), "inputError");
        return error.visible ? error.text : "";
    }

    function typeText(text) {
        for (let i = 0; i < text.length; ++i)
            keyClick(text[i]);
    }

    function test_startingFields_data() {
        return [
            { tag: "new", reply: false, forward: false, to: "", toEnabled: true, subject: "", body: "" },
            { tag: "reply", reply: true, forward: false, to: "ana@example.org", toEnabled: false, subject: "Re: Plans", body: "" },
            { tag: "forward", reply: false, forward: true, to: "", toEnabled: true, subject: "fw: Plans",
              body: "Hello, see https://example.org now.\n" }
        ];
    }

    function test_startingFields(data) {
        EmailService.setIsReplyingEmail(data.reply);
        EmailService.setIsForwardingEmail(data.forward);
        const form = makeForm();
        compare(field(form, "toInput").text, data.to);
        compare(field(form, "toInput").enabled, data.toEnabled);
        compare(field(form, "subjectInput").text, data.subject);
        compare(field(form, "ccInput").text, "");
        compare(findChild(form, "senderAddress").text, "me@gmail.com");
        compare(findChild(form, "composeTitle").text, "New Message");
        compare(TextEditorController.plainText(), data.body.length > 0 ? data.body : "\n");
        // A new message or forward starts typing in To; a reply, whose To is fixed, in the body.
        if (data.reply)
            tryVerify(() => findChild(form, "editorArea").activeFocus);
        else
            tryVerify(() => field(form, "toInput").activeFocus);
    }

    // A new message after a closed form whose draft was not saved shows that form's fields.
    function test_unsavedFieldsStartANewMessage() {
        MailFixture.keepUnsavedFields({ "to": "bo@example.org", "cc": "cy@example.org", "bcc": "di@example.org,",
                                        "subject": "Plans" });
        const form = makeForm();
        compare(field(form, "toInput").text, "bo@example.org");
        compare(field(form, "ccInput").text, "cy@example.org");
        compare(field(form, "bccInput").text, "di@example.org,");
        compare(field(form, "subjectInput").text, "Plans");
        compare(form.compose.fields.subject, "Plans");
    }

    function test_bccSpaceBecomesAComma() {
        const form = makeForm();
        const bcc = field(form, "bccInput");
        bcc.forceActiveFocus();
        typeText("ana@example.org ");
        tryCompare(bcc, "text", "ana@example.org,");
        compare(bcc.cursorPosition, bcc.text.length);
        // The form recorded the text as it was typed, with the space, until the next change.
        compare(form.compose.fields.bcc, "ana@example.org ");
        typeText("bo@example.org");
        compare(form.compose.fields.bcc, "ana@example.org,bo@example.org");
    }

    function test_validatorMessagesUnderTheFields_data() {
        return [
            { tag: "nothing", to: "", bcc: "", toError: "Please enter a valid email address in either To or Bcc", bccError: "" },
            { tag: "two in To", to: "a@example.org, b@example.org", bcc: "", toError: "Please enter a valid email address", bccError: "" },
            { tag: "trailing comma in Bcc", to: "", bcc: "b@example.org,x", toError: "",
              bccError: "Please enter valid email addresses separated by commas" }
        ];
    }

    function test_validatorMessagesUnderTheFields(data) {
        const form = makeForm();
        if (data.to.length > 0) {
            field(form, "toInput").forceActiveFocus();
            typeText(data.to);
        }
        if (data.bcc.length > 0) {
            field(form, "bccInput").forceActiveFocus();
            typeText(data.bcc);
        }
        // Nothing shows while typing.
        compare(errorOf(form, "toInput"), "");
        mouseClick(findChild(form, "sendButton"));
        tryCompare(findChild(findChild(form, "toInput"), "inputError"), "text", data.toError);
        compare(errorOf(form, "bccInput"), data.bccError);
        compare(MailFixture.requests().length, 0);
        verify(EmailService.isComposeSelected);
    }

    function test_ctrlReturnSendsAndClears() {
        const form = makeForm();
        tryVerify(() => field(form, "toInput").activeFocus);
        typeText("bo@example.org");
        findChild(form, "editorArea").forceActiveFocus();
        typeText("Hi");
        keyClick(Qt.Key_Return, Qt.ControlModifier);
        tryCompare(EmailService, "isComposeSelected", false);
        compare(MailFixture.requests(), ["POST /email/send"]);
        compare(TextEditorController.plainText(), "\n");
        verify(form.compose.isSent);
    }

    function test_escapeClosesTheForm() {
        const form = makeForm();
        keyClick(Qt.Key_Escape);
        compare(EmailService.isComposeSelected, false);
    }

    function test_tabWalksTheForm() {
        const form = makeForm();
        const order = [field(form, "toInput"), field(form, "ccInput"), field(form, "bccInput"),
                       field(form, "subjectInput"), findChild(form, "editorArea")];
        tryVerify(() => order[0].activeFocus);
        for (let i = 1; i < order.length; ++i) {
            keyClick(Qt.Key_Tab);
            verify(order[i].activeFocus, "Tab reaches stop " + i);
        }
        field(form, "toInput").forceActiveFocus();
        keyClick(Qt.Key_Backtab);
        verify(findChild(form, "outlinedButton").activeFocus, "From comes before To");
    }

    function test_senderMenuListsTheOtherAccounts() {
        const form = makeForm();
        mouseClick(findChild(form, "outlinedButton"));
        const menu = findChild(form, "senderMenu");
        tryCompare(menu, "opened", true);
        const choice = findChild(menu.contentItem, "senderChoice");
        compare(choice.modelData.email, "work@gmail.com");
        mouseClick(choice);
        compare(UserService.selectedAccountEmail, "work@gmail.com");
        tryCompare(findChild(form, "senderAddress"), "text", "work@gmail.com");
    }

    function test_closingAHalfWrittenMessageSavesADraft() {
        const form = makeForm();
        field(form, "subjectInput").forceActiveFocus();
        typeText("Half");
        form.destroy();
        tryVerify(() => MailFixture.requests().length === 1);
        compare(MailFixture.requests(), ["POST /email/draft/create"]);
    }
}
