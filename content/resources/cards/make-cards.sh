#!/usr/bin/env bash
# Writes the SVG sources of the 52 card faces and the card back of the risk game into OUT, and
# OUT/pictures.txt listing them for the content build. A file is rewritten only when its text
# changes, so the build redoes only the cards that changed.
#   make-cards.sh OUT
set -euo pipefail
out="$1"
mkdir -p "$out"

# Suit pips, drawn in a 100 x 100 box.
pip_path() {
  case "$1" in
    Hearts) echo 'M50 90 C 22 66, 4 46, 14 26 C 24 8, 46 12, 50 32 C 54 12, 76 8, 86 26 C 96 46, 78 66, 50 90 Z' ;;
    Diamonds) echo 'M50 4 C 62 22, 76 38, 88 50 C 76 62, 62 78, 50 96 C 38 78, 24 62, 12 50 C 24 38, 38 22, 50 4 Z' ;;
    Spades) echo 'M50 6 C 64 28, 92 42, 90 64 C 88 82, 66 86, 55 72 C 56 82, 60 90, 68 95 L 32 95 C 40 90, 44 82, 45 72 C 34 86, 12 82, 10 64 C 8 42, 36 28, 50 6 Z' ;;
    Clubs) echo 'M50 10 A 19 19 0 0 1 64 42 A 19 19 0 1 1 58 74 C 58 84, 62 90, 68 95 L 32 95 C 38 90, 42 84, 42 74 A 19 19 0 1 1 36 42 A 19 19 0 0 1 50 10 Z' ;;
  esac
}
suit_colour() {
  case "$1" in
    Hearts|Diamonds) echo '#d0142c' ;;
    *) echo '#1a1a2a' ;;
  esac
}

write_if_changed() {
  local target="$1" tmp
  tmp="$(mktemp "$target.XXXXXX")"
  cat >"$tmp"
  if [ -f "$target" ] && cmp -s "$tmp" "$target"; then rm -f "$tmp"; else mv "$tmp" "$target"; fi
}

# Where the pips of a number card sit, as x,y pairs in the 140 x 196 card.
pip_layout() {
  case "$1" in
    2) echo "70,52 70,144" ;;
    3) echo "70,52 70,98 70,144" ;;
    4) echo "44,52 96,52 44,144 96,144" ;;
    5) echo "44,52 96,52 70,98 44,144 96,144" ;;
    6) echo "44,52 96,52 44,98 96,98 44,144 96,144" ;;
    7) echo "44,52 96,52 70,75 44,98 96,98 44,144 96,144" ;;
    8) echo "44,52 96,52 70,75 44,98 96,98 70,121 44,144 96,144" ;;
    9) echo "44,48 96,48 44,82 96,82 70,98 44,114 96,114 44,148 96,148" ;;
    10) echo "44,48 96,48 70,65 44,82 96,82 44,114 96,114 70,131 44,148 96,148" ;;
  esac
}

manifest=""
for suit in Diamonds Hearts Spades Clubs; do
  colour="$(suit_colour "$suit")"
  pip="$(pip_path "$suit")"
  for rank in A 2 3 4 5 6 7 8 9 10 J Q K; do
    body=""
    case "$rank" in
      A)
        body="    <use href=\"#pip\" transform=\"translate(34 62) scale(0.72)\"/>" ;;
      J|Q|K)
        case "$rank" in J) crown="#3a7ad8" ;; Q) crown="#c02a8a" ;; K) crown="#e0a000" ;; esac
        body="    <rect x=\"30\" y=\"38\" width=\"80\" height=\"120\" rx=\"8\" fill=\"url(#panel)\" stroke=\"$colour\" stroke-width=\"2.5\"/>
    <path d=\"M46 76 L 52 56 L 62 68 L 70 50 L 78 68 L 88 56 L 94 76 Z\" fill=\"$crown\" stroke=\"#4a3000\" stroke-width=\"2\" stroke-linejoin=\"round\"/>
    <text x=\"70\" y=\"128\" font-family=\"DejaVu Serif\" font-weight=\"bold\" font-size=\"50\" text-anchor=\"middle\" fill=\"$colour\">$rank</text>
    <use href=\"#pip\" transform=\"translate(58 132) scale(0.24)\"/>" ;;
      *)
        for xy in $(pip_layout "$rank"); do
          x="${xy%,*}"; y="${xy#*,}"
          body+="    <use href=\"#pip\" transform=\"translate($((x - 13)) $((y - 13))) scale(0.26)\"/>"$'\n'
        done
        body="${body%$'\n'}" ;;
    esac
    write_if_changed "$out/${suit}_$rank.svg" <<SVG
