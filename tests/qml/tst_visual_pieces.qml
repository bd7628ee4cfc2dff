import QtQuick
import QtTest
import Tovira

// The small pieces: logo, word-mark, avatar, spacer, separation line, selection bar, search field.
TestCase {
    id: testCase
    name: "VisualPieces"
    width: 600
    height: 400
    when: windowShown
    visible: true

    Component { id: logo; ToviraLogo {} }
    Component { id: logoText; ToviraLogoText {} }
    Component { id: avatar; AvatarWidget {} }
    Component { id: spacer; ToviraSpacer {} }
    Component { id: line; Item { width: 250; ToviraSeparationLine { objectName: "line" } } }
    Component { id: selected; ToviraSelectedBorder {} }
    Component { id: search; Search {} }

    function test_defaultSizes_data() {
        return [
            { tag: "logo", component: logo, width: 40, height: 40 },
            { tag: "word-mark", component: logoText, width: 50, height: 30 },
            { tag: "avatar", component: avatar, width: 40, height: 40 },
            { tag: "spacer", component: spacer, width: 0, height: 0 },
            { tag: "selection bar", component: selected, width: 30, height: 40 },
            { tag: "search", component: search, width: 440, height: 48 }
        ];
    }

    function test_defaultSizes(data) {
        const item = createTemporaryObject(data.component, testCase);
        compare(item.width, data.width);
        compare(item.height, data.height);
    }

    function test_logosAreNamedAndLoaded() {
        const mark = createTemporaryObject(logo, testCase, { width: 45, height: 45 });
        compare(mark.Accessible.name, "Tovira Logo");
        tryCompare(findChild(mark, "logoImage"), "status", Image.Ready);
        const word = createTemporaryObject(logoText, testCase);
        compare(word.Accessible.name, "Tovira Logo");
        const image = findChild(word, "logoTextImage");
        verify(image.valid, "the word-mark asset loads");
        compare(image.tint, Theme.current.logoText);
    }

    function test_wordMarkFollowsTheTheme() {
        const word = createTemporaryObject(logoText, testCase);
        const image = findChild(word, "logoTextImage");
        compare(image.tint, "#ffffff", "dark theme: white");
        Theme.changeTheme();
        compare(image.tint, "#000000", "light theme: black");
        Theme.changeTheme();
    }

    function test_avatarIsABlackDiscWhateverTheSize() {
        const item = createTemporaryObject(avatar, testCase, { width: 55, height: 55 });
        const disc = findChild(item, "avatarDisc");
        compare(disc.width, 40);
        compare(disc.radius, 20);
        compare(disc.color, "#000000");
    }

    function test_spacerTakesItsGivenSize() {
        const item = createTemporaryObject(spacer, testCase, { width: 12, height: 0 });
        compare(item.width, 12);
        compare(item.height, 0);
    }

    function test_separationLineSpansTheWidth() {
        const holder = createTemporaryObject(line, testCase);
        const rule = findChild(holder, "line");
        compare(rule.width, 250);
        compare(rule.height, 1);
        compare(rule.color, Theme.current.separator);
    }

    function test_selectionBar() {
        const item = createTemporaryObject(selected, testCase);
        const rule = findChild(item, "selectedRule");
        compare(rule.width, 3);
        compare(rule.height, 40);
        compare(rule.color, Theme.current.selectionMarker);
    }

    function test_searchField() {
        const item = createTemporaryObject(search, testCase);
        const box = findChild(item, "searchBox");
        compare(box.width, 400);
        compare(box.x, 20);
        compare(box.radius, 8);
        compare(box.color, Theme.current.searchBackground);
        compare(box.border.width, 0);
        compare(findChild(item, "searchField").font.pixelSize, 16);
        compare(findChild(item, "searchField").placeholderText, "Search");
    }

    Component { id: rail; LeftNavBar { height: 400 } }

    function test_themeSwitchAnimatesTheViews() {
        const view = createTemporaryObject(rail, testCase);
        const dark = Theme.current.background;
        Theme.animationDuration = 1000;
        Theme.changeTheme();
        wait(150);
        const between = view.color;
        verify(!Qt.colorEqual(between, dark), "it has left the dark colour");
        verify(between.r > dark.r && between.r < 0xf9 / 255, "and not yet reached the light one");
        tryVerify(() => Qt.colorEqual(view.color, "#f9f9f9"), 3000);
        Theme.animationDuration = 0;
        Theme.changeTheme();
        compare(view.color, dark);
    }
}
