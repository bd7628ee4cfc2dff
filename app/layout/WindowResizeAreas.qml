import QtQuick
import Tovira

// Edge and corner grips that let the user resize the frameless window.
Item {
    id: areas

    readonly property int grip: 6

    // Grips are children of this item, so they are switched off with it.
    component Grip: MouseArea {
        required property int edges
        acceptedButtons: Qt.LeftButton
        onPressed: WindowManager.startResizing(edges)
    }

    Grip {
        edges: Qt.LeftEdge
        x: 0; y: areas.grip; width: areas.grip; height: areas.height - 2 * areas.grip
        cursorShape: Qt.SizeHorCursor
    }
    Grip {
        edges: Qt.RightEdge
        x: areas.width - areas.grip; y: areas.grip; width: areas.grip; height: areas.height - 2 * areas.grip
        cursorShape: Qt.SizeHorCursor
    }
    Grip {
        edges: Qt.TopEdge
        x: areas.grip; y: 0; width: areas.width - 2 * areas.grip; height: areas.grip
        cursorShape: Qt.SizeVerCursor
    }
    Grip {
        edges: Qt.BottomEdge
        x: areas.grip; y: areas.height - areas.grip; width: areas.width - 2 * areas.grip; height: areas.grip
        cursorShape: Qt.SizeVerCursor
    }
    Grip {
        edges: Qt.TopEdge | Qt.LeftEdge
        x: 0; y: 0; width: areas.grip; height: areas.grip
        cursorShape: Qt.SizeFDiagCursor
    }
    Grip {
        edges: Qt.BottomEdge | Qt.RightEdge
        x: areas.width - areas.grip; y: areas.height - areas.grip; width: areas.grip; height: areas.grip
        cursorShape: Qt.SizeFDiagCursor
    }
    Grip {
        edges: Qt.TopEdge | Qt.RightEdge
        x: areas.width - areas.grip; y: 0; width: areas.grip; height: areas.grip
        cursorShape: Qt.SizeBDiagCursor
    }
    Grip {
        edges: Qt.BottomEdge | Qt.LeftEdge
        x: 0; y: areas.height - areas.grip; width: areas.grip; height: areas.grip
        cursorShape: Qt.SizeBDiagCursor
    }
}
