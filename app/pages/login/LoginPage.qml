import QtQuick
import Tovira

// The sign-in screen. Its form and the Google sign-in arrive with the sign-in work; for now it shows
// where the user is.
Rectangle {
    color: Theme.current.background

    Column {
        anchors.centerIn: parent
        spacing: 12

        Text {
            anchors.horizontalCenter: parent.horizontalCenter
            text: "Tovira"
            color: Theme.current.logoText
            font.pixelSize: 36
            font.weight: Font.Bold
        }

        Text {
            anchors.horizontalCenter: parent.horizontalCenter
            text: "Sign In"
            color: Theme.current.secondaryText
            font.pixelSize: 16
        }
    }
}
