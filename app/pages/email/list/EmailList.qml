import QtQuick
import QtQuick.Controls.Basic
import Tovira

// The message list of the selected folder, in day groups with their headings, newest first. Rows
// are made only while visible. The model inserts, removes and moves rows instead of rebuilding
// them, so the rows the user sees stay where they are while mail arrives, goes or moves. The arrow
// keys walk the list and open each message; Delete and P act on the current row. (No
// "ComponentBehavior: Bound" here: Qt 6.4 then fails to build the section headings.)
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

        // The message under the keyboard's cursor opens as it moves.
        function openAt(row) {
            if (row < 0 || row >= list.count)
                return;
            list.currentIndex = row;
            list.positionViewAtIndex(row, ListView.Contain);
            MailActions.onEmailPreviewClick(grouped.idAt(row), ScreenSize.screenWidth);
        }

        // A click makes the row the list's current one and gives the list the keyboard, so that
        // Delete, P and the arrows act on the row the user just chose.
        function choose(row) {
            list.currentIndex = row;
            list.forceActiveFocus(Qt.MouseFocusReason);
        }

        anchors.top: top.bottom
        anchors.bottom: parent.bottom
        width: parent.width
        clip: true
        model: grouped
        boundsBehavior: Flickable.StopAtBounds
        activeFocusOnTab: true
        keyNavigationEnabled: false
        // The view never scrolls by itself to follow the current row: the list stays where the user
        // left it while rows come, go and move.
        highlightFollowsCurrentItem: false
        currentIndex: -1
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
            onChosen: row => list.choose(row)
        }

        Keys.onUpPressed: list.openAt(Math.max(0, list.currentIndex - 1))
        Keys.onDownPressed: list.openAt(list.currentIndex < 0 ? 0 : Math.min(list.count - 1, list.currentIndex + 1))

        onActiveFocusChanged: {
            if (activeFocus && list.currentIndex < 0 && list.count > 0)
                list.currentIndex = Math.max(0, list.indexAt(0, list.contentY + 1));
        }

        ScrollBar.vertical: ScrollBar {
            objectName: "listScrollBar"
        }
    }
}
