import QtQuick
import Tovira

// The Tovira logo, fitted into its box and centred; never tinted.
Item {
    id: root

    implicitWidth: 40
    implicitHeight: 40

    Accessible.role: Accessible.Graphic
    Accessible.name: "Tovira Logo"

    Image {
        objectName: "logoImage"
        anchors.fill: parent
        source: "qrc:/assets/images/tovira_logo.svg"
        sourceSize.width: Math.max(1, Math.ceil(root.width * 2))
        sourceSize.height: Math.max(1, Math.ceil(root.height * 2))
        fillMode: Image.PreserveAspectFit
        horizontalAlignment: Image.AlignHCenter
        verticalAlignment: Image.AlignVCenter
        smooth: true
        mipmap: true
    }
}
