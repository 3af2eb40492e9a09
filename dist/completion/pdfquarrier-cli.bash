# bash completion for pdfquarrier-cli                      -*- shell-script -*-
#
# The commands, options and option values come from the program's own
# --help, read once per command and shell, so that completion offers what
# the installed program knows, options added later included. Files: PDF
# files and folders where the commands take documents, any file for
# --password-file, folders for --all, and for the commands whose usage is
# FILE OBJ (extract-font, extract-cmap, glyphs) the object numbers the
# document's list shows.

# Prints the help of COMMAND (the program's own help when empty), from the
# shell's cache after the first time.
_pdfquarrier_cli_help() {
    local program=$1 command=$2
    declare -gA _pdfquarrier_cli_cache
    local key="$program|$command"
    if [[ -z ${_pdfquarrier_cli_cache[$key]+set} ]]; then
        _pdfquarrier_cli_cache[$key]=$("$program" $command --help 2>/dev/null)
    fi
    printf '%s\n' "${_pdfquarrier_cli_cache[$key]}"
}

# One line per option of a help text: its names (comma-separated), its
# argument (empty for a flag), then the values the help lists for it as
# "value  what it means" under the option or as "a, b (default), c or
# d" in its text, blank-separated. Negations
# that the descriptions name (--no-verify-programs) are flags too.
_pdfquarrier_cli_options() {
    awk '
    function flush(    n, i) {
        if (names == "") return
        # Or the values as a list in the text: "a, b (default), c or d".
        if (arg != "" && values == "" &&
            match(text, /[a-z0-9][-a-z0-9]*( \([^)]*\))?(, [a-z0-9][-a-z0-9]*( \([^)]*\))?)+,? or [a-z0-9][-a-z0-9]*/)) {
            list = substr(text, RSTART, RLENGTH)
            gsub(/ \([^)]*\)/, "", list)
            gsub(/,? or |, /, " ", list)
            values = list
        }
        print names "\t" arg "\t" values
        n = split(names, each, ",")
        for (i = 1; i <= n; i++) seen[each[i]] = 1
        names = ""
    }
    /^  +-/ {
        flush()
        line = $0
        sub(/^ +/, "", line)
        names = ""; arg = ""; values = ""
        while (match(line, /^-[-a-zA-Z0-9?]+/)) {
            name = substr(line, 1, RLENGTH)
            if (name != "-?") names = names (names == "" ? "" : ",") name
            line = substr(line, RLENGTH + 1)
            if (line ~ /^, /) line = substr(line, 3); else break
        }
        if (match(line, /^ <[^>]+>/)) arg = substr(line, 3, RLENGTH - 3)
        text = ""
        desc = substr($0, 28)
    }
    !/^  +-/ { desc = substr($0, 28) }
    names != "" && arg != "" && match(desc, /^[a-z0-9][-a-z0-9]*  +[^ ]/) {
        split(desc, word, " ")
        values = values (values == "" ? "" : " ") word[1]
    }
    names != "" && arg != "" { t = desc; sub(/^ +/, "", t); text = text " " t }
    /^$/ { flush() }
    {
        rest = $0
        while (match(rest, /--no-[a-z][-a-z0-9]*/)) {
            negation[substr(rest, RSTART, RLENGTH)] = 1
            rest = substr(rest, RSTART + RLENGTH)
        }
    }
    END {
        flush()
        for (n in negation) if (!(n in seen)) print n "\t\t"
    }'
}

