# Sourced by the shell tests: makes the scratch directory $scratch and
# removes it, read-only files and all, when the script exits, after the
# command $at_exit names (a script's own cleanup: a server, a child).
scratch=$(mktemp -d) || exit 2
at_exit=:
remove_scratch() {
  $at_exit
  chmod -R u+w "$scratch" 2>/dev/null || true
  rm -rf "$scratch"
}
trap remove_scratch EXIT
