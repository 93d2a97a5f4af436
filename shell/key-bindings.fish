# siftkit for fish, three keys around the interactive siftkit-host:
#   Ctrl-T  picks paths below the current directory (Tab marks several) and
#           inserts them, quoted, at the cursor;
#   Alt-C   picks a folder below the current directory and changes into it;
#   Ctrl-R  picks a command from the history and puts it on the command line
#           (not run: Enter runs it).
#
#   source /path/to/siftkit/shell/key-bindings.fish   (in config.fish)
#
# SIFTKIT_HOST names the host (default: siftkit-host on PATH);
# SIFTKIT_CTRL_T_COMMAND and SIFTKIT_ALT_C_COMMAND list the candidates,
# NUL-separated, as fish commands (default: find below ., .git directories
# left out).

# The entries the host printed, one element each; standard input is the
# NUL-separated list.
function __siftkit_host
    set -l host siftkit-host
    set -q SIFTKIT_HOST[1]; and set host $SIFTKIT_HOST
    command $host --interactive --stdin --read0 --print0 $argv | string split0
end

function siftkit-file-widget -d 'Insert paths picked below the current directory'
    set -l list "command find . -mindepth 1 -name .git -prune -o -printf '%P\\0' 2>/dev/null"
    set -q SIFTKIT_CTRL_T_COMMAND[1]; and set list $SIFTKIT_CTRL_T_COMMAND
    set -l picked (eval $list | __siftkit_host --multi)
    if set -q picked[1]
        commandline -it -- (string join -- ' ' (string escape -- $picked))' '
    end
    commandline -f repaint
end

function siftkit-cd-widget -d 'Change into a folder picked below the current directory'
    set -l list "command find . -mindepth 1 -name .git -prune -o -type d -printf '%P\\0' 2>/dev/null"
    set -q SIFTKIT_ALT_C_COMMAND[1]; and set list $SIFTKIT_ALT_C_COMMAND
    set -l picked (eval $list | __siftkit_host)
    if set -q picked[1]
        set -l dir $picked[1]
        # ./ keeps CDPATH and a leading - out of it.
        string match -q -- '/*' $dir; or set dir ./$dir
        cd $dir
    end
    commandline -f repaint
end

function siftkit-history-widget -d 'Put a command picked from the history on the command line'
    # fish keeps each entry once, the most recent first. The filter starts as
    # *, the whole command: a name is what follows the last slash.
    set -l picked (history --null | __siftkit_host --query '*')
    if set -q picked[1]
        commandline -r -- $picked[1]
    end
    commandline -f repaint
end

for __siftkit_mode in default insert
    bind -M $__siftkit_mode \ct siftkit-file-widget
    bind -M $__siftkit_mode \ec siftkit-cd-widget
    bind -M $__siftkit_mode \cr siftkit-history-widget
end
set -e __siftkit_mode
