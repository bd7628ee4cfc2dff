pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls.Basic
import Tovira

// The folder tabs above the mailbox on narrow windows. Tab 0 shows the message list; the others
// show only their title (the mail page reads MailActions.mobileTab). The tabs never change the
// folder the list shows. Each tab carries the unread count of its messages.
Rectangle {
    id: bar

    readonly property var tabs: [
        { title: qsTr("Inbox"), icon: ToviraIcons.email, tag: "INBOX" },
        { title: qsTr("Pinned Emails"), icon: ToviraIcons.pinnedTab, tag: "PINNED" },
        { title: qsTr("Sent"), icon: ToviraIcons.sentTab, tag: "SENT" },
        { title: qsTr("Draft"), icon: ToviraIcons.draftTab, tag: "DRAFT" },
        { title: qsTr("Deleted"), icon: ToviraIcons.trash, tag: "TRASH" }
    ]
    property int index: 0

    function select(tabIndex) {
        bar.index = tabIndex;
        MailActions.mobileTab = tabIndex;
    }

    implicitHeight: 56
    color: Theme.current.background
    Component.onCompleted: bar.select(0)

    Flickable {
        anchors.fill: parent
        contentWidth: tabRow.implicitWidth
        flickableDirection: Flickable.HorizontalFlick
        boundsBehavior: Flickable.StopAtBounds
        clip: true

        Row {
            id: tabRow
            height: parent.height
            leftPadding: 10
            spacing: 20

            Repeater {
                model: bar.tabs

                delegate: AbstractButton {
                    id: tab

                    required property int index
                    required property var modelData
                    readonly property bool selected: bar.index === index
                    readonly property int unread: EmailService ? EmailService.unreadCounts.byTag[modelData.tag] || 0 : 0

                    objectName: "tab" + index
                    height: tabRow.height
                    focusPolicy: Qt.StrongFocus
                    Accessible.name: modelData.title
                    Accessible.role: Accessible.PageTab
                    Accessible.selected: selected
                    onClicked: bar.select(index)
                    Keys.onReturnPressed: tab.clicked()
                    Keys.onEnterPressed: tab.clicked()

                    background: Rectangle {
                        color: tab.visualFocus ? Theme.current.hoverBackground : "transparent"
                    }

                    contentItem: Item {
                        implicitWidth: tabContent.implicitWidth

                        Row {
                            id: tabContent
                            anchors.verticalCenter: parent.verticalCenter
                            spacing: 5

                            Text {
                                anchors.verticalCenter: parent.verticalCenter
                                text: tab.modelData.icon
                                font.family: ToviraIcons.family
                                font.pixelSize: 30
                                color: tab.selected ? Theme.current.iconActive : Theme.current.icon
                            }

                            Text {
                                id: label
                                objectName: "tabTitle"
                                anchors.verticalCenter: parent.verticalCenter
                                text: tab.modelData.title
                                font.pixelSize: 18
                                font.weight: Font.Normal
                                font.letterSpacing: 0.5
                                color: tab.selected ? Theme.current.menuTextSelected : Theme.current.menuText
                            }

                            UnreadBadge {
                                anchors.verticalCenter: parent.verticalCenter
                                count: tab.unread
                            }
                        }

                        Rectangle {
                            objectName: "tabIndicator"
                            x: label.x + tabContent.x
                            anchors.bottom: parent.bottom
                            width: label.width
                            height: 2
                            visible: tab.selected
                            color: Theme.current.highlight
                        }
                    }
                }
            }
        }
    }
}
