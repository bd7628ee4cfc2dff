import QtQuick
import QtTest
import Tovira
import ToviraTest

// Searching the message list as a user does: `/` or Ctrl+F puts the caret in the field, typing
// narrows the rows to the matches with the words marked, Escape brings back the whole folder where
// it was, and the second search field (the narrow top bar's) drives the same list.
TestCase {
    id: testCase
    name: "Search"
    width: 1400
    height: 900
    when: windowShown
    visible: true

    Component {
        id: listComponent
        EmailList {
            width: 380
            height: 860
        }
    }

    Component {
        id: editorComponent
        TextEdit {
            x: 500
            width: 300
            height: 100
        }
    }

    Component {
        id: fieldComponent
        Search {
            y: 860
            width: 440
        }
    }

    function init() {
        MailSearch.clear();
        MailSearch.delay = 100;
        MailFixture.reset();
        ScreenSize.screenWidth = 1400;
        EmailService.setSelectedEmailMenuValue(0);
    }

    function cleanup() {
        MailSearch.clear();
        MailFixture.stopSearchIndex();
    }

    function addMail(id, minutesAgo, fields) {
        const json = {
            "_id": id,
            "subject": "Subject " + id,
            "email_preview": "Preview " + id,
            "sender_name": "Sender " + id,
            "received_from": id + "@example.org",
            "received_date": MailFixture.receivedDate(minutesAgo),
            "tags": ["INBOX"]
        };
        for (const key in fields)
            json[key] = fields[key];
        MailFixture.addEmailJson(json);
    }

    function makeList() {
        const list = createTemporaryObject(listComponent, testCase);
        verify(list !== null);
        waitForRendering(list);
        return list;
    }

    function shownIds(list) {
        const ids = [];
        for (let row = 0; row < list.model.count; ++row)
            ids.push(list.model.idAt(row));
        return ids;
    }

    function rowFor(list, id) {
        const view = findChild(list, "emailListView");
        view.forceLayout();
        for (let i = 0; i < view.contentItem.children.length; ++i) {
            const child = view.contentItem.children[i];
            if (child.emailId === id)
                return child;
        }
        return null;
    }

    function type(text) {
        for (let i = 0; i < text.length; ++i)
            keyClick(text[i]);
    }

    function fillSearchFixture() {
        addMail("koln", 5, { "subject": "Reise nach Köln", "sender_name": "Jürgen" });
        addMail("invoice", 10, { "subject": "Your invoice", "text_data": "The quarterly report is attached." });
        addMail("report", 15, { "subject": "Weekly report", "tags": ["INBOX", "UNREAD"] });
        addMail("sent", 20, { "subject": "Report sent", "tags": ["SENT"] });
    }

    function test_typingFiltersAndMarks() {
        fillSearchFixture();
        const list = makeList();
        compare(shownIds(list), ["koln", "invoice", "report"]);

        keyClick("/");
        const field = findChild(list, "searchField");
        tryVerify(() => field.activeFocus);
        type("KOLN");
        compare(field.text, "KOLN");
        tryCompare(list.model, "count", 1);
        compare(shownIds(list), ["koln"]);
        const subject = findChild(rowFor(list, "koln"), "subjectPreview");
        compare(subject.textFormat, Text.StyledText);
        verify(subject.text.indexOf(">Köln</") > 0, subject.text);

        // A body word finds the message; the newest match comes first, the Sent folder stays out.
        field.selectAll();
        type("report");
        tryCompare(list.model, "count", 2);
        compare(shownIds(list), ["invoice", "report"]);

        // Operators narrow further.
        keyClick(" ");
        type("is:unread");
        tryCompare(list.model, "count", 1);
        compare(shownIds(list), ["report"]);

        // No match says so.
        field.selectAll();
        type("nothing-like-this");
        tryCompare(list.model, "count", 0);
        verify(findChild(list, "noSearchResults").visible);

        keyClick(Qt.Key_Escape);
        compare(field.text, "");
        compare(list.model.count, 3);
        verify(!findChild(list, "noSearchResults").visible);
        compare(findChild(rowFor(list, "koln"), "subjectPreview").textFormat, Text.PlainText);
        verify(field.activeFocus);
        // A second Escape hands the keyboard to the list.
        keyClick(Qt.Key_Escape);
        verify(!field.activeFocus);
        verify(findChild(list, "emailListView").activeFocus);
    }

    function test_inFolderSearchesThatFolder() {
        fillSearchFixture();
        const list = makeList();
        findChild(list, "searchField").forceActiveFocus();
        type("in:sent report");
        tryCompare(list.model, "count", 1);
        compare(shownIds(list), ["sent"]);
    }

    // The field takes "/" as text once it has the caret: a date in a query is typed as usual.
    function test_slashIsTextInsideTheField() {
        fillSearchFixture();
        const list = makeList();
        const field = findChild(list, "searchField");
        keyClick("/");
        tryVerify(() => field.activeFocus);
        type("after:2000/01/01");
        compare(field.text, "after:2000/01/01");
        tryCompare(list.model, "query", "after:2000/01/01");
        compare(list.model.count, 3);
    }

    // "/" typed into a message being written (the editor, the quick reply) is text, not a jump to search.
    function test_slashIsTextInAnEditor() {
        fillSearchFixture();
        const list = makeList();
        const editor = createTemporaryObject(editorComponent, testCase);
        editor.forceActiveFocus();
        type("a/b");
        compare(editor.text, "a/b");
        verify(editor.activeFocus);
        verify(!findChild(list, "searchField").activeFocus);
    }

    function test_ctrlFFocusesTheField() {
        fillSearchFixture();
        const list = makeList();
        const view = findChild(list, "emailListView");
        view.forceActiveFocus();
        keyClick(Qt.Key_F, Qt.ControlModifier);
        tryVerify(() => findChild(list, "searchField").activeFocus);
    }

    // A search started deep in a long list, then cleared: the list is back where the user left it.
    function test_clearingRestoresThePlace() {
        MailFixture.fillMailbox(400, 20);
        const list = makeList();
        const view = findChild(list, "emailListView");
        view.positionViewAtIndex(250, ListView.Beginning);
        view.contentY += 31;
        waitForRendering(list);
        // (The nearest row at or below the top edge: a day's heading may lie there.)
        const topId = list.model.idAt(MailFixture.rowIndexNear(view, 40, 1));
        const offset = Math.round(rowFor(list, topId).y - view.contentY);

        findChild(list, "searchField").forceActiveFocus();
        type("\"message 7\"");
        tryVerify(() => list.model.count > 0 && list.model.count < 400);
        verify(view.atYBeginning);
        compare(list.model.idAt(0), "m7");

        keyClick(Qt.Key_Escape);
        compare(list.model.count, 400);
        view.forceLayout();
        tryCompare(view, "anchorHeld", false);
        const back = list.model.idAt(MailFixture.rowIndexNear(view, 40, 1));
        compare(back, topId);
        compare(Math.round(rowFor(list, topId).y - view.contentY), offset);
    }

    // Mail that arrives during a search joins the rows only when it matches.
    function test_arrivingMailDuringSearch() {
        fillSearchFixture();
        const list = makeList();
        MailSearch.text = "quarterly";
        tryCompare(list.model, "count", 1);
        addMail("late", 0, { "subject": "Quarterly numbers" });
        addMail("other", 0, { "subject": "Lunch" });
        compare(shownIds(list), ["late", "invoice"]);
    }

    // The second field (the narrow top bar's) edits the same search and drives the same list.
    // While the full-text index is built, a search says it reads loaded mail only; the line goes
    // once the index is ready, and it never shows for an empty field.
    function test_memoryOnlyHintWhileTheIndexIsBuilt() {
        const field = createTemporaryObject(fieldComponent, testCase);
        const hint = findChild(field, "searchIndexHint");
        MailFixture.startSearchIndex();
        verify(MailSearch.indexing);
        verify(!hint.visible);
        MailSearch.text = "koln"; // shown as soon as something is typed, before the list follows
        verify(hint.visible);
        verify(hint.truncated === false);
        compare(hint.text, "Searching loaded mail only while indexing");
        compare(hint.textFormat, Text.PlainText);
        MailFixture.openSearchIndexBox();
        tryVerify(() => !hint.visible, 20000);
        verify(!MailSearch.indexing);
        compare(findChild(field, "searchField").text, "koln");
    }

    function test_otherFieldDrivesTheList() {
        fillSearchFixture();
        const list = makeList();
        const other = createTemporaryObject(fieldComponent, testCase);
        const otherField = findChild(other, "searchField");
        otherField.forceActiveFocus();
        type("weekly");
        tryCompare(list.model, "count", 1);
        compare(shownIds(list), ["report"]);
        compare(findChild(list, "searchField").text, "weekly");
        keyClick(Qt.Key_Escape);
        compare(findChild(list, "searchField").text, "");
        compare(list.model.count, 3);
    }

    // Sender, subject and preview come from strangers: marking a word never lets their markup in,
    // neither once marked nor in passing while the marks come and go.
    function test_markedTextStaysText() {
        addMail("hostile", 5, {
            "subject": "<img src=\"file:///etc/passwd\"> invoice <b>bold</b>",
            "email_preview": "<a href=\"http://x\">invoice</a>",
            "received_from": "<i>invoice</i>@example.org"
        });
        const list = makeList();
        const row = rowFor(list, "hostile");
        const lines = [findChild(row, "subjectPreview"), findChild(row, "bodyPreview"), findChild(row, "senderText")];
        const markupSeen = [];
        const check = line => () => {
            if (line.textFormat !== Text.PlainText && /<img |<a |<i>/.test(line.text))
                markupSeen.push(line.objectName + ": " + line.text);
        };
        for (const line of lines) {
            line.textChanged.connect(check(line));
            line.textFormatChanged.connect(check(line));
        }

        MailSearch.text = "invoice";
        MailSearch.applyNow();
        tryCompare(list.model, "count", 1);
        const subject = lines[0];
        compare(subject.textFormat, Text.StyledText);
        verify(subject.text.indexOf("&lt;img src=&quot;file:///etc/passwd&quot;&gt;") === 0, subject.text);
        verify(subject.text.indexOf("&lt;b&gt;bold&lt;/b&gt;") > 0, subject.text);
        verify(subject.text.indexOf(">invoice</") > 0, subject.text);
        verify(lines[1].text.indexOf("&lt;a href") === 0, lines[1].text);
        verify(lines[2].text.indexOf("&lt;i&gt;") === 0, lines[2].text);

        MailSearch.text = "bold";
        MailSearch.applyNow();
        MailSearch.clear();
        compare(subject.textFormat, Text.PlainText);
        compare(subject.text, "<img src=\"file:///etc/passwd\"> invoice <b>bold</b>");
        compare(markupSeen, []);
    }
}
