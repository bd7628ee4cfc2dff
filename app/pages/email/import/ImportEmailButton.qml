import QtQuick
import Tovira

// "Import Email": opens the account-import dialog over the whole window.
ToviraButton {
    id: button
    objectName: "importEmailButton"

    // The dialog, once opened; for tests.
    property ImportEmailAccountModal modal: null

    label: "Import Email"
    fullWidth: true
    pressAction: function () {
        if (!button.modal)
            button.modal = dialog.createObject(button);
        button.modal.open();
    }

    Component {
        id: dialog

        ImportEmailAccountModal {
        }
    }
}