_pdfquarrier_cli() {
    local cur=${COMP_WORDS[COMP_CWORD]} prev=${COMP_WORDS[COMP_CWORD - 1]}
    local program=${COMP_WORDS[0]/#\~/$HOME}
    COMPREPLY=()
    # --name=value: bash splits it at "=".
    if [[ $cur == = && $COMP_CWORD -ge 2 ]]; then
        prev=${COMP_WORDS[COMP_CWORD - 1]}
        cur=""
    elif [[ $prev == = && $COMP_CWORD -ge 3 ]]; then
        prev=${COMP_WORDS[COMP_CWORD - 2]}
    fi

    # The command: the first word after the program that is not an option.
    local command="" i
    for ((i = 1; i < COMP_CWORD; i++)); do
        if [[ ${COMP_WORDS[i]} != -* ]]; then
            command=${COMP_WORDS[i]}
            break
        fi
    done
    if [[ -z $command ]]; then
        local words
        if [[ $cur == -* ]]; then
            words=$(_pdfquarrier_cli_help "$program" "" | _pdfquarrier_cli_options | cut -f1 | tr ',' ' ')
        else
            words=$(_pdfquarrier_cli_help "$program" "" | sed -n '/^Commands:/,/^$/s/^  \([a-z][-a-z]*\) .*/\1/p')
        fi
        mapfile -t COMPREPLY < <(compgen -W "$words" -- "$cur")
        return 0
    fi
    if [[ $command == help ]]; then
        if ((COMP_CWORD == i + 1)); then
            mapfile -t COMPREPLY < <(compgen -W "$(_pdfquarrier_cli_help "$program" "" |
                sed -n '/^Commands:/,/^$/s/^  \([a-z][-a-z]*\) .*/\1/p')" -- "$cur")
        fi
        return 0
    fi

    local options
    options=$(_pdfquarrier_cli_help "$program" "$command" | _pdfquarrier_cli_options)
    [[ -n $options ]] || return 0

    # The value of the option before, if it takes one.
    local names arg values
    while IFS=$'\t' read -r names arg values; do
        [[ -n $arg && ,$names, == *,"$prev",* ]] || continue
        if [[ -n $values ]]; then
            mapfile -t COMPREPLY < <(compgen -W "$values" -- "$cur")
        else
            case $arg in
                dir) _pdfquarrier_cli_files -d ;;
                file | path) _pdfquarrier_cli_files -f ;;
            esac
        fi
        return 0
    done <<<"$options"

    if [[ $cur == -* ]]; then
        mapfile -t COMPREPLY < <(compgen -W "$(cut -f1 <<<"$options" | tr ',' ' ')" -- "$cur")
        return 0
    fi

    # COMMAND FILE OBJ: the second operand is a font object of FILE.
    if _pdfquarrier_cli_help "$program" "$command" | grep -q '^Usage: .* FILE OBJ$'; then
        local operands=() all=""
        for ((i = i + 1; i < COMP_CWORD; i++)); do
            local word=${COMP_WORDS[i]}
            if [[ $word == --all ]]; then
                all=1
                ((i++))
            elif [[ $word == -* ]]; then
                while IFS=$'\t' read -r names arg values; do
                    [[ -n $arg && ,$names, == *,"$word",* ]] && ((i++))
                done <<<"$options"
            else
                operands+=("$word")
            fi
        done
        if [[ -z $all && ${#operands[@]} -eq 1 ]]; then
            local file=${operands[0]/#\~/$HOME}
            mapfile -t COMPREPLY < <(compgen -W "$("$program" list --unique --format tsv "$file" 2>/dev/null |
                awk -F '\t' '$7 ~ / x R$/ { sub(/ x R$/, "", $7); print $7 }')" -- "$cur")
            return 0
        fi
        [[ -z $all && ${#operands[@]} -ge 2 ]] && return 0
    fi
    _pdfquarrier_cli_files -p
}

# Files for the completion: -p PDF files and folders, -f any file or
# folder, -d folders; through bash-completion's _filedir where it is loaded.
_pdfquarrier_cli_files() {
    local cur=${COMP_WORDS[COMP_CWORD]}
    [[ $cur == = ]] && cur=""
    compopt -o filenames 2>/dev/null
    if declare -F _filedir >/dev/null; then
        case $1 in
            -p) _filedir '@(pdf|PDF)' ;;
            -d) _filedir -d ;;
            *) _filedir ;;
        esac
        return
    fi
    case $1 in
        -p)
            mapfile -t COMPREPLY < <(compgen -d -- "$cur")
            local f
            while IFS= read -r f; do
                [[ ${f,,} == *.pdf ]] && COMPREPLY+=("$f")
            done < <(compgen -f -- "$cur")
            ;;
        -d) mapfile -t COMPREPLY < <(compgen -d -- "$cur") ;;
        *) mapfile -t COMPREPLY < <(compgen -f -- "$cur") ;;
    esac
}

complete -F _pdfquarrier_cli pdfquarrier-cli
