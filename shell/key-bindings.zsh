# siftkit for zsh, three keys around the interactive siftkit-host:
#   Ctrl-T  picks paths below the current directory (Tab marks several) and
#           inserts them, quoted, at the cursor;
#   Alt-C   picks a folder below the current directory and changes into it;
#   Ctrl-R  picks a command from the history and puts it on the command line
#           (not run: Enter runs it).
#
#   source /path/to/siftkit/shell/key-bindings.zsh
#
# SIFTKIT_HOST names the host (default: siftkit-host on PATH);
# SIFTKIT_CTRL_T_COMMAND and SIFTKIT_ALT_C_COMMAND list the candidates,
# NUL-separated (default: find below ., .git directories left out).

zmodload -i zsh/parameter

# __siftkit_run LIST [OPTION...]: the entries the host picked from what the
# command LIST prints (NUL-separated), into the array picked of the caller.
# The whole pipeline runs in the command substitution: run by the widget
# itself, under the line editor's job control, the host at times never
# showed.
__siftkit_run() {
  picked=("${(@0)$(eval "$1" | command ${SIFTKIT_HOST:-siftkit-host} --interactive --stdin --read0 --print0 "${@:2}")}")
  # The output ends with a NUL: drop the empty word after it.
  picked=(${picked:#})
}

siftkit-file-widget() {
  local list=${SIFTKIT_CTRL_T_COMMAND:-"command find . -mindepth 1 -name .git -prune -o -printf '%P\\0' 2>/dev/null"}
  local -a picked
  __siftkit_run "$list" --multi
  if (( ${#picked} )); then
    # (@q): each entry quoted as a word of its own, then joined by blanks.
    LBUFFER+="${(j: :)${(@q)picked}} "
  fi
  zle reset-prompt
}

siftkit-cd-widget() {
  local list=${SIFTKIT_ALT_C_COMMAND:-"command find . -mindepth 1 -name .git -prune -o -type d -printf '%P\\0' \
    2>/dev/null"}
  local -a picked
  __siftkit_run "$list"
  if (( ${#picked} )); then
    local dir=$picked[1] hook
    # ./ keeps cdpath and a leading - or + out of it.
    [[ $dir == /* ]] || dir=./$dir
    if builtin cd -- $dir; then
      # The prompt of the new directory, as after a command.
      for hook in precmd $precmd_functions; do
        (( $+functions[$hook] )) && $hook
      done
    fi
  fi
  zle reset-prompt
}

siftkit-history-widget() {
  local -a picked entries
  # Each entry once, the most recent first. The filter starts as *, the whole
  # command: a name is what follows the last slash.
  entries=("${(@u)${(@v)history}}")
  __siftkit_run '(( ${#entries} )) && print -rN -- "${entries[@]}"' --query '*'
  if (( ${#picked} )); then
    BUFFER=$picked[1]
    CURSOR=${#BUFFER}
  fi
  zle reset-prompt
}

zle -N siftkit-file-widget
zle -N siftkit-cd-widget
zle -N siftkit-history-widget
() {
  local map
  for map in emacs viins vicmd; do
    bindkey -M $map '^T' siftkit-file-widget
    bindkey -M $map '\ec' siftkit-cd-widget
    bindkey -M $map '^R' siftkit-history-widget
  done
}
