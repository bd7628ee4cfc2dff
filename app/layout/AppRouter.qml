import QtQuick
import QtQuick.Controls.Basic
import Tovira

// Shows the route on top of RouteService's stack, each page inside the Layout frame, and slides
// horizontally between them.
StackView {
    id: stack

    readonly property int slideDuration: 350
    // Whether a frame was made yet: the first one, at start-up, makes its page in the background, so
    // that no single turn of the event loop builds the whole window.
    property bool framed: false

    function frameFor(path) {
        const made = frame.createObject(null, {
            "pageName": RouteService.pageFor(path),
            "routePath": path,
            "pageInBackground": !stack.framed
        });
        stack.framed = true;
        return made;
    }

    Component {
        id: frame

        Layout {
            // Frames are made here rather than by the StackView, which frees only what it made itself;
            // a page leaving the stack goes away with its frame (and, for example, closes its live channel).
            StackView.onRemoved: destroy()
        }
    }

    Connections {
        target: RouteService

        function onNavigated(action, path) {
            switch (action) {
            case RouteService.Push:
                stack.push(stack.frameFor(path));
                break;
            case RouteService.Replace:
                stack.replace(stack.frameFor(path));
                break;
            case RouteService.Pop:
                stack.pop();
                break;
            default:
                stack.clear(StackView.Immediate);
                stack.push(stack.frameFor(path), StackView.Immediate);
            }
        }
    }

    pushEnter: Transition {
        XAnimator {
            from: stack.width
            to: 0
            duration: stack.slideDuration
            easing.type: Easing.OutCubic
        }
    }
    pushExit: Transition {
        XAnimator {
            from: 0
            to: -stack.width / 3
            duration: stack.slideDuration
            easing.type: Easing.OutCubic
        }
    }
    popEnter: Transition {
        XAnimator {
            from: -stack.width / 3
            to: 0
            duration: stack.slideDuration
            easing.type: Easing.OutCubic
        }
    }
    popExit: Transition {
        XAnimator {
            from: 0
            to: stack.width
            duration: stack.slideDuration
            easing.type: Easing.OutCubic
        }
    }
    replaceEnter: pushEnter
    replaceExit: pushExit
}