<svg xmlns="http://www.w3.org/2000/svg" width="140" height="196" viewBox="0 0 140 196">
  <defs>
    <path id="pip" d="$pip" fill="$colour"/>
    <linearGradient id="face" x1="0" y1="0" x2="0" y2="1">
      <stop offset="0" stop-color="#ffffff"/>
      <stop offset="1" stop-color="#eeeae0"/>
    </linearGradient>
    <linearGradient id="panel" x1="0" y1="0" x2="1" y2="1">
      <stop offset="0" stop-color="#fff8e0"/>
      <stop offset="1" stop-color="#f0dca8"/>
    </linearGradient>
  </defs>
  <rect x="2" y="2" width="136" height="192" rx="12" fill="url(#face)" stroke="#8a8478" stroke-width="2.5"/>
  <g fill="$colour">
    <text x="16" y="30" font-family="DejaVu Sans" font-weight="bold" font-size="22" text-anchor="middle">$rank</text>
    <use href="#pip" transform="translate(8 34) scale(0.16)"/>
    <g transform="rotate(180 70 98)">
      <text x="16" y="30" font-family="DejaVu Sans" font-weight="bold" font-size="22" text-anchor="middle">$rank</text>
      <use href="#pip" transform="translate(8 34) scale(0.16)"/>
    </g>
  </g>
$body
</svg>
SVG
    manifest+="Cards/${suit}_$rank $out/${suit}_$rank.svg 140 196 still"$'\n'
  done
done

write_if_changed "$out/FaceDown.svg" <<'SVG'
<svg xmlns="http://www.w3.org/2000/svg" width="140" height="196" viewBox="0 0 140 196">
  <defs>
    <pattern id="lattice" width="16" height="16" patternUnits="userSpaceOnUse" patternTransform="rotate(45)">
      <rect width="16" height="16" fill="#1a2a7a"/>
      <path d="M0 8 L 16 8 M8 0 L 8 16" stroke="#3a5ad0" stroke-width="2"/>
      <circle cx="8" cy="8" r="2" fill="#ffd860"/>
    </pattern>
    <radialGradient id="glow" cx="0.5" cy="0.5" r="0.5">
      <stop offset="0" stop-color="#ffe890"/>
      <stop offset="1" stop-color="#c88a00"/>
    </radialGradient>
  </defs>
  <rect x="2" y="2" width="136" height="192" rx="12" fill="#f4f0e6" stroke="#8a8478" stroke-width="2.5"/>
  <rect x="10" y="10" width="120" height="176" rx="8" fill="url(#lattice)" stroke="#0a1440" stroke-width="2"/>
  <circle cx="70" cy="98" r="30" fill="#0a1440" stroke="url(#glow)" stroke-width="5"/>
  <text x="70" y="114" font-family="DejaVu Serif" font-weight="bold" font-size="46" text-anchor="middle"
        fill="url(#glow)">9</text>
</svg>
SVG
manifest+="Cards/FaceDown $out/FaceDown.svg 140 196 still"$'\n'
printf '%s' "$manifest" | write_if_changed "$out/pictures.txt"
