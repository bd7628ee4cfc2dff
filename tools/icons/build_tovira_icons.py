#!/usr/bin/python3
"""Builds app/assets/fonts/ToviraIcons.ttf.

Copies chosen glyphs of the Material Icons font that Debian ships in
fonts-material-design-icons-iconfont (Apache-2.0) to the code points the
application uses, drops everything else (ligatures included) and renames the
family to "ToviraIcons".

Run from anywhere:  /usr/bin/python3 tools/icons/build_tovira_icons.py
Options: --source FILE (the Material Icons TTF), --output FILE.
The output is deterministic for a given source font.
"""

import argparse
import os
import sys

from fontTools import subset
from fontTools.ttLib import TTFont

DEFAULT_SOURCE = "/usr/share/fonts/truetype/material-design-icons-iconfont/MaterialIcons-Regular.ttf"
HERE = os.path.dirname(os.path.abspath(__file__))
DEFAULT_OUTPUT = os.path.normpath(os.path.join(HERE, "..", "..", "app", "assets", "fonts", "ToviraIcons.ttf"))
FAMILY = "ToviraIcons"

# Our code point -> (code point of the Material Icons glyph, its Material name, what it shows here).
# The Material code points are those of the font's own stylesheet
# (/usr/share/fonts-material-design-icons-iconfont/scss/_variables.scss).
ICONS = {
    0xE80E: (0xE001, "error_outline", "error notice"),
    0xE827: (0xE163, "send", "send (compose form, narrow layouts)"),
    0xE82A: (0xE5C5, "arrow_drop_down", "drop-down arrow beside the account"),
    0xE836: (0xE5CC, "chevron_right", "folder group collapsed"),
    0xE838: (0xE5CF, "expand_more", "folder group expanded"),
    0xE88D: (0xE935, "calendar_today", "Calendar section"),
    0xE8C6: (0xE5CD, "close", "close"),
    0xE8DD: (0xE23A, "format_color_fill", "text background colour"),
    0xE8EB: (0xE65F, "auto_awesome", "Compose with AI"),
    0xE8FC: (0xE151, "drafts", "Draft (folder tabs)"),
    0xE91D: (0xE2C3, "cloud_upload", "drop zone"),
    0xE924: (0xE3C9, "edit", "Compose button"),
    0xE937: (0xE239, "format_clear", "clear formatting"),
    0xE93D: (0xE8F5, "visibility_off", "password hidden"),
    0xE93E: (0xE8F4, "visibility", "password visible"),
    0xE94A: (0xF10D, "push_pin", "pin or unpin"),
    0xE952: (0xE675, "drive_file_move", "Move"),
    0xE964: (0xE154, "forward", "Forward"),
    0xE9B4: (0xF090, "download", "download"),
    0xE9B5: (0xE88E, "info", "information notice"),
    0xE9DF: (0xE9BA, "logout", "log out"),
    0xE9ED: (0xE3C6, "crop_square", "maximise"),
    0xEA03: (0xE0CB, "chat_bubble_outline", "Chat section"),
    0xEA16: (0xE15B, "remove", "minimise"),
    0xEA2C: (0xE518, "light_mode", "theme toggle (light)"),
    0xEB12: (0xE51C, "dark_mode", "theme toggle (dark)"),
    0xEA56: (0xE226, "attach_file", "message has attachments"),
    0xEAC1: (0xE8B6, "search", "search"),
    0xEACE: (0xE163, "send", "Sent (desktop folder menu)"),
    0xEACF: (0xE163, "send", "send, reply, quick reply"),
    0xEAFA: (0xE0E1, "mail_outline", "Email section, Inbox"),
    0xEAFB: (0xE151, "drafts", "Draft (desktop folder menu)"),
    0xEAFE: (0xF10D, "push_pin", "Pinned Emails"),
    0xEAFF: (0xE163, "send", "Sent (folder tabs)"),
    0xEB17: (0xE061, "fiber_manual_record", "mark before the sender line"),
    0xEB1A: (0xE2E6, "task_alt", "Tasks section"),
    0xEB25: (0xE238, "format_bold", "bold"),
    0xEB26: (0xE23F, "format_italic", "italic"),
    0xEB27: (0xE249, "format_underlined", "underline"),
    0xEB28: (0xE86C, "check_circle", "success notice"),
    0xEB39: (0xE92E, "delete_outline", "trash, delete, remove attachment"),
    0xEB73: (0xE160, "report", "Spam"),
}


def build(source_path, output_path):
    font = TTFont(source_path, recalcTimestamp=False)
    source_cmap = font.getBestCmap()

    mapping = {}
    for ours, (material, name, _meaning) in sorted(ICONS.items()):
        glyph = source_cmap.get(material)
        if glyph is None:
            sys.exit(f"{source_path}: no glyph at U+{material:04X} ({name}) for U+{ours:04X}")
        mapping[ours] = glyph

    # Replace every cmap subtable with ours, so the subsetter keeps exactly these code points.
    for table in font["cmap"].tables:
        if table.isUnicode():
            table.cmap = dict(mapping)
    font["cmap"].tables = [t for t in font["cmap"].tables if t.isUnicode()]

    options = subset.Options()
    options.layout_features = []  # no ligatures: the icons are reached by code point only
    options.name_IDs = ["*"]
    options.name_languages = ["*"]
    options.notdef_outline = True
    options.glyph_names = True
    options.drop_tables += ["GSUB", "GPOS", "GDEF"]
    subsetter = subset.Subsetter(options)
    subsetter.populate(unicodes=list(mapping.keys()))
    subsetter.subset(font)

    rename(font)
    # Keep the output identical between runs.
    font["head"].created = font["head"].modified = 0
    font.save(output_path, reorderTables=True)

    check = TTFont(output_path).getBestCmap()
    missing = [cp for cp in ICONS if cp not in check]
    if missing:
        sys.exit("missing after build: " + ", ".join(f"U+{cp:04X}" for cp in missing))
    print(f"{output_path}: {len(check)} code points, {len(TTFont(output_path).getGlyphOrder())} glyphs")


def rename(font):
    names = font["name"]
    values = {
        1: FAMILY,
        2: "Regular",
        3: f"{FAMILY}-Regular",
        4: FAMILY,
        6: FAMILY,
        16: FAMILY,
        17: "Regular",
    }
    # Keep the licence records (13, 14) and the copyright (0); add our own note to the
    # description so a reader of the file knows where the glyphs came from.
    values[10] = ("ToviraIcons: glyphs of Google's Material Icons (Apache License 2.0), "
                  "copied to the code points Tovira uses.")
    names.names = [n for n in names.names if n.nameID not in values]
    for name_id, value in values.items():
        names.setName(value, name_id, 3, 1, 0x409)
        names.setName(value, name_id, 1, 0, 0)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--source", default=DEFAULT_SOURCE)
    parser.add_argument("--output", default=DEFAULT_OUTPUT)
    args = parser.parse_args()
    os.makedirs(os.path.dirname(args.output), exist_ok=True)
    build(args.source, args.output)


if __name__ == "__main__":
    main()
