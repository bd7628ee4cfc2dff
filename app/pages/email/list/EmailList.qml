import QtQuick
import QtQuick.Controls.Basic
import Tovira

// The message list of the selected folder, in day groups with their headings, newest first. Rows
// are made only while visible; the scroll position survives every regrouping. (No "ComponentBehavior:
// Bound" here: Qt 6.4 then fails to build the section headings.)
Rectangle {
    id: panel

    property alias model: grouped
    property alias listView: list

    implicitWidth: 380
    color: Theme.current.background
    clip: true

    GroupedEmailModel {
        id: grouped
        source: EmailService.emails
        folder: EmailService.selectedEmailMenu
    }

    Column {
        id: top
        width: parent.width

        Item {
            width: 1
            height: 20
        }

        Search {
            width: parent.width
        }

        Item {
            width: 1
            height: 20
        }
    }

    ListView {
        id: list
        objectName: "emailListView"

        property real keptY: 0

        anchors.top: top.bottom
        anchors.bottom: parent.bottom
        width: parent.width
        clip: true
        model: grouped
        boundsBehavior: Flickable.StopAtBounds
        keyNavigationEnabled: true
        reuseItems: false
        section.property: "group"
        section.criteria: ViewSection.FullString
        section.delegate: Text {
            required property string section
            objectName: "groupHeading"
            width: ListView.view ? ListView.view.width : 0
            leftPadding: 20
            topPadding: 10
            bottomPadding: 6
            text: section
            font.pixelSize: 14
            font.weight: Font.Medium
            color: Theme.current.secondaryText
        }
        delegate: SwipeEmailRow {
            width: ListView.view ? ListView.view.width : 0
        }

        ScrollBar.vertical: ScrollBar {
            objectName: "listScrollBar"
        }

        Connections {
            target: grouped
            function onModelAboutToBeReset() {
                list.keptY = list.contentY;
            }
            function onModelReset() {
                list.contentY = Math.max(0, Math.min(list.keptY, list.contentHeight - list.height));
            }
        }
    }
}
