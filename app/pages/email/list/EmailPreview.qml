import QtQuick
import Tovira

// One message in the list: selection marker, avatar with the attachment mark, sender and time,
// subject, preview and status labels. A click (or Enter/Space with the keyboard) opens the message.
Rectangle {
    id: row

    property string emailId: ""
    property string subject: ""
    property string emailPreview: ""
    property string receivedFrom: ""
    property string senderName: ""
    property string timeText: ""
    property var tags: []
    property bool hasAttachments: false
    property bool isHovered: false
    readonly property bool isSelected: emailId.length > 0 && EmailService.selectedEmailId === emailId

    // Whether keyboard focus is drawn as a ring (not for a row just clicked).
    property bool showFocusRing: true

    // A click, before the message opens.
    signal tapped()

    function onEmailPreviewClick() {
        MailActions.onEmailPreviewClick(row.emailId, ScreenSize.screenWidth);
    }

    implicitHeight: 135
    // The theme's colours follow the theme's own animation at once; only the hover fades, on a layer
    // of its own, so a theme change never leaves the rows behind the rest of the window.
    color: Theme.current.background
    activeFocusOnTab: true

    Accessible.role: Accessible.Button
    Accessible.name: row.receivedFrom + ", " + details.subjectText
    Accessible.selected: row.isSelected
    Accessible.onPressAction: row.onEmailPreviewClick()

    Keys.onReturnPressed: row.onEmailPreviewClick()
    Keys.onEnterPressed: row.onEmailPreviewClick()
    Keys.onSpacePressed: row.onEmailPreviewClick()

    HoverHandler {
        onHoveredChanged: row.isHovered = hovered
    }

    TapHandler {
        onTapped: {
            row.tapped();
            row.onEmailPreviewClick();
        }
    }

    Rectangle {
        objectName: "hoverLayer"
        anchors.fill: parent
        color: Theme.current.hoverBackground
        opacity: row.isHovered ? 1 : 0

        Behavior on opacity {
            NumberAnimation {
                duration: 300
            }
        }
    }

    Rectangle {
        objectName: "selectionMarker"
        x: 4
        anchors.verticalCenter: parent.verticalCenter
        width: 3
        height: 90
        radius: 10
        color: row.isSelected ? Theme.current.selectionMarker : "transparent"
    }

    Column {
        id: avatarColumn
        x: 12
        anchors.verticalCenter: parent.verticalCenter
        spacing: 20

        AvatarWidget {
            width: 55
            height: 55
            name: row.senderName
            address: row.receivedFrom
        }

        Item {
            objectName: "attachmentMark"
            width: 55
            height: 25
            visible: row.hasAttachments

            Text {
                anchors.centerIn: parent
                text: ToviraIcons.attachment
                font.family: ToviraIcons.family
                font.pixelSize: 25
                color: Theme.current.icon
                Accessible.name: qsTr("Has attachments")
            }
        }
    }

    Column {
        id: details

        readonly property string subjectText: subjectLine.text

        anchors.left: avatarColumn.right
        anchors.leftMargin: 10
        anchors.right: parent.right
        anchors.verticalCenter: parent.verticalCenter
        spacing: 4

        EmailTitle {
            width: parent.width
            receivedFrom: row.receivedFrom
            timeText: row.timeText
        }

        EmailSubjectPreview {
            id: subjectLine
            width: Math.min(250, parent.width)
            subject: row.subject
        }

        EmailBodyPreview {
            width: Math.min(250, parent.width)
            preview: row.emailPreview
        }

        EmailTags {
            objectName: "emailTags"
            width: parent.width
            height: implicitHeight
            visible: row.tags.length > 0
            tags: row.tags
        }
    }

    ToviraFocusRing {
        control: row
        gap: -2
        cornerRadius: 4
        shown: row.activeFocus && row.showFocusRing
    }
}
