#!/usr/bin/env bash
# Renders the application icon's PNG sizes (hicolor/<N>x<N>/apps/org.quillnote.Quillnote.png) from the SVG
# drawings beside this script, with rsvg-convert (Debian package librsvg2-bin). The PNGs are committed; run
# this after changing a drawing. The 16-pixel size comes from its own drawing, the others from the main one.
set -euo pipefail
cd "$(dirname "$0")"
id=org.quillnote.Quillnote
for size in 16 24 32 48 64 128 256; do
  source=$id.svg
  [ "$size" -eq 16 ] && source=$id-16.svg
  mkdir -p "hicolor/${size}x${size}/apps"
  rsvg-convert --width "$size" --height "$size" "$source" --output "hicolor/${size}x${size}/apps/$id.png"
done
