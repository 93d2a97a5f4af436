#!/bin/sh
# Builds the benchmark corpus: real path names from this machine's own file
# tree, cut or repeated to a fixed count so that figures compare across
# machines, plus generated Chinese and Korean names.
# Usage: bench/corpus.sh [DIR]   (default build/corpus; files already there are kept)
#   DIR/names.txt    500,000 full paths from `find / -xdev`, sorted, UTF-8
#   DIR/chinese.txt  500,000 generated paths with names of CJK ideographs
#   DIR/korean.txt   500,000 generated paths with names of Hangul syllables
set -eu
here=$(cd "$(dirname "$0")/.." && pwd)
dir=${1:-$here/build/corpus}
count=500000
mkdir -p "$dir"

if [ ! -s "$dir/names.txt" ]; then
  # Bytes, not characters: names in any encoding pass through unchanged.
  # head stops find early on a large tree.
  find / -xdev 2>/dev/null | head -n "$count" | LC_ALL=C sort >"$dir/names.tmp" || true
  if [ ! -s "$dir/names.tmp" ]; then
    echo "corpus.sh: find / -xdev gave no names" >&2
    exit 2
  fi
  LC_ALL=C awk -v n="$count" '{ line[NR] = $0 } END { for (i = 0; i < n; i++) print line[i % NR + 1] }' \
    "$dir/names.tmp" >"$dir/names.txt"
  rm -f "$dir/names.tmp"
fi

# Names of 1 to 8 characters from [first, last], some with a Latin part, in a
# few folders, under the extensions found in real listings. The seed is fixed.
generate() { # FILE FIRST LAST SEED FOLDERS
  [ -s "$1" ] && return 0
  LC_ALL=C awk -v n="$count" -v first="$2" -v last="$3" -v seed="$4" -v folders="$5" '
    function utf8(cp) {
      if (cp < 128) return sprintf("%c", cp)
      if (cp < 2048) return sprintf("%c%c", 192 + int(cp / 64), 128 + cp % 64)
      return sprintf("%c%c%c", 224 + int(cp / 4096), 128 + int(cp / 64) % 64, 128 + cp % 64)
    }
    BEGIN {
      srand(seed)
      nf = split(folders, folder, " ")
      ne = split(".txt .pdf .jpg .docx .xlsx .mp3 .zip .png", ext, " ")
      nl = split("report v2 final 2023 backup IMG copy", latin, " ")
      span = last - first + 1
      for (i = 0; i < n; i++) {
        name = ""
        for (k = 1 + int(rand() * 8); k > 0; k--) name = name utf8(first + int(rand() * span))
        if (rand() < 0.2) name = name "_" latin[1 + int(rand() * nl)]
        print "/home/user/" utf8s(folder[1 + int(rand() * nf)]) "/" name ext[1 + int(rand() * ne)]
      }
    }
    # Folder names are given as code points joined with commas.
    function utf8s(list,   parts, m, j, s) {
      m = split(list, parts, ",")
      s = ""
      for (j = 1; j <= m; j++) s = s utf8(parts[j] + 0)
      return s
    }' >"$1.tmp"
  mv "$1.tmp" "$1"
}

# 文档 下载 图片 桌面 / 문서 다운로드 사진 바탕화면
generate "$dir/chinese.txt" 19968 40869 4 "25991,26723 19979,36733 22270,29255 26700,38754"
generate "$dir/korean.txt" 44032 55203 12 "47928,49436 45796,50868,47196,46300 49324,51652 48148,53461,54868,47732"
wc -l "$dir/names.txt" "$dir/chinese.txt" "$dir/korean.txt" | sed 's/^/corpus.sh: /'
