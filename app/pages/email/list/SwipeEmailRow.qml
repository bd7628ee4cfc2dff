import QtQuick
import Tovira

// A message row that slides sideways over its actions. Dragged towards the end edge it shows the
// start pane (Trash, or Delete in the trash); the other way the end pane (Pin or Unpin), which a
// trashed message does not have. Each pane is half the row. Past three quarters of the width the row
// is dismissed and the start action runs. With the keyboard: Delete runs the start action,
// Shift+Delete asks to delete the message for good, P pins or unpins.
FocusScope {
    id: frame

    required property int index
    required property string emailId
    required property string subject
    required property string emailPreview
    required property string receivedFrom
    required property string senderName
    required property string timeText
    required property var tags
    required property bool hasAttachments
    required property bool isTrashed
    required property bool isPinned

    readonly property bool hasEndPane: !isTrashed
    readonly property string startLabel: isTrashed ? qsTr("Delete") : qsTr("Trash")
    readonly property string endLabel: isPinned ? qsTr("Unpin") : qsTr("Pin")
    property real restX: 0
    property bool dismissing: false

    // The row was clicked; the list makes it its current row.
    signal chosen(int row)
    // A right click or the Menu key asks for the row's menu, at this point of the row.
    signal menuRequested(var row, point at)

    function settleAt(offset) {
        switch (MailActions.settle(offset, frame.width, frame.hasEndPane)) {
        case MailActions.Dismiss:
            frame.dismiss();
            return;
        case MailActions.StartOpen:
            frame.restX = frame.width / 2;
            break;
        case MailActions.EndOpen:
            frame.restX = -frame.width / 2;
            break;
        default:
            frame.restX = 0;
        }
        slide.to = frame.restX;
        slide.restart();
    }

    function close() {
        frame.settleAt(0);
    }

    function dismiss() {
        frame.dismissing = true;
        dismissal.start();
    }

    // The Trash and Delete buttons leave the redraw to the service; Pin and Unpin redraw at once.
    function runStart() {
        frame.close();
        MailActions.runStartAction(frame.emailId, frame.isTrashed, false);
    }

    function runEnd() {
        frame.close();
        if (frame.isPinned)
            MailActions.unpinEmail(frame.emailId, true);
        else
            MailActions.pinEmail(frame.emailId, true);
    }

    implicitHeight: 135
    height: implicitHeight
    clip: true

    Keys.onDeletePressed: event => {
        if (event.modifiers & Qt.ShiftModifier)
            MessageActions.askDeleteForGood(frame.emailId);
        else
            frame.runStart();
    }
    Keys.onPressed: event => {
        if (event.key === Qt.Key_Menu) {
            frame.menuRequested(frame, Qt.point(40, 40));
            event.accepted = true;
            return;
        }
        if (event.key === Qt.Key_P && frame.hasEndPane) {
            frame.runEnd();
            event.accepted = true;
        }
    }

    SwipeActionButton {
        objectName: "startAction"
        width: frame.width / 2
        height: frame.height
        visible: content.x > 0
        text: frame.startLabel
        iconData: ToviraIcons.trash
        onClicked: frame.runStart()
    }

    SwipeActionButton {
        objectName: "endAction"
        x: frame.width / 2
        width: frame.width / 2
        height: frame.height
        visible: frame.hasEndPane && content.x < 0
        text: frame.endLabel
        iconData: ToviraIcons.pin
        onClicked: frame.runEnd()
    }

    EmailPreview {
        id: content
        objectName: "emailPreview"
        width: frame.width
        height: 135
        focus: true
        emailId: frame.emailId
        subject: frame.subject
        emailPreview: frame.emailPreview
        receivedFrom: frame.receivedFrom
        senderName: frame.senderName
        timeText: frame.timeText
        tags: frame.tags
        hasAttachments: frame.hasAttachments
        onTapped: frame.chosen(frame.index)
        showFocusRing: !(frame.ListView.view && frame.ListView.view.pointerChosen)
    }

    TapHandler {
        acceptedButtons: Qt.RightButton
        onTapped: eventPoint => frame.menuRequested(frame, eventPoint.position)
    }

    DragHandler {
        id: drag
        target: null
        yAxis.enabled: false
        enabled: !frame.dismissing
        onTranslationChanged: {
            const x = frame.restX + translation.x;
            content.x = frame.hasEndPane ? x : Math.max(0, x);
        }
        onActiveChanged: {
            if (!active)
                frame.settleAt(content.x);
        }
    }

    NumberAnimation {
        id: slide
        target: content
        property: "x"
        duration: 150
        easing.type: Easing.OutCubic
    }

    SequentialAnimation {
        id: dismissal
        NumberAnimation {
            target: content
            property: "x"
            to: frame.width
            duration: 300
        }
        NumberAnimation {
            target: frame
            property: "implicitHeight"
            to: 0
            duration: 300
        }
        ScriptAction {
            script: MailActions.runStartAction(frame.emailId, frame.isTrashed, true)
        }
    }
}
