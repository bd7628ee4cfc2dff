import QtQuick
import QtTest
import Tovira

// A message row draws the sender and the subject without letting their direction controls reorder
// what they show or what stands next to them.
TestCase {
    id: testCase
    name: "UntrustedRows"
    width: 400
    height: 200
    when: windowShown
    visible: true

    Component {
        id: titleComponent
        EmailTitle {
            width: 380
            timeText: "09:07 AM"
        }
    }

    Component {
        id: subjectComponent
        EmailSubjectPreview {}
    }

    function test_sender() {
        const title = createTemporaryObject(titleComponent, testCase, { receivedFrom: "\u202Eexe.gnp" });
        compare(findChild(title, "senderText").text, "exe.gnp");
        title.receivedFrom = "\u05D3\u05E0\u05D4";
        compare(findChild(title, "senderText").text, "\u2068\u05D3\u05E0\u05D4\u2069");
        title.receivedFrom = "ana@example.org";
        compare(findChild(title, "senderText").text, "ana@example.org");
    }

    function test_subject() {
        const line = createTemporaryObject(subjectComponent, testCase, { subject: "Invoice \u202Efdp.exe" });
        compare(line.text, "Invoice fdp.exe");
        line.subject = "\u2069\u05D0";
        compare(line.text, "\u2068\u05D0\u2069");
        line.subject = "";
        compare(line.text, "No subject");
    }
}
