pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls.Basic
import Tovira

// An expandable group of folder entries: a header line that expands or collapses it, and the entries
// below, which set the mail service's folder when tapped.
Column {
    id: group

    property string title: ""
    // [{icon, title, menu}] in display order.
    property var items: []
    property int index: 0
    property bool isExpanded: true
    property bool isSelected: false
    // onExpend and onChildClick: called with the group's index; and with the entry's position and the group's index.
    property var expendHandler: null
    property var childClickHandler: null
    // Answers whether the entry at a position is selected.
    property var isChildSelected: null

    function handleOnExpend() {
        if (typeof group.expendHandler === "function")
            group.expendHandler(group.index);
    }

    function handleMenuClick(menu) {
        MailActions.selectFolder(menu);
    }

    function handleOnChildClick(position, menu) {
        group.handleMenuClick(menu);
        if (typeof group.childClickHandler === "function")
            group.childClickHandler(position, group.index);
    }

    AbstractButton {
        id: header
        objectName: "groupHeader"
        width: group.width
        height: 40
        focusPolicy: Qt.StrongFocus
        Accessible.name: group.title
        Accessible.role: Accessible.Button
        Accessible.checkable: true
        Accessible.checked: group.isExpanded
        onClicked: group.handleOnExpend()
        Keys.onReturnPressed: header.clicked()
        Keys.onEnterPressed: header.clicked()
        background: null

        contentItem: Item {
            ToviraSelectedBorder {
                height: 40
                visible: group.isSelected
            }

            Text {
                x: 30
                anchors.verticalCenter: parent.verticalCenter
                text: group.title.toUpperCase()
                font.pixelSize: 16
                font.weight: Font.Medium
                font.letterSpacing: 0.5
                color: Theme.current.menuText
            }

            Text {
                objectName: "expandMark"
                anchors.right: parent.right
                anchors.rightMargin: 10
                anchors.verticalCenter: parent.verticalCenter
                text: group.isExpanded ? ToviraIcons.groupExpanded : ToviraIcons.groupCollapsed
                font.family: ToviraIcons.family
                font.pixelSize: 20
                color: Theme.current.icon
            }
        }

        ToviraFocusRing {
            control: header
            shown: header.visualFocus
        }
    }

    Item {
        id: entriesArea
        objectName: "entriesArea"
        width: group.width
        height: group.isExpanded ? entries.implicitHeight : 0
        clip: true

        Behavior on height {
            NumberAnimation {
                duration: 100
                easing.type: Easing.OutCubic
            }
        }

        Column {
            id: entries
            x: 30
            visible: group.isExpanded
            topPadding: 10

            Repeater {
                model: group.items

                delegate: Column {
                    id: slot

                    required property int index
                    required property var modelData

                    ToviraInnerMenuItem {
                        objectName: "menuEntry" + slot.index
                        iconData: slot.modelData.icon
                        title: slot.modelData.title
                        menu: slot.modelData.menu
                        unread: slot.modelData.tag && EmailService ? EmailService.unreadCounts.byTag[slot.modelData.tag] || 0 : 0
                        isSelected: typeof group.isChildSelected === "function" ? group.isChildSelected(slot.index) : false
                        onClicked: group.handleOnChildClick(slot.index, slot.modelData.menu)
                    }

                    Item {
                        width: 1
                        height: 15
                    }
                }
            }
        }
    }
}
