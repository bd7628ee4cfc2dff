import QtQuick
import Tovira

// The left column of the desktop mailbox: account selector, Compose, and the folder menu.
Column {
    id: mainMenu

    topPadding: 20
    leftPadding: 15
    rightPadding: 15

    AccountSelector {
        id: selector
        objectName: "accountSelector"
        width: mainMenu.width - 30
    }

    Item {
        width: 1
        height: 30
    }

    ToviraComposeButton {
        objectName: "composeButton"
        pressAction: () => ShellActions.selectCompose()
    }

    Item {
        width: 1
        height: 20
    }

    EmailVerticalMenu {
        objectName: "emailVerticalMenu"
        width: mainMenu.width - 30
    }
}
