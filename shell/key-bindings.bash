# siftkit for bash: Ctrl-T picks paths below the current directory with the
# interactive siftkit-host (Tab marks several) and inserts them, quoted, at
# the cursor.
#
#   source /path/to/siftkit/shell/key-bindings.bash
#
# SIFTKIT_HOST names the host (default: siftkit-host on PATH);
# SIFTKIT_CTRL_T_COMMAND lists the candidates, NUL-separated (default: find
# below ., .git directories left out).

__siftkit_pick() {
  local list=${SIFTKIT_CTRL_T_COMMAND:-"command find . -mindepth 1 -name .git -prune -o -printf '%P\\0' 2>/dev/null"}
  local item picked=""
  while IFS= read -r -d '' item; do
    picked+="$(printf '%q' "$item") "
  done < <(eval "$list" | command "${SIFTKIT_HOST:-siftkit-host}" --interactive --stdin --multi --read0 --print0)
  READLINE_LINE="${READLINE_LINE:0:READLINE_POINT}${picked}${READLINE_LINE:READLINE_POINT}"
  READLINE_POINT=$((READLINE_POINT + ${#picked}))
}

bind -m emacs-standard -x '"\C-t": __siftkit_pick'
bind -m vi-command -x '"\C-t": __siftkit_pick'
bind -m vi-insert -x '"\C-t": __siftkit_pick'
