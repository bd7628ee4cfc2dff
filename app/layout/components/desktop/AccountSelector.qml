pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls.Basic
import Tovira

// The account mail is sent from, and a pop-up to import another account or switch to a linked one.
AbstractButton {
    id: selector

    // The user's linked accounts other than the one selected.
    readonly property var otherAccounts: {
        const user = UserService.currentUser;
        const accounts = user && user.googleInformation ? user.googleInformation : [];
        return accounts.map(account => account.email).filter(email => email !== UserService.selectedAccountEmail);
    }

    implicitHeight: 48
    focusPolicy: Qt.StrongFocus
    Accessible.name: qsTr("Account %1").arg(UserService.selectedAccountEmail)
    Accessible.role: Accessible.ButtonMenu
    onClicked: popup.open()
    Keys.onReturnPressed: selector.clicked()
    Keys.onEnterPressed: selector.clicked()
    background: null

    HoverHandler {
        cursorShape: Qt.PointingHandCursor
    }

    contentItem: Row {
        spacing: 8

        AvatarWidget {
            anchors.verticalCenter: parent.verticalCenter
        }

        Text {
            objectName: "accountEmail"
            anchors.verticalCenter: parent.verticalCenter
            width: selector.width - 40 - 15 - 16
            text: UserService.selectedAccountEmail
            textFormat: Text.PlainText
            elide: Text.ElideRight
            maximumLineCount: 1
            font.pixelSize: 17
            font.weight: Font.Bold
            color: Theme.current.secondaryText
        }

        Text {
            anchors.verticalCenter: parent.verticalCenter
            text: ToviraIcons.accountDropDown
            font.family: ToviraIcons.family
            font.pixelSize: 15
            color: Theme.current.icon
        }
    }

    ToviraFocusRing {
        control: selector
        shown: selector.visualFocus
    }

    // The width of the longest linked address as the pop-up draws it.
    FontMetrics {
        id: accountsMetrics
        readonly property real widest: selector.otherAccounts.reduce(
            (widest, email) => Math.max(widest, accountsMetrics.advanceWidth(email)), 0)
        font.pixelSize: 15
    }

    Popup {
        id: popup
        objectName: "accountPopup"
        y: 40
        // Wide enough for the longest linked address, within reason; longer ones are cut and show
        // in full in a tooltip.
        width: Math.min(Math.max(selector.width, 240, accountsMetrics.widest + 24), 420)
        padding: 0
        focus: true
        background: Rectangle {
            radius: 10
            color: Theme.current.surface
            border.color: Theme.current.separator
        }

        contentItem: Column {
            Item {
                objectName: "importEmailPlace"
                width: popup.width
                height: 48

                // The first entry: linking a further account. The import dialog takes over, and
                // the pop-up gets out of its way.
                ImportEmailButton {
                    anchors.fill: parent
                    anchors.margins: 4
                    onClicked: popup.close()
                }
            }

            Repeater {
                model: selector.otherAccounts

                delegate: ItemDelegate {
                    id: account
                    required property string modelData
                    objectName: "accountEntry"
                    width: popup.width
                    height: 48
                    Accessible.name: modelData
                    onClicked: {
                        UserService.selectedAccountEmail = modelData;
                        popup.close();
                    }
                    background: Rectangle {
                        color: account.hovered || account.visualFocus ? Theme.current.hoverBackground : "transparent"
                        radius: 10
                    }
                    hoverEnabled: true
                    // The text keeps its own padding; the pop-up's width counts on it.
                    leftPadding: 0
                    rightPadding: 0
                    ToolTip.visible: (account.hovered || account.visualFocus) && entryText.truncated
                    ToolTip.text: account.modelData
                    ToolTip.delay: 500

                    contentItem: Text {
                        id: entryText
                        objectName: "accountEntryText"
                        leftPadding: 12
                        rightPadding: 12
                        verticalAlignment: Text.AlignVCenter
                        text: account.modelData
                        textFormat: Text.PlainText
                        elide: Text.ElideRight
                        color: Theme.current.secondaryText
                        font.pixelSize: 15
                    }
                }
            }
        }
    }
}
