import QtQuick
import QtQuick.Controls.Basic
import Tovira

// The login page's form: the inert e-mail and password fields, "Sign In", the provider buttons and the
// sign-up line. Only the Gmail button starts anything (a Google sign-in); the rest say so.
Item {
    id: form
    objectName: "loginForm"

    required property LoginController controller

    Loader {
        id: titleBar
        objectName: "loginTitleBar"
        width: parent.width
        active: ShellActions.isDesktopPlatform()
        sourceComponent: WindowTitleBar {}
    }

    Flickable {
        id: flick
        anchors.top: titleBar.bottom
        anchors.bottom: parent.bottom
        anchors.horizontalCenter: parent.horizontalCenter
        width: Math.min(parent.width, 400)
        contentWidth: width
        contentHeight: column.height + 40
        boundsBehavior: Flickable.StopAtBounds
        clip: true

        Column {
            id: column
            objectName: "loginColumn"
            x: 20
            y: Math.max(20, (flick.height - height) / 2)
            width: flick.width - 40
            spacing: 16

            LoginLogoRow {
                anchors.horizontalCenter: parent.horizontalCenter
            }

            ToviraInput {
                objectName: "emailInput"
                width: parent.width
                label: "Email"
                outlined: true
                // What is typed is not used: only Google sign-in exists.
                changedAction: function (text) {}
            }

            ToviraInput {
                objectName: "passwordInput"
                width: parent.width
                label: "Password"
                isPassword: true
                outlined: true
                changedAction: function (text) {}
            }

            ToviraButton {
                objectName: "signInButton"
                width: parent.width
                fullWidth: true
                label: "Sign In"
                pressAction: function () { form.controller.handleUnavailableProvider(); }
            }

            Row {
                objectName: "dividerRow"
                anchors.horizontalCenter: parent.horizontalCenter
                spacing: 8

                Rectangle {
                    anchors.verticalCenter: parent.verticalCenter
                    width: 110
                    height: 1
                    color: Theme.current.inputBorder
                }

                Text {
                    text: "Or sign in with"
                    color: Theme.current.secondaryText
                    font.pixelSize: 13
                }

                Rectangle {
                    anchors.verticalCenter: parent.verticalCenter
                    width: 110
                    height: 1
                    color: Theme.current.inputBorder
                }
            }

            SocialMediaLoginButton {
                objectName: "gmailButton"
                width: parent.width
                text: "Sign in with Gmail"
                imagePath: "assets/social_media/gmail_logo.svg"
                pressAction: function () { form.controller.handleGoogleSignIn(); }
            }

            SocialMediaLoginButton {
                objectName: "outlookButton"
                width: parent.width
                text: "Sign in with Outlook"
                imagePath: "assets/social_media/outlook_logo.svg"
                pressAction: function () { form.controller.handleUnavailableProvider(); }
            }

            AbstractButton {
                id: signUp
                objectName: "signUpLine"
                anchors.horizontalCenter: parent.horizontalCenter
                focusPolicy: Qt.StrongFocus
                padding: 2

                Accessible.name: "Sign Up"
                Accessible.role: Accessible.Link

                onClicked: form.controller.handleUnavailableProvider()
                Keys.onReturnPressed: signUp.clicked()
                Keys.onEnterPressed: signUp.clicked()

                HoverHandler {
                    cursorShape: Qt.PointingHandCursor
                }

                contentItem: Row {
                    Text {
                        text: "Don’t have an account?"
                        color: Theme.current.secondaryText
                        font.pixelSize: 15
                        font.weight: Font.Medium
                    }

                    Text {
                        text: " Sign Up"
                        color: Theme.current.highlight
                        font.pixelSize: 15
                        font.weight: Font.Bold
                    }
                }

                background: Item {
                    ToviraFocusRing {
                        shown: signUp.visualFocus
                        gap: 1
                        cornerRadius: 4
                    }
                }
            }
        }
    }
}
