import QtQuick
import Tovira

// A small turning arc that says "working". The colour is given by the caller (a theme slot).
Item {
    id: spinner

    property color color: Theme.current.highlight
    property real lineWidth: Math.max(1.5, Math.min(width, height) / 8)
    property bool running: visible

    implicitWidth: 24
    implicitHeight: 24

    Accessible.role: Accessible.ProgressBar
    Accessible.name: qsTr("Loading")

    Canvas {
        id: arc
        anchors.fill: parent
        onPaint: {
            const ctx = getContext("2d");
            ctx.reset();
            const r = Math.min(width, height) / 2 - spinner.lineWidth / 2;
            ctx.lineWidth = spinner.lineWidth;
            ctx.lineCap = "round";
            ctx.strokeStyle = spinner.color;
            ctx.beginPath();
            ctx.arc(width / 2, height / 2, Math.max(r, 0), 0, Math.PI * 1.5);
            ctx.stroke();
        }

        RotationAnimator on rotation {
            from: 0
            to: 360
            duration: 900
            loops: Animation.Infinite
            running: spinner.running
        }
    }

    onColorChanged: arc.requestPaint()
    onWidthChanged: arc.requestPaint()
    onHeightChanged: arc.requestPaint()
}
