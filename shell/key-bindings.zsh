# siftkit for zsh: Ctrl-T picks paths below the current directory with the
# interactive siftkit-host (Tab marks several) and inserts them, quoted, at
# the cursor.
#
#   source /path/to/siftkit/shell/key-bindings.zsh
#
# SIFTKIT_HOST names the host (default: siftkit-host on PATH);
# SIFTKIT_CTRL_T_COMMAND lists the candidates, NUL-separated (default: find
# below ., .git directories left out).

siftkit-file-widget() {
  local list=${SIFTKIT_CTRL_T_COMMAND:-"command find . -mindepth 1 -name .git -prune -o -printf '%P\\0' 2>/dev/null"}
  local -a picked
  picked=("${(@0)$(eval "$list" | command ${SIFTKIT_HOST:-siftkit-host} --interactive --stdin --multi --read0 --print0)}")
  # The output ends with a NUL: drop the empty word after it.
  picked=(${picked:#})
  if (( ${#picked} )); then
    # (@q): each entry quoted as a word of its own, then joined by blanks.
    LBUFFER+="${(j: :)${(@q)picked}} "
  fi
  zle reset-prompt
}

zle -N siftkit-file-widget
bindkey -M emacs '^T' siftkit-file-widget
bindkey -M viins '^T' siftkit-file-widget
bindkey -M vicmd '^T' siftkit-file-widget
