#!/usr/bin/python3
"""Writes the application's own simple SVG pictures: the logo, the word-mark, the file-type
pictures and the two sign-in provider marks. All shapes are drawn here; nothing is copied.

Run:  /usr/bin/python3 tools/icons/draw_images.py
Then the tray icons are rendered from the logo (see make_tray_icons.sh).
"""

import os

HERE = os.path.dirname(os.path.abspath(__file__))
ASSETS = os.path.normpath(os.path.join(HERE, "..", "..", "app", "assets"))
BRAND = "#FF1C60"
BRAND_DEEP = "#C8124A"
FONT = "DejaVu Sans, Arial, sans-serif"


def write(relative, text):
    path = os.path.join(ASSETS, relative)
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "w", encoding="utf-8") as f:
        f.write(text.strip() + "\n")


# The logo: a rounded pink tile with a white envelope whose flap folds into a "T".
LOGO = f"""
<svg xmlns="http://www.w3.org/2000/svg" width="64" height="64" viewBox="0 0 64 64">
  <rect x="2" y="2" width="60" height="60" rx="15" fill="{BRAND}"/>
  <path d="M2 40 V47 A15 15 0 0 0 17 62 H47 A15 15 0 0 0 62 47 V40 Z" fill="{BRAND_DEEP}" opacity="0.35"/>
  <rect x="13" y="19" width="38" height="27" rx="4" fill="#FFFFFF"/>
  <path d="M15 21 L32 34 L49 21" fill="none" stroke="{BRAND}" stroke-width="3.5"
        stroke-linecap="round" stroke-linejoin="round"/>
  <rect x="30.2" y="33" width="3.6" height="10" rx="1.6" fill="{BRAND}"/>
</svg>
"""

# The word-mark: black on clear, so it can be tinted as a whole.
WORDMARK = f"""
<svg xmlns="http://www.w3.org/2000/svg" width="100" height="30" viewBox="0 0 100 30">
  <text x="50" y="22" text-anchor="middle" font-family="{FONT}" font-weight="bold"
        font-size="22" letter-spacing="0.5" fill="#000000">Tovira</text>
</svg>
"""


def file_picture(label, colour):
    """A sheet of paper with a folded corner and a coloured band carrying the type's name."""
    size = 13 if len(label) <= 3 else (11 if len(label) == 4 else 9)
    band = "" if not label else f"""
  <rect x="4" y="30" width="34" height="16" rx="3" fill="{colour}"/>
  <text x="21" y="42" text-anchor="middle" font-family="{FONT}" font-weight="bold"
        font-size="{size}" fill="#FFFFFF">{label}</text>"""
    return f"""
<svg xmlns="http://www.w3.org/2000/svg" width="48" height="56" viewBox="0 0 48 56">
  <path d="M10 2 H32 L44 14 V50 A4 4 0 0 1 40 54 H10 A4 4 0 0 1 6 50 V6 A4 4 0 0 1 10 2 Z"
        fill="#FFFFFF" stroke="#C9CCD1" stroke-width="1.5"/>
  <path d="M32 2 V10 A4 4 0 0 0 36 14 H44" fill="#EEF0F3" stroke="#C9CCD1" stroke-width="1.5"
        stroke-linejoin="round"/>
  <rect x="12" y="16" width="14" height="2.5" rx="1.2" fill="#D5D8DD"/>
  <rect x="12" y="22" width="20" height="2.5" rx="1.2" fill="#D5D8DD"/>{band}
</svg>
"""


FILE_TYPES = {
    # name: (label on the band, colour)
    "docx": ("DOC", "#2B6CD4"),
    "xlsx": ("XLS", "#1E8E4E"),
    "pptx": ("PPT", "#D2502A"),
    "default_file": ("", "#8A8F98"),
    "application_pdf": ("PDF", "#D93025"),
    "image_png": ("PNG", "#8E44AD"),
    "image_jpeg": ("JPG", "#C0792B"),
    "text_plain": ("TXT", "#5F6B7A"),
    "application_zip": ("ZIP", "#6D5C3D"),
}
# The compose cards name the picture by the part of the MIME type after the last "/".
SHORT_NAMES = {
    "pdf": "application_pdf",
    "png": "image_png",
    "jpeg": "image_jpeg",
    "plain": "text_plain",
    "zip": "application_zip",
}

# A plain envelope in four colours, the way people recognise a Gmail account button.
GMAIL = """
<svg xmlns="http://www.w3.org/2000/svg" width="48" height="36" viewBox="0 0 48 36">
  <rect x="2" y="2" width="44" height="32" rx="4" fill="#FFFFFF" stroke="#DADCE0" stroke-width="1.5"/>
  <path d="M4 6 L24 21 L44 6" fill="none" stroke="#EA4335" stroke-width="5" stroke-linejoin="round"/>
  <path d="M4.5 6 V32" stroke="#4285F4" stroke-width="5"/>
  <path d="M43.5 6 V32" stroke="#34A853" stroke-width="5"/>
</svg>
"""

# A blue tile with an "O" beside an open envelope, the way people recognise an Outlook account.
OUTLOOK = """
<svg xmlns="http://www.w3.org/2000/svg" width="48" height="40" viewBox="0 0 48 40">
  <rect x="18" y="8" width="28" height="24" rx="3" fill="#28A8EA"/>
  <path d="M18 11 L32 21 L46 11" fill="none" stroke="#FFFFFF" stroke-width="2" stroke-linejoin="round"/>
  <rect x="2" y="4" width="26" height="32" rx="4" fill="#0A64C8"/>
  <ellipse cx="15" cy="20" rx="7" ry="8.5" fill="none" stroke="#FFFFFF" stroke-width="3.5"/>
</svg>
"""


def main():
    write("images/tovira_logo.svg", LOGO)
    write("images/tovira_text_bold.svg", WORDMARK)
    for name, (label, colour) in FILE_TYPES.items():
        write(f"icons/file_extensions/{name}.svg", file_picture(label, colour))
    for short, full in SHORT_NAMES.items():
        label, colour = FILE_TYPES[full]
        write(f"icons/file_extensions/{short}.svg", file_picture(label, colour))
    write("social_media/gmail_logo.svg", GMAIL)
    write("social_media/outlook_logo.svg", OUTLOOK)


if __name__ == "__main__":
    main()
