#!/usr/bin/env bash
# Generates the demo school's sample media into demo/school/media/ (not committed):
#   video/lesson-a.flv, video/lesson-b.flv  H.264/AAC FLV with a keyframe index, one keyframe a second
#   video/lesson-big.flv                    the same kind, ~70 MB: more than one media-server connection carries
#   doc/<id>/page<N>.swf                    document pages (make_swf.py)
#   xml/lesson-15.xml                       page cues of the three-screen lesson
#   logo.png                                the play logo
# Idempotent: does nothing when the stamp matches this script, the page generator and ffmpeg.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
media=${1:-$here/media}
stamp="$media/.stamp"

want_stamp=$( { cat "$here/make_media.sh" "$here/make_swf.py"; ffmpeg -hide_banner -version | head -1; } | sha256sum | cut -d' ' -f1)
if [ -f "$stamp" ] && [ "$(cat "$stamp")" = "$want_stamp" ]; then
  exit 0
fi

echo "make_media: generating sample media in $media"
rm -f "$stamp"
mkdir -p "$media/video" "$media/doc" "$media/xml"

# Writes to a temporary name first, so an interrupted run never leaves a half file in place.
video() {  # name seconds size rate-options pattern tone [filter]
  local out="$media/video/$1" tmp="$media/video/.$1.tmp.flv"
  ffmpeg -hide_banner -loglevel error -nostdin -y \
    -f lavfi -i "$5=size=$3:rate=25:duration=$2${7:+,$7}" \
    -f lavfi -i "sine=frequency=$6:sample_rate=44100:duration=$2" \
    -c:v libx264 -preset ultrafast -pix_fmt yuv420p $4 \
    -g 25 -keyint_min 25 -sc_threshold 0 \
    -c:a aac -b:a 64k -shortest \
    -flvflags add_keyframe_index -f flv "$tmp"
  mv "$tmp" "$out"
}
# lesson-a is the larger file: in a ten-second speed test only the fastest data centre finishes it.
video lesson-a.flv 20 640x360 "-b:v 800k -maxrate 800k -bufsize 800k" testsrc2 440
video lesson-b.flv 8 320x240 "-b:v 300k -maxrate 300k -bufsize 300k" testsrc 660
# Moving noise at a high quality setting makes a large file in a few seconds of encoding:
# 20 s of about 28 Mbit/s, so one connection's 50 MiB ends about 15 s in.
video lesson-big.flv 20 640x360 "-crf 20" testsrc2 550 "noise=alls=40:allf=t"

document() {  # id pages palette
  mkdir -p "$media/doc/$1"
  for ((page = 1; page <= $2; page++)); do
    python3 "$here/make_swf.py" "$media/doc/$1/.page$page.tmp" "$page" "$3"
    mv "$media/doc/$1/.page$page.tmp" "$media/doc/$1/page$page.swf"
  done
}
document 13 1 0
document 14 3 1
document 16 3 2
document 32 4 3
document 52 2 4

# The three-screen lesson 15: video lesson-b (8 s) beside document 16, a page every few seconds.
cat > "$media/xml/.lesson-15.tmp" <<'XML'
<?xml version="1.0" encoding="UTF-8"?>
<lesson id="15" courseId="101" title="三分屏：函数 Three-screen: functions">
  <video file="lesson-b.flv" duration="8"/>
  <document pages="3">
    <page number="1" file="page1.swf" start="0"/>
    <page number="2" file="page2.swf" start="3"/>
    <page number="3" file="page3.swf" start="6"/>
  </document>
</lesson>
XML
mv "$media/xml/.lesson-15.tmp" "$media/xml/lesson-15.xml"

# The school's name on its colour; a plain colour where ffmpeg cannot draw text.
ffmpeg -hide_banner -loglevel error -nostdin -y -f lavfi -i "color=c=0x1f5fa8:size=96x32" \
  -vf "drawtext=text='Demo School':fontcolor=white:fontsize=14:x=(w-text_w)/2:y=(h-text_h)/2" \
  -frames:v 1 "$media/.logo.tmp.png" 2>/dev/null ||
  ffmpeg -hide_banner -loglevel error -nostdin -y -f lavfi -i "color=c=0x1f5fa8:size=96x32" -frames:v 1 "$media/.logo.tmp.png"
mv "$media/.logo.tmp.png" "$media/logo.png"

echo "$want_stamp" > "$stamp"
