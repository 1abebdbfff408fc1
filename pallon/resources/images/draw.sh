#!/bin/sh
# Draws the comparison library's images: each shape is drawn on a 32-point
# grid at 4x and scaled down to name.png (16x16) and name@2x.png (32x32).
# Single-colour shapes are tinted when shown; the "B" variants keep their colours.
set -e
cd "$(dirname "$0")"

draw() { # name, MVG primitives on the 32 grid
    convert -size 128x128 xc:none -draw "scale 4,4 $2" -filter Lanczos \
        \( +clone -resize 32x32 -strip -write "$1@2x.png" +delete \) -resize 16x16 -strip "$1.png"
}

K='fill black stroke none'
ring='fill none stroke black stroke-width 2.5 circle 16,16 16,4'
bars='rectangle 8,10 24,13.5 rectangle 8,18.5 24,22'
slash='stroke black stroke-width 3 line 21,5 11,27'
tri_l='polygon 6,16 22,6 22,26'
tri_r='polygon 26,16 10,6 10,26'

state() { # name, colour of the "B" variant, primitives
    draw "$1" "$K $3"
    draw "$1B" "fill $2 stroke none $(echo "$3" | sed "s/black/$2/g")"
}
state notSet '#8a8a8a' "fill none stroke black stroke-width 3 circle 16,16 16,7"
state equal '#1faa1f' "$K $bars"
state equal2 '#1faa1f' "$K $bars $ring"
state notequal '#d23c3c' "$K $bars $slash"
state onLeft '#3f6fe0' "$K $tri_l"
state onRight '#3f6fe0' "$K $tri_r"

round() { # name, colour, white glyph
    draw "$1" "fill $2 stroke none circle 16,16 16,2 fill white stroke white $3"
}
round roundRight '#2f7fe8' "stroke none polygon 25,16 16,8 16,13 8,13 8,19 16,19 16,24"
round roundLeft '#2f7fe8' "stroke none polygon 7,16 16,8 16,13 24,13 24,19 16,19 16,24"
round roundDelete '#e0403c' "stroke-width 3.5 line 10,10 22,22 line 22,10 10,22"
round roundCancel '#8a8a8a' "stroke none rectangle 8,14 24,18"
round ok16 '#28a745' "fill none stroke-width 3.5 polyline 9,16.5 14,21.5 23,11"
round error16 '#e0403c' "stroke none rectangle 14.5,7 17.5,19 rectangle 14.5,22 17.5,25"
round cancel16 '#8a8a8a' "stroke-width 3.5 line 10,10 22,22 line 22,10 10,22"
round clear16 '#9a9a9a' "stroke-width 3 line 11,11 21,21 line 21,11 11,21"

arrow_r='polygon 30,16 19,6 19,12 2,12 2,20 19,20 19,26'
arrow_l='polygon 2,16 13,6 13,12 30,12 30,20 13,20 13,26'
draw leftArrow "$K $arrow_l"
draw rightArrow "$K $arrow_r"
draw bothArrow "$K polygon 1,16 10,7 10,12.5 22,12.5 22,7 31,16 22,25 22,19.5 10,19.5 10,25"
draw mergeLeft "$K $arrow_l"
draw mergeRight "$K $arrow_r"
draw mergeDelete "fill none stroke black stroke-width 5 line 7,7 25,25 line 25,7 7,25"

draw changeBtn "$K polygon 30,10 22,3 22,7.5 6,7.5 6,12.5 22,12.5 22,17 polygon 2,22 10,15 10,19.5 26,19.5 26,24.5 10,24.5 10,29"
draw browse16 "$K polygon 3,8 12,8 15,11 29,11 29,26 3,26"
draw submenu16 "$K polygon 8,12 24,12 16,22"
draw info16 "fill none stroke black stroke-width 2.5 circle 16,16 16,3.5 fill black stroke none circle 16,10 16,8 rectangle 14.5,14 17.5,24"
