#!/bin/bash
# Regenerates the codec fixtures with real tools (ImageMagick, cwebp, cjpeg, Little CMS) and the
# pixels ImageMagick decodes from them (*.expected.rgba: 8-bit RGBA, stored orientation).
# Needs imagemagick, webp, libjpeg-turbo-progs, liblcms2-dev, libjpeg62-turbo-dev.
set -euo pipefail
cd "$(dirname "$0")"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
W=32
H=24

gcc -O1 -o "$tmp/make_profiles" make_profiles.c -llcms2 -ljpeg -lm

convert -size ${W}x${H} xc: -sparse-color bilinear '0,0 red 31,0 yellow 0,23 blue 31,23 lime' \
  -strip -depth 8 PNG24:"$tmp/src.png"
convert "$tmp/src.png" -alpha set -channel A -fx 'i/w' +channel -strip PNG32:rgba.png
convert "$tmp/src.png" -colorspace CMYK -depth 8 cmyk:"$tmp/src.cmyk"
"$tmp/make_profiles" . "$tmp/src.cmyk" $W $H

# PNG
convert -size ${W}x${H} gradient:black-white -colorspace Gray -depth 16 -strip \
  -define png:color-type=0 -define png:bit-depth=16 PNG:gray16.png
convert rgba.png -channel A -threshold 50% +channel -colors 16 -strip PNG8:palette_trns.png
convert "$tmp/src.png" -gamma 1 -set gamma 0.45455 PNG24:"$tmp/gama.png"
python3 keep_png_chunks.py "$tmp/gama.png" gama.png gAMA
convert "$tmp/src.png" -gamma 1 -set gamma 0.45455 -red-primary 0.68,0.32 -green-primary 0.265,0.69 \
  -blue-primary 0.15,0.06 -white-point 0.3127,0.329 PNG24:"$tmp/gama_chrm.png"
python3 keep_png_chunks.py "$tmp/gama_chrm.png" gama_chrm.png gAMA,cHRM
convert "$tmp/src.png" -profile p3.icc PNG24:iccp.png
convert "$tmp/src.png" -interlace PNG -strip PNG24:interlaced.png

# JPEG
convert "$tmp/src.png" ppm:- | cjpeg -quality 92 > baseline.jpg
python3 add_exif.py baseline.jpg "$tmp/exif1.jpg"
orients=(top-left top-right bottom-right bottom-left left-top right-top right-bottom left-bottom)
for i in 1 3 6 8; do
  convert "$tmp/exif1.jpg" -orient "${orients[$((i - 1))]}" exif$i.jpg
done
convert "$tmp/src.png" -colorspace CMYK -quality 95 cmyk.jpg
convert cmyk.jpg -profile cmyk.icc cmyk_icc.jpg

# WebP
convert "$tmp/src.png" \( +clone -fx 'i<16?0:1' \) -alpha off -compose CopyOpacity -composite \
  -strip PNG32:"$tmp/under.png"
cwebp -quiet -lossless -exact "$tmp/under.png" -o lossless_exact.webp
convert "$tmp/under.png" rgba:"$tmp/under.rgba"
cp "$tmp/under.rgba" lossless_exact.source.rgba
cwebp -quiet -q 90 "$tmp/src.png" -o lossy.webp
cwebp -quiet -q 90 -metadata icc iccp.png -o icc.webp
cwebp -quiet -q 90 -metadata exif exif6.jpg -o exif6.webp

# System codec formats
convert rgba.png -channel A -threshold 50% +channel -colors 32 frame.gif
convert "$tmp/src.png" BMP3:rgb24.bmp
convert "$tmp/src.png" -type palette -colors 16 BMP3:pal8.bmp
convert rgba.png BMP:rgba32.bmp
convert "$tmp/src.png" -type palette -colors 16 -compress RLE BMP3:rle8.bmp
convert "$tmp/src.png" -compress lzw rgb.tiff
convert "$tmp/src.png" -orient right-top orient6.tiff
convert "$tmp/src.png" -profile p3.icc icc.tiff

# What ImageMagick decodes (no colour management unless named).
for f in rgba.png gray16.png palette_trns.png gama.png gama_chrm.png iccp.png interlaced.png \
         baseline.jpg exif6.jpg lossy.webp icc.webp frame.gif rgb24.bmp pal8.bmp rgba32.bmp rle8.bmp \
         rgb.tiff orient6.tiff icc.tiff exif6.webp; do
  convert "$f" -depth 8 -alpha on rgba:"$f.expected.rgba"
done
convert cmyk.jpg -colorspace sRGB -depth 8 -alpha on rgba:cmyk.jpg.expected.rgba
convert ycck.jpg -colorspace sRGB -depth 8 -alpha on rgba:ycck.jpg.expected.rgba
convert cmyk_icc.jpg -profile srgb.icc -depth 8 -alpha on rgba:cmyk_icc.jpg.expected.rgba
convert ycck_icc.jpg -profile srgb.icc -depth 8 -alpha on rgba:ycck_icc.jpg.expected.rgba
convert iccp.png -profile srgb.icc -depth 8 -alpha on rgba:iccp.png.srgb.expected.rgba
