import QtQuick
import QtTest
import Tovira
import ToviraTest

// The attachment strip of the message being written and the drop zone of the editing area.
TestCase {
    id: testCase
    name: "ComposeAttachments"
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

    Component {
        id: zoneComponent
        Item {
            width: 600
            height: 400
            property alias zone: zone

            DropZone {
                id: zone
                anchors.fill: parent
            }

            Rectangle {
                id: dragged
                objectName: "dragged"
                x: 700
                y: 10
                width: 20
                height: 20
                Drag.keys: ["text/uri-list"]
                Drag.hotSpot.x: 10
                Drag.hotSpot.y: 10
            }
        }
    }

    function init() {
        MailFixture.reset();
        MailFixture.signIn(["me@gmail.com"]);
        EmailService.setIsComposeSelected(true);
    }

    function cards(form) {
        const list = findChild(form, "attachmentCards");
        const found = [];
        if (!list)
            return found;
        for (let i = 0; i < list.contentItem.children.length; ++i) {
            const child = list.contentItem.children[i];
            if (child.objectName === "composeAttachmentCard")
                found.push(child);
        }
        found.sort((a, b) => a.x - b.x);
        return found;
    }

    function test_theStripFollowsTheFiles() {
        const form = createTemporaryObject(formComponent, testCase);
        const place = findChild(form, "composeAttachmentsPlace");
        verify(!place.active, "no strip without files");
        MailFixture.attachFile("report.pdf", 1500000, "application/pdf");
        MailFixture.attachFile("photo.png", 1000000, "image/png");
        tryCompare(EmailService.uploadedFiles, "length", 2);
        tryCompare(place, "active", true);
        compare(findChild(form, "attachmentsHeading").text, "2 Attachments");
        tryCompare(cards(form), "length", 2);
        const shown = cards(form);
        compare(findChild(shown[0], "attachmentName").text, "report.pdf");
        compare(findChild(shown[0], "attachmentSize").text, "1.5 MB");
        compare(findChild(shown[1], "attachmentSize").text, "1.0 MB");
        compare(String(findChild(shown[1], "attachmentTypeIcon").source), "qrc:/assets/icons/file_extensions/png.svg");
        compare(findChild(shown[1], "attachmentTypeIcon").Accessible.name, "png icon");
        compare(shown[0].width, 280);

        mouseClick(shown[0]);
        tryCompare(findChild(form, "attachmentsHeading"), "text", "1 Attachments");
        compare(EmailService.uploadedFiles[0].name, "photo.png");
        mouseClick(cards(form)[0]);
        tryCompare(place, "active", false);
        compare(EmailService.uploadedFiles.length, 0);
    }

    function test_aFileWithoutTypeGetsTheDefaultIcon() {
        const form = createTemporaryObject(formComponent, testCase);
        MailFixture.attachFile("notes", 10);
        tryCompare(cards(form), "length", 1);
        const icon = findChild(cards(form)[0], "attachmentTypeIcon");
        compare(String(icon.source), "qrc:/assets/icons/file_extensions/default_file.svg");
        compare(icon.Accessible.name, "null icon");
        compare(findChild(cards(form)[0], "attachmentSize").text, "0.00001 MB");
    }

    function test_dropFrameShowsWhileADragIsOver() {
        const holder = createTemporaryObject(zoneComponent, testCase);
        const frame = findChild(holder, "dropFrame");
        const dragged = findChild(holder, "dragged");
        verify(!frame.visible);
        dragged.Drag.active = true;
        dragged.x = 100;
        dragged.y = 100;
        tryCompare(holder.zone, "isDragging", true);
        verify(frame.visible);
        compare(findChild(holder, "dropText").text, "Drop file here");
        compare(frame.y, 10);
        compare(frame.x + frame.width / 2, holder.width / 2);
        dragged.x = 700;
        tryCompare(holder.zone, "isDragging", false);
        verify(!frame.visible);
        dragged.Drag.active = false;
        compare(EmailService.uploadedFiles.length, 0);
    }

    function test_onlyFileDragsAreTaken() {
        const holder = createTemporaryObject(zoneComponent, testCase);
        const dragged = findChild(holder, "dragged");
        dragged.Drag.keys = ["text/plain"];
        dragged.Drag.active = true;
        dragged.x = 100;
        wait(20);
        verify(!holder.zone.isDragging);
        dragged.Drag.active = false;
    }
}
