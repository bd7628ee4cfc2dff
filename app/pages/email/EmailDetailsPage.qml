import QtQuick
import Tovira

// One message on its own page (narrow windows). The id comes from the route "/emails/:id".
Rectangle {
    readonly property string emailId: RouteService.routeParameter("id")

    color: Theme.current.surface

    Text {
        anchors.centerIn: parent
        text: parent.emailId
        textFormat: Text.PlainText
        color: Theme.current.primaryText
        font.pixelSize: 16
    }
}
