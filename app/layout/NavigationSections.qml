import QtQuick
import Tovira

// The program's four sections, in the order both navigation bars show them. Only Email has pages.
QtObject {
    readonly property var sections: [
        { "label": "Email", "icon": ToviraIcons.email },
        { "label": "Calendar", "icon": ToviraIcons.calendar },
        { "label": "Tasks", "icon": ToviraIcons.tasks },
        { "label": "Chat", "icon": ToviraIcons.chat }
    ]
}
