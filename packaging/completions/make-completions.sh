#!/usr/bin/env bash
# Writes wavro-cli's completion for bash and zsh from its own --help, so that every option the
# program takes is offered: make-completions.sh WAVRO-CLI OUTPUT-FOLDER.
# An option line of the help is "  -t, --type TYPE   text"; its values are completed when the
# value's name lists them ("track|album") or the text starts with them ("wav | l3wav | mp3"),
# a FILE, PATH or LIST as a file, and any other value not at all. The values the settings
# dialogs fix (bit rates, qualities, profile and format tags) are written out here.
set -euo pipefail
cli=$1
out=$2
mkdir -p "$out"

# option, short option, value name, values (space-separated), text; separated by US (0x1f)
table=$("$cli" --help | awk '
  /^ +(-[a-zA-Z0-9], )?--[a-z0-9-]+/ {
    line = $0; sub(/^ +/, "", line)
    short = ""
    if (line ~ /^-[a-zA-Z0-9], /) { short = substr(line, 1, 2); line = substr(line, 5) }
    split(line, w, / +/); opt = w[1]
    rest = substr(line, length(opt) + 1); sub(/^ /, "", rest)
    meta = ""
    if (rest !~ /^ / && rest != "") { meta = rest; sub(/ .*/, "", meta); rest = substr(rest, length(meta) + 1) }
    sub(/^ +/, "", rest)
    values = ""
    if (meta ~ /^\[?[a-z0-9]+(\|[a-z0-9]+)+\]?$/) { values = meta; gsub(/[][]/, "", values); gsub(/\|/, " ", values) }
    else if (rest ~ /^[a-z0-9]+( \| [a-z0-9]+)+/) { values = rest; sub(/ \(.*/, "", values); gsub(/ \| /, " ", values); sub(/[^a-z0-9 ].*/, "", values) }
    if (seen[opt]++) next
    printf "%s\037%s\037%s\037%s\037%s\n", opt, short, meta, values, rest
  }')

fixed_value() {  # option -> its values when the help gives them as text
  case $1 in
    --mp3-bitrate) echo "32 40 48 56 64 80 96 112 128 160 192 224 256 320" ;;
    --mp3-vbr) echo "0 1 2 3 4 5 6 7 8 9" ;;
    --mp3-vbr-bitrate) echo "8 16 24 32 40 48 56 64 80 96 112 128 144 160" ;;
    --wma) echo "v4: v7: prx:" ;;
    --wav-format) echo "pcm: ima-adpcm: ms-adpcm: alaw: mulaw: gsm610: mp3:" ;;
  esac
}

# ---- bash ---------------------------------------------------------------------------------------
{
  echo "# bash completion for wavro-cli, made from its --help"
  echo
  echo "_wavro_cli() {"
  echo '  local cur=${COMP_WORDS[COMP_CWORD]} prev='
  echo '  ((COMP_CWORD > 0)) && prev=${COMP_WORDS[COMP_CWORD - 1]}'
  echo "  local IFS=\$'\\n'"
  echo '  case $prev in'
  while IFS=$'\037' read -r opt short meta values text; do
    [[ -n $meta ]] || continue
    names=$opt
    [[ -n $short ]] && names="$short | $opt"
    fixed=$(fixed_value "$opt")
    [[ -n $fixed ]] && values=$fixed
    if [[ -n $values ]]; then
      echo "    $names)"
      echo "      COMPREPLY=(\$(compgen -W \"\$(printf '%s\\n' $values)\" -- \"\$cur\"))"
      [[ $values == *: ]] && echo "      compopt -o nospace 2>/dev/null"
      echo "      return ;;"
    elif [[ $meta == FILE || $meta == PATH || $meta == LIST ]]; then
      echo "    $names)"
      echo "      compopt -o filenames 2>/dev/null"
      echo "      COMPREPLY=(\$(compgen -f -- \"\$cur\"))"
      echo "      return ;;"
    elif [[ $meta != \[* ]]; then
      echo "    $names) return ;;"
    fi
  done <<<"$table"
  echo '  esac'
  echo '  if [[ $cur == -* ]]; then'
  printf '    COMPREPLY=($(compgen -W "$(printf '"'"'%%s\\n'"'"
  while IFS=$'\037' read -r opt short meta values text; do
    printf ' %s' ${short:+"$short"} "$opt"
  done <<<"$table"
  printf ')" -- "$cur"))\n'
  echo '    return'
  echo '  fi'
  echo '  compopt -o filenames 2>/dev/null'
  echo '  COMPREPLY=($(compgen -f -- "$cur"))'
  echo '}'
  echo 'complete -F _wavro_cli wavro-cli'
} >"$out/wavro-cli.bash"

# ---- zsh ----------------------------------------------------------------------------------------
zquote() { sed -e "s/'/'\\\\''/g" -e 's/\[/\\[/g' -e 's/\]/\\]/g' -e 's/:/\\:/g' <<<"$1"; }
{
  echo "#compdef wavro-cli"
  echo "# zsh completion for wavro-cli, made from its --help"
  echo
  echo "_arguments -s -S \\"
  while IFS=$'\037' read -r opt short meta values text; do
    text=$(zquote "${text%%(*}")
    text=${text%% }
    fixed=$(fixed_value "$opt")
    [[ -n $fixed ]] && values=$fixed
    action=
    if [[ -n $meta ]]; then
      if [[ -n $values ]]; then
        action=":${meta//:/\\:}:($(zquote "$values"))"
      elif [[ $meta == FILE || $meta == PATH || $meta == LIST ]]; then
        action=":${meta}:_files"
      else
        action=":$(zquote "$meta"):"
      fi
      [[ $meta == \[* ]] && action=":${action}"
    fi
    if [[ $opt == --help || $opt == --version ]]; then
      exclusion="(- *)"
    elif [[ -n $short ]]; then
      exclusion="($short $opt)"
    else
      exclusion=""
    fi
    if [[ -n $short ]]; then
      echo "  '$exclusion'{$short,$opt}'[$text]$action' \\"
    else
      echo "  '$exclusion$opt[$text]$action' \\"
    fi
  done <<<"$table"
  echo "  '*:input:_files'"
} >"$out/_wavro-cli"
