#!/usr/bin/env bash
# Draws the program's icons and pictures with ImageMagick into resources/.
# Toolbar icons are dark shapes on a transparent ground: the program keeps only
# their alpha channel and fills it with the theme's icon colour.
# Run from anywhere: resources/artwork/make_artwork.sh
set -euo pipefail
res=$(cd "$(dirname "$0")/.." && pwd)
png=$res/png
mkdir -p "$png/messagebox" "$png/tree_flags" "$res/icons"
ink='#111827'
base=(-size 64x64 xc:none -fill none -stroke "$ink" -strokewidth 5)
icon() { local name=$1; shift; convert "${base[@]}" "$@" -strip "PNG32:$png/$name.png"; }

# document outline shared by "create" and "close config"
doc=(-draw "polyline 14,6 38,6 50,18 50,58 14,58 14,6" -draw "polyline 38,6 38,18 50,18")
icon create "${doc[@]}" -draw "line 32,30 32,48" -draw "line 23,39 41,39"
icon "close config" "${doc[@]}" -draw "line 24,30 40,46" -draw "line 40,30 24,46"
icon load -draw "polyline 6,16 24,16 30,22 58,22 58,54 6,54 6,16" -draw "line 6,30 58,30"
icon save -draw "polyline 8,8 48,8 56,16 56,56 8,56 8,8" -draw "rectangle 20,8 42,22" \
     -fill "$ink" -draw "rectangle 18,36 46,56"
icon "to excel" -draw "rectangle 6,10 40,54" -draw "line 6,25 40,25" -draw "line 6,40 40,40" \
     -draw "line 23,10 23,54" -draw "line 44,32 60,32" -draw "polyline 53,25 60,32 53,39"
icon imp_from_xsl -draw "rectangle 24,10 58,54" -draw "line 24,25 58,25" -draw "line 24,40 58,40" \
     -draw "line 41,10 41,54" -draw "line 4,32 19,32" -draw "polyline 12,25 19,32 12,39"
icon check -draw "circle 28,28 28,8" -draw "line 43,43 58,58" -draw "polyline 19,28 26,35 38,21"
icon download -draw "line 32,6 32,40" -draw "polyline 20,28 32,40 44,28" -draw "line 8,42 8,56" -draw "line 8,56 56,56" -draw "line 56,56 56,42"
icon upload -draw "line 32,40 32,6" -draw "polyline 20,18 32,6 44,18" -draw "line 8,42 8,56" -draw "line 8,56 56,56" -draw "line 56,56 56,42"
icon reboot -draw "arc 10,12 54,56 -50,230" -draw "line 32,6 32,32"
icon recent -draw "circle 32,32 32,6" -draw "polyline 32,16 32,32 44,40"
icon clear_log -draw "line 10,14 54,14" -draw "polyline 24,14 24,7 40,7 40,14" \
     -draw "polyline 15,14 19,58 45,58 49,14" -draw "line 27,24 27,48" -draw "line 37,24 37,48"

# message box pictures (coloured, 96 x 96)
badge() { # name colour shape-args...
  local name=$1 colour=$2; shift 2
  convert -size 96x96 xc:none -fill "$colour" -stroke none "$@" -strip "PNG32:$png/messagebox/$name.png"; }
glyph=(-fill white -font DejaVu-Sans-Bold -pointsize 58 -gravity center)
badge info '#2563eb' -draw "circle 48,48 48,4" "${glyph[@]}" -annotate +0+2 'i'
badge askyesno '#4a6984' -draw "circle 48,48 48,4" "${glyph[@]}" -annotate +0+2 '?'
badge askyesnocancel '#7c5cff' -draw "circle 48,48 48,4" "${glyph[@]}" -annotate +0+2 '?'
convert -size 96x96 xc:none -fill '#f59e0b' -stroke '#f59e0b' -strokewidth 6 \
        -draw "polygon 48,8 90,86 6,86" "${glyph[@]}" -pointsize 52 -stroke none -annotate +0+10 '!' \
        -strip "PNG32:$png/messagebox/warning.png"
convert -size 96x96 xc:none -fill '#dc2626' -draw "circle 48,48 48,4" -stroke white -strokewidth 10 \
        -draw "line 32,32 64,64" -draw "line 64,32 32,64" \
        -strip "PNG32:$png/messagebox/error.png"

# signal-tree marks (16 x 16)
flag() { local name=$1; shift; convert -size 16x16 xc:none "$@" -strip "PNG32:$png/tree_flags/$name.png"; }
box=(-fill white -stroke '#6b7280' -strokewidth 1 -draw "rectangle 1,1 14,14")
flag no_select "${box[@]}"
flag part_select "${box[@]}" -fill '#4a6984' -stroke none -draw "rectangle 5,5 10,10"
flag full_select -fill '#4a6984' -stroke '#365066' -strokewidth 1 -draw "rectangle 1,1 14,14" \
     -fill none -stroke white -strokewidth 2 -draw "polyline 4,8 7,11 12,4"
flag busy_select -fill '#d97706' -stroke '#92400e' -strokewidth 1 -draw "circle 7.5,7.5 7.5,1.5"

# program logo: a relay's trip bolt on a rounded square
convert -size 256x256 xc:none -fill '#4a6984' -draw "roundrectangle 8,8 248,248 48,48" \
        -fill '#7c5cff' -draw "roundrectangle 8,150 248,248 48,48" -draw "rectangle 8,150 248,200" \
        -fill white -stroke none -draw "polygon 146,28 70,140 120,140 104,228 186,108 134,108" \
        -strip "PNG32:$png/logo.png"
convert "$png/logo.png" -define icon:auto-resize=64,48,32,16 "$res/icons/logo.ico"

# start screen pictures
screen() { # name background foreground muted accent
  convert -size 1200x700 xc:"$2" \
    -fill "$5" -draw "roundrectangle 460,150 740,430 56,56" \
    -fill white -draw "polygon 620,180 520,330 585,330 565,410 675,250 607,250" \
    -fill "$3" -font DejaVu-Sans-Bold -pointsize 52 -gravity north -annotate +0+470 'VELT Korvex Tool' \
    -fill "$4" -font DejaVu-Sans -pointsize 26 -annotate +0+550 'IEC 61850  ·  IEC 60870-5-104' \
    -fill none -stroke "$4" -strokewidth 2 -draw "line 420,610 780,610" \
    -strip -colors 64 "PNG8:$png/$1.png"
}
screen screen_light '#f3f4f6' '#111827' '#6b7280' '#4a6984'
screen screen_dark '#0f1117' '#f3f4f6' '#9ca3af' '#7c5cff'
