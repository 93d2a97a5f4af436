# siftkit for bash, three keys around the interactive siftkit-host:
#   Ctrl-T  picks paths below the current directory (Tab marks several) and
#           inserts them, quoted, at the cursor;
#   Alt-C   picks a folder below the current directory and changes into it;
#   Ctrl-R  picks a command from the history and puts it on the command line
#           (not run: Enter runs it).
#
#   source /path/to/siftkit/shell/key-bindings.bash
#
# SIFTKIT_HOST names the host (default: siftkit-host on PATH);
# SIFTKIT_CTRL_T_COMMAND and SIFTKIT_ALT_C_COMMAND list the candidates,
# NUL-separated (default: find below ., .git directories left out).

__siftkit_host() {
  command "${SIFTKIT_HOST:-siftkit-host}" --interactive --stdin --read0 --print0 "$@"
}

__siftkit_pick() {
  local list=${SIFTKIT_CTRL_T_COMMAND:-"command find . -mindepth 1 -name .git -prune -o -printf '%P\\0' 2>/dev/null"}
  local item picked=""
  while IFS= read -r -d '' item; do
    picked+="$(printf '%q' "$item") "
  done < <(eval "$list" | __siftkit_host --multi)
  READLINE_LINE="${READLINE_LINE:0:READLINE_POINT}${picked}${READLINE_LINE:READLINE_POINT}"
  READLINE_POINT=$((READLINE_POINT + ${#picked}))
}

# Alt-C runs three keys: the pick (which changes the directory), then an
# accept-line of the emptied command line, so that the prompt is drawn anew
# for the new directory (bash expands it only for a new line), and last the
# user's line put back. When nothing was picked the middle key does nothing.
__siftkit_cd() {
  local list=${SIFTKIT_ALT_C_COMMAND:-"command find . -mindepth 1 -name .git -prune -o -type d -printf '%P\\0' \
    2>/dev/null"}
  local dir="" accept=false
  IFS= read -r -d '' dir < <(eval "$list" | __siftkit_host)
  if [[ -n $dir ]]; then
    # ./ keeps CDPATH and a leading - out of it.
    [[ $dir == /* ]] || dir=./$dir
    builtin cd -- "$dir" && accept=true
  fi
  __siftkit_saved_line=$READLINE_LINE __siftkit_saved_point=$READLINE_POINT
  if $accept; then
    READLINE_LINE="" READLINE_POINT=0
    __siftkit_bind_accept accept-line
  else
    __siftkit_saved_line=""
    __siftkit_bind_accept ""
  fi
}

__siftkit_cd_restore() {
  if [[ -n $__siftkit_saved_line ]]; then
    READLINE_LINE=$__siftkit_saved_line READLINE_POINT=$__siftkit_saved_point
  fi
  __siftkit_saved_line=""
}

# The middle key of Alt-C: accept-line, or nothing.
__siftkit_bind_accept() {
  local map
  for map in emacs-standard vi-command vi-insert; do
    if [[ -n $1 ]]; then
      bind -m "$map" "\"\\e[5401~\": $1"
    else
      bind -m "$map" -x '"\e[5401~": :'
    fi
  done
}

# Each history entry once, the most recent first. fc -ln starts every entry
# with a tab and a blank (or * when edited); the other lines of a command
# that spans several belong to the entry above them. In a subshell fc leaves
# out the last entry unless the range names it (-0).
__siftkit_history_list() {
  local out line entry="" started=false
  local -a lines
  local -A seen=()
  out=$(HISTTIMEFORMAT='' builtin fc -lnr -2147483648 -0 2>/dev/null) || return 0
  mapfile -t lines <<<"$out"
  for line in "${lines[@]}" $'\t '; do
    if [[ $line == $'\t'* ]]; then
      if $started && [[ -n $entry && -z ${seen[$entry]+x} ]]; then
        seen[$entry]=1
        printf '%s\0' "$entry"
      fi
      entry=${line:2} started=true
    else
      entry+=$'\n'$line
    fi
  done
}

# The filter starts as *, the whole command: a name is what follows the last
# slash, and in a command that is seldom what one looks for.
__siftkit_history() {
  local picked=""
  IFS= read -r -d '' picked < <(__siftkit_history_list | __siftkit_host --query "*")
  if [[ -n $picked ]]; then
    READLINE_LINE=$picked
    READLINE_POINT=${#picked}
  fi
}

for __siftkit_map in emacs-standard vi-command vi-insert; do
  bind -m "$__siftkit_map" -x '"\C-t": __siftkit_pick'
  bind -m "$__siftkit_map" -x '"\C-r": __siftkit_history'
  bind -m "$__siftkit_map" -x '"\e[5400~": __siftkit_cd'
  bind -m "$__siftkit_map" -x '"\e[5402~": __siftkit_cd_restore'
  bind -m "$__siftkit_map" '"\ec": "\e[5400~\e[5401~\e[5402~"'
done
unset __siftkit_map
__siftkit_bind_accept ""
