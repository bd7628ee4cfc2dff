import QtQuick
import Tovira

// The logo and the word-mark side by side, centred; the top of the login page and its loading view.
Row {
    spacing: 8

    ToviraLogo {
        width: 50
        height: 30
    }

    ToviraLogoText {
        width: 50
        height: 30
    }
}
