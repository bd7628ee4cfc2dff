import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Templates as T
import Tovira

// The account-import dialog: links a further Gmail account. While the mailbox is loading (an import
// under way) it shows only a progress box; the import finishes on the mail page's live channel.
Popup {
    id: importDialog
    objectName: "importEmailAccountModal"

    parent: T.Overlay.overlay
    anchors.centerIn: parent
    modal: true
    dim: true
    focus: true
    padding: 20
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside

    ImportEmailController {
        id: importer
    }

    // A black veil over the rest of the window, whatever the theme.
    T.Overlay.modal: Rectangle {
        color: Qt.rgba(0, 0, 0, 0.54)
    }

    enter: Transition {
        NumberAnimation { property: "opacity"; from: 0; to: 1; duration: 150; easing.type: Easing.OutCubic }
        NumberAnimation { property: "scale"; from: 0.9; to: 1; duration: 150; easing.type: Easing.OutCubic }
    }
    exit: Transition {
        NumberAnimation { property: "opacity"; from: 1; to: 0; duration: 75 }
        NumberAnimation { property: "scale"; from: 1; to: 0.9; duration: 75 }
    }

    background: Rectangle {
        radius: 20
        color: Theme.current.background
    }

    contentItem: Loader {
        objectName: "importContent"
        sourceComponent: EmailService.isLoading ? progressBox : choices

        Accessible.role: Accessible.Dialog
        Accessible.name: "Add an account"
    }

    Component {
        id: progressBox

        Rectangle {
            objectName: "importProgress"
            implicitWidth: 320
            implicitHeight: 295
            radius: 30
            color: Theme.current.background

            ToviraSpinner {
                anchors.centerIn: parent
                width: 40
                height: 40
                color: Theme.current.highlight
            }
        }
    }

    Component {
        id: choices

        Column {
            objectName: "importChoices"
            width: 320
            spacing: 20

            Item {
                width: parent.width
                height: closeButton.height

                Text {
                    anchors.left: parent.left
                    anchors.verticalCenter: parent.verticalCenter
                    text: "Add an account"
                    color: Theme.current.secondaryText
                    font.pixelSize: 14
                    font.weight: Font.Medium
                }

                ToviraIconButtonWidget {
                    id: closeButton
                    objectName: "importCloseButton"
                    anchors.right: parent.right
                    iconData: ToviraIcons.close
                    accessibleName: "Close"
                    pointerCursor: Qt.PointingHandCursor
                    tapAction: function () { importDialog.close(); }
                }
            }

            LoginLogoRow {
                anchors.horizontalCenter: parent.horizontalCenter
            }

            SocialMediaLoginButton {
                objectName: "addGmailButton"
                width: parent.width
                filled: true
                text: "Add Gmail account"
                imagePath: "assets/social_media/gmail_logo.svg"
                pressAction: function () { importer.importGoogleEmails(); }
            }

            SocialMediaLoginButton {
                objectName: "addHotmailButton"
                width: parent.width
                filled: true
                text: "Add Hotmail account"
                imagePath: "assets/social_media/outlook_logo.svg"
                pressAction: function () { importer.handleHotmail(); }
            }
        }
    }
}
