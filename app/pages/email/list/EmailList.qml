import QtQuick
import QtQuick.Controls.Basic
import Tovira

// The message list of the selected folder, in day groups with their headings, newest first. Rows
// are made only while visible. The model inserts, removes and moves rows instead of rebuilding
// them, so the rows the user sees stay where they are while mail arrives, goes or moves. The arrow
// keys (and j, k) walk the list and open each message; Delete and P act on the current row. `/` or
// Ctrl+F puts the caret in the search field; a search narrows the list to the messages that match,
// and emptying the field brings back the whole folder where the user left it. (No
// "ComponentBehavior: Bound" here: Qt 6.4 then fails to build the section headings.)
Rectangle {
    id: panel

    property alias model: grouped
    property alias listView: list
    property alias search: searchField

    // Where the list stood when a search began: the row at the top edge and its offset.
    property string savedAnchorId: ""
    property real savedAnchorOffset: 0

    // Follows the search once typing pauses. The rows come and go one by one (or the list is built
    // again when most of it changes); a search shows its results from the top, and its end puts the
    // list back where it was.
    function applySearch() {
        const query = MailSearch.query;
        if (query === grouped.query)
            return;
        const starting = grouped.query.length === 0;
        const ending = query.length === 0;
        if (starting) {
            const row = list.atYBeginning ? -1 : list.indexAt(40, list.contentY + 1);
            const item = row >= 0 ? list.itemAtIndex(row) : null;
            panel.savedAnchorId = item ? grouped.idAt(row) : "";
            panel.savedAnchorOffset = item ? item.y - list.contentY : 0;
        }
        // The list's own keeping of its place stands aside for this change.
        list.anchorHeld = true;
        list.anchorId = ending ? panel.savedAnchorId : "";
        list.anchorOffset = panel.savedAnchorOffset;
        grouped.query = query;
        if (list.anchorId.length === 0) {
            list.anchorHeld = false;
            list.forceLayout();
            list.positionViewAtBeginning();
        } else {
            list.restoreAnchor();
        }
        if (ending)
            panel.savedAnchorId = "";
    }

    Component.onCompleted: grouped.query = MailSearch.query

    Connections {
        target: MailSearch
        function onQueryChanged() {
            panel.applySearch();
        }
    }

    Shortcut {
        sequences: ["/", StandardKey.Find]
        enabled: panel.visible
        onActivated: searchField.focusField()
    }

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
            id: searchField
            width: parent.width
            onLeaveRequested: list.forceActiveFocus(Qt.OtherFocusReason)
        }

        Item {
            width: 1
            height: 20
        }
    }

    Text {
        objectName: "noSearchResults"
        anchors.top: top.bottom
        anchors.topMargin: 20
        anchors.horizontalCenter: parent.horizontalCenter
        visible: MailSearch.active && list.count === 0
        text: qsTr("No messages match your search.")
        textFormat: Text.PlainText
        font.pixelSize: 15
        color: Theme.current.secondaryText
    }

    ListView {
        id: list
        objectName: "emailListView"

        // The message under the keyboard's cursor opens as it moves.
        function openAt(row) {
            if (row < 0 || row >= list.count)
                return;
            list.pointerChosen = false;
            list.currentIndex = row;
            list.positionViewAtIndex(row, ListView.Contain);
            MailActions.onEmailPreviewClick(grouped.idAt(row), ScreenSize.screenWidth);
        }

        // A click makes the row the list's current one and gives the list the keyboard, so that
        // Delete, P and the arrows act on the row the user just chose.
        function choose(row) {
            list.pointerChosen = true;
            list.currentIndex = row;
            list.forceActiveFocus(Qt.MouseFocusReason);
        }

        // The current row was chosen with the pointer: it shows as selected, without a focus ring.
        property bool pointerChosen: false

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
            onMenuRequested: (row, at) => rowMenu.openFor(row, at)
        }

        Keys.onTabPressed: event => {
            list.pointerChosen = false;
            event.accepted = false;
        }
        Keys.onUpPressed: list.openAt(Math.max(0, list.currentIndex - 1))
        Keys.onDownPressed: list.openAt(list.currentIndex < 0 ? 0 : Math.min(list.count - 1, list.currentIndex + 1))
        // j and k walk the list as Down and Up do.
        Keys.onPressed: event => {
            if (event.modifiers & ~Qt.KeypadModifier)
                return;
            if (event.key === Qt.Key_J) {
                list.openAt(list.currentIndex < 0 ? 0 : Math.min(list.count - 1, list.currentIndex + 1));
                event.accepted = true;
            } else if (event.key === Qt.Key_K) {
                list.openAt(Math.max(0, list.currentIndex - 1));
                event.accepted = true;
            }
        }

        onActiveFocusChanged: {
            if (activeFocus && list.currentIndex < 0 && list.count > 0)
                list.currentIndex = Math.max(0, list.indexAt(0, list.contentY + 1));
        }

        ScrollBar.vertical: ScrollBar {
            objectName: "listScrollBar"
        }

        // The row under the pointer (or, with the pointer elsewhere, the current row while it is on
        // screen, else the row at the top edge) stays where it is drawn while rows come, go or move,
        // so a click always lands on the row the user aimed at and the row the user chose does not
        // slide away when mail lands between it and the top edge. Only at the very top of the list,
        // with the pointer away, new mail pushes the rows down into view.
        property string anchorId: ""
        property real anchorOffset: 0
        // Taken before a change, given back as soon as the view has laid the change out.
        property bool anchorHeld: false
        // The current row's message while the list is built again.
        property string currentId: ""

        function keepAnchor(changedFirst, changedLast) {
            if (list.anchorHeld)
                return;
            list.anchorHeld = true;
            if (!pointer.hovered && list.atYBeginning) {
                list.anchorId = "";
                return;
            }
            let row = -1;
            if (pointer.hovered) {
                // The handler lives in the content item: its position is taken from the scene, so
                // that it is where the pointer is in the view whatever the scroll.
                const at = list.mapFromItem(null, pointer.point.scenePosition.x, pointer.point.scenePosition.y);
                row = list.indexAt(40, list.contentY + at.y);
            } else if (list.currentItem && list.currentItem.y + list.currentItem.height > list.contentY
                       && list.currentItem.y < list.contentY + list.height) {
                row = list.currentIndex;
            } else {
                row = list.indexAt(40, list.contentY + 1);
            }
            // A row that is itself about to go or move cannot hold the place: the next one does.
            if (row >= changedFirst && row <= changedLast)
                row = changedLast + 1 < list.count ? changedLast + 1 : changedFirst - 1;
            const item = row >= 0 ? list.itemAtIndex(row) : null;
            list.anchorId = item ? grouped.idAt(row) : "";
            list.anchorOffset = item ? item.y - list.contentY : 0;
        }

        function restoreAnchor() {
            if (!list.anchorHeld)
                return;
            list.anchorHeld = false;
            if (list.anchorId.length === 0)
                return;
            const row = grouped.rowOfId(list.anchorId);
            list.anchorId = "";
            if (row < 0)
                return;
            list.forceLayout();
            let item = list.itemAtIndex(row);
            if (!item) {
                list.positionViewAtIndex(row, ListView.Beginning);
                item = list.itemAtIndex(row);
            }
            // Never beyond the start: a first row that went (the pointer on it) would otherwise
            // leave an empty band above the rows that stayed where they were drawn.
            if (item)
                list.contentY = Math.max(item.y - list.anchorOffset, list.originY - list.topMargin);
        }

        HoverHandler {
            id: pointer
        }

        property alias rowMenu: rowMenu

        RowMenu {
            id: rowMenu
        }

        Connections {
            target: grouped
            function onRowsAboutToBeInserted(parent, first, last) {
                list.keepAnchor(-1, -2);
            }
            function onRowsAboutToBeRemoved(parent, first, last) {
                list.keepAnchor(first, last);
            }
            function onRowsAboutToBeMoved(parent, first, last) {
                list.keepAnchor(first, last);
            }
            function onRowsInserted() {
                Qt.callLater(list.restoreAnchor);
            }
            function onRowsRemoved() {
                Qt.callLater(list.restoreAnchor);
            }
            function onRowsMoved() {
                Qt.callLater(list.restoreAnchor);
            }
            // A list built again (a new day, a wide import) keeps the row too, when it is still there,
            // and so does the current row.
            function onModelAboutToBeReset() {
                list.keepAnchor(-1, -2);
                list.currentId = list.currentIndex >= 0 ? grouped.idAt(list.currentIndex) : "";
            }
            function onModelReset() {
                const row = list.currentId.length > 0 ? grouped.rowOfId(list.currentId) : -1;
                list.currentId = "";
                if (row >= 0)
                    list.currentIndex = row;
                Qt.callLater(list.restoreAnchor);
            }
        }
    }
}
