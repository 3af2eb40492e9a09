#!/usr/bin/env bash
# Drives the shell completion of dist/completion as a shell does and holds
# what it offers against the program's own --help.
#   check_completion.sh bash|zsh CLI SOURCE_DIR
# bash: the completion function is called with COMP_WORDS and COMP_CWORD
# set, once by itself and once with bash-completion loaded, and COMPREPLY
# read. zsh: the completion function is called with words and CURRENT set
# and zsh's _arguments and _describe standing in, which print the
# argument descriptions they are given. Exit 77 (skipped) without the shell.
set -uo pipefail
mode=$1
cli=$(realpath "$2") source=$(realpath "$3")
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
failures=0
fail() {
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}

# What --help names, read here on its own terms: the commands, and each
# command's options (its option lines, and the negations of flags the
# descriptions name, as --no-verify-programs).
help_commands() { "$cli" --help | sed -n '/^Commands:/,/^$/s/^  \([a-z][-a-z]*\) .*/\1/p'; }
help_options() {
    local text
    text=$("$cli" "$@" --help)
    {
        grep -oE '^  +-[-a-zA-Z0-9]+(, -[-a-zA-Z0-9]+)?' <<<"$text" | tr ',' '\n' | tr -d ' '
        grep -oE -- '--no-[a-z][-a-z0-9]*' <<<"$text"
    } | sort -u
}
object_commands() {
    local c
    for c in $commands; do
        "$cli" "$c" --help | grep -q '^Usage: .* FILE OBJ$' && echo "$c"
    done
}
same() { # WHAT WANTED OFFERED
    [ "$2" = "$3" ] || fail "$1: offered [$(echo $3)], wanted [$(echo $2)]"
}

# A folder of candidates for the file completions.
mkdir -p "$tmp/files/sub" "$tmp/files/other.pdf.d"
touch "$tmp/files/a.pdf" "$tmp/files/B.PDF" "$tmp/files/notes.txt"
cp "$source/tests/fixtures/sample.pdf" "$tmp/files/sample.pdf"
commands=$(help_commands)
[ -n "$commands" ] || fail "no commands in --help"

