#!/bin/sh
# Renders the tray icons from the logo: a 32 x 32 PNG and a multi-size ICO. Needs ImageMagick.
set -eu
cd "$(dirname "$0")/../../app/assets"
convert -background none -density 600 images/tovira_logo.svg -resize 32x32 -strip PNG32:launcher_icons/tovira_32x32.png
convert -background none -density 600 images/tovira_logo.svg -strip \
  \( -clone 0 -resize 16x16 \) \( -clone 0 -resize 32x32 \) \( -clone 0 -resize 48x48 \) \( -clone 0 -resize 256x256 \) \
  -delete 0 icons/tovira.ico
