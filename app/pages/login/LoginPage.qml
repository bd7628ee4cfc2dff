import QtQuick
import Tovira

// The screen of "/login": the form, or the loading view while a Google sign-in is under way. The page
// holds the live-channel connection on which the backend announces the finished sign-in; it opens when
// the page is placed and closes when the page goes away.
Rectangle {
    id: page
    objectName: "loginPage"

    readonly property alias controller: controller
    // For tests: a shorter wait and a live-channel address of their own.
    property alias timeoutMs: controller.timeoutMs
    property alias socketAddress: controller.socketAddress

    color: Theme.current.background

    LoginController {
        id: controller
    }

    Component {
        id: formView

        LoginForm {
            controller: page.controller
        }
    }

    Component {
        id: loadingView

        LoginLoading {
        }
    }

    Loader {
        objectName: "loginContent"
        anchors.fill: parent
        sourceComponent: controller.isLoggingIn ? loadingView : formView
    }
}