check_bash() {
    command -v bash >/dev/null || exit 77
    local with
    for with in alone bash-completion; do
        local setup=". '$source/dist/completion/pdfquarrier-cli.bash'"
        if [ $with = bash-completion ]; then
            [ -r /usr/share/bash-completion/bash_completion ] || {
                echo "note: bash-completion missing, checked alone"
                continue
            }
            setup=". /usr/share/bash-completion/bash_completion; $setup"
        fi
        # The words after the program; the last one is completed.
        offer() {
            (cd "$tmp/files" && bash -c "$setup"'
                COMP_WORDS=("$@"); COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
                COMP_LINE="${COMP_WORDS[*]}"; COMP_POINT=${#COMP_LINE}; COMPREPLY=()
                _pdfquarrier_cli; printf "%s\n" "${COMPREPLY[@]}"' _ "$cli" "$@") | sed '/^$/d; s:/$::' | sort -u
        }
        bash -c "$setup; complete -p pdfquarrier-cli" >/dev/null 2>&1 || fail "$with: no completion registered for pdfquarrier-cli"

        same "$with: commands" "$(sort -u <<<"$commands")" "$(offer "")"
        same "$with: commands after li" "list" "$(offer li)"
        same "$with: the program's options" "$(help_options | grep -- '^--')" "$(offer --)"
        local c
        for c in $commands; do
            [ "$c" = help ] && continue
            same "$with: options of $c" "$(help_options "$c")" "$(offer "$c" -)"
        done
        same "$with: help COMMAND" "$(sort -u <<<"$commands")" "$(offer help "")"

        # Values: every value offered for an option is one the program
        # takes; --format and --profile, where a command has them, offer
        # values, and every --format json and jsonl.
        for c in $commands; do
            [ "$c" = help ] && continue
            local operands=(sample.pdf) o
            "$cli" "$c" --help | grep -q '^Usage: .* FILE OBJ$' && operands=(sample.pdf 16)
            # The options with an argument that is not a file or a folder.
            for o in $("$cli" "$c" --help | grep -oE '^  +(-[a-z], )?--?[-a-z0-9]+ <[a-z]+>' |
                grep -vE '<(file|path|dir)>$' | grep -oE -- '--?[-a-z0-9]+ <' | tr -d ' <'); do
                local values v
                values=$(offer "$c" "$o" "")
                case $o in
                    --format | --profile) [ -n "$values" ] || fail "$with: $c $o offers no values" ;;
                esac
                if [ "$o" = --format ]; then
                    grep -qx json <<<"$values" && grep -qx jsonl <<<"$values" || fail "$with: $c --format offers [$(echo $values)]"
                fi
                [ -n "$values" ] || continue
                # --name=VALUE: bash splits the word at "=".
                same "$with: $c $o=" "$values" "$(offer "$c" "$o" =)"
                local first=${values%%$'\n'*}
                same "$with: $c $o ${first:0:3}" "$(grep "^${first:0:3}" <<<"$values")" "$(offer "$c" "$o" "${first:0:3}")"
                for v in $values; do
                    local status=0
                    (cd "$tmp/files" && "$cli" "$c" "$o" "$v" "${operands[@]}") >/dev/null 2>&1 || status=$?
                    [ $status != 2 ] || fail "$with: $c takes no $o $v"
                done
            done
        done

        # Files: PDF files and folders for the documents, folders for
        # --all, any file for --password-file, font objects after
        # extract-font FILE.
        same "$with: documents" "$(printf '%s\n' B.PDF a.pdf other.pdf.d sample.pdf sub | sort)" "$(offer list "")"
        same "$with: --all" "$(printf '%s\n' other.pdf.d sub | sort)" "$(offer extract-font --all "")"
        same "$with: --password-file n" "notes.txt" "$(offer list --password-file n)"
        local objects
        objects=$("$cli" list --unique --format tsv "$tmp/files/sample.pdf" | awk -F '\t' 'NF >= 8 { sub(/ x R$/, "", $7); print $7 }' | sort -u)
        [ -n "$objects" ] || fail "the sample lists no font objects"
        # Every command whose usage is FILE OBJ.
        for c in $(object_commands); do
            same "$with: $c FILE" "$objects" "$(offer "$c" sample.pdf "")"
        done
        same "$with: extract-cmap -o x FILE" "$objects" "$(offer extract-cmap -o x sample.pdf "")"
        same "$with: extract-font FILE OBJ" "" "$(offer extract-font sample.pdf 16 "")"
        same "$with: -f takes a number" "" "$(offer list -f "")"
    done
}

check_zsh() {
    command -v zsh >/dev/null || exit 77
    zsh -n "$source/dist/completion/_pdfquarrier-cli" || fail "_pdfquarrier-cli does not parse"
    head -n 1 "$source/dist/completion/_pdfquarrier-cli" | grep -qx '#compdef pdfquarrier-cli' ||
        fail "_pdfquarrier-cli does not start with #compdef pdfquarrier-cli"
    # The argument descriptions the function hands to _arguments, one a line.
    described() {
        (cd "$tmp/files" && zsh -f -c '
            _arguments() { print -rl -- "$@" }
            _describe() { print -rl -- "${(@P)${@[-1]}}" }
            _call_program() { shift; eval "$@" }
            words=("$@"); CURRENT=${#words}
            source "'"$source"'/dist/completion/_pdfquarrier-cli"' _ "$cli" "$@")
    }
    same "zsh: help COMMAND" "$(sort -u <<<"$commands")" "$(described help "" | sed -n 's/^\([a-z][-a-z]*\):.*/\1/p' | sort -u)"
    same "zsh: the program's options" "$(help_options)" \
        "$(described "" | sed -n 's/^\(([^)]*)\)\{0,1\}\(-[-a-zA-Z0-9]*\)\[.*/\2/p' | sort -u)"
    local c
    for c in $commands; do
        [ "$c" = help ] && continue
        local got
        got=$(described "$c" -)
        same "zsh: options of $c" "$(help_options "$c")" \
            "$(sed -n 's/^\(([^)]*)\)\{0,1\}\(-[-a-zA-Z0-9]*\)\[.*/\2/p' <<<"$got" | sort -u)"
        if help_options "$c" | grep -qx -- --profile; then
            grep -qE '^--profile\[.*\]:[a-z]+:\(.+\)$' <<<"$got" ||
                fail "zsh: $c --profile offers no values: $(grep -- '^--profile' <<<"$got")"
        fi
        if help_options "$c" | grep -qx -- --format; then
            grep -qE '^--format\[.*\]:[a-z]+:\(.*\<json\> .*\<jsonl\>.*\)$' <<<"$got" ||
                fail "zsh: $c --format offers no json and jsonl: $(grep -- '^--format' <<<"$got")"
        fi
    done
    described list "" | grep -qF '*:PDF file or folder:_files -g "*.(#i)pdf(-.)"' || fail "zsh: list completes no PDF files"
    for c in $(object_commands); do
        described "$c" "" | grep -q '^2:font object:' || fail "zsh: $c completes no font object"
    done
}

case $mode in
    bash) check_bash ;;
    zsh) check_zsh ;;
    *)
        echo "unknown mode $mode" >&2
        exit 2
        ;;
esac
if [ "$failures" -gt 0 ]; then
    echo "$failures check(s) failed" >&2
    exit 1
fi
echo "ok: $mode completion"
