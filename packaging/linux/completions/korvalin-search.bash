# Tab completion of korvalin-search for bash: the options, common masks
# after -m, and folders for the FOLDER argument.

# The word as the shell will pass it: quotes and backslashes taken away, as
# far as it is typed (an open quote may stay open). Read character by
# character; nothing in the word is ever run.
_korvalin_search_dequote() {
    local word=$1 plain= quote= c i
    for ((i = 0; i < ${#word}; i++)); do
        c=${word:i:1}
        if [[ $quote == "'" ]]; then
            [[ $c == "'" ]] && quote= || plain+=$c
        elif [[ $c == '\' ]]; then
            # Inside double quotes a backslash escapes only $ ` " \ and a
            # line end; elsewhere it escapes anything.
            if [[ $quote == '"' && ${word:i+1:1} != [\$\`\"\\] ]]; then
                plain+=$c
            else
                ((i++))
                plain+=${word:i:1}
            fi
        elif [[ $quote == '"' ]]; then
            [[ $c == '"' ]] && quote= || plain+=$c
        elif [[ $c == "'" || $c == '"' ]]; then
            quote=$c
        else
            plain+=$c
        fi
    done
    printf '%s' "$plain"
}

_korvalin_search() {
    local cur=${COMP_WORDS[COMP_CWORD]} prev=${COMP_WORDS[COMP_CWORD-1]}
    local options='-m --masks -i --ignore-case -w --word -r --recurse -t --titles
        -l --list -0 --null --lines --no-open -q --quiet -s --no-messages -j --threads
        --bytes -E --regex --index --index-info --drop-index -h --help --version'
    COMPREPLY=()
    case $prev in
        --index-info | --drop-index)
            compopt -o filenames 2>/dev/null
            COMPREPLY=($(compgen -d -- "$cur"))
            return
            ;;
        -m | --masks)
            # A mask list is one word: bash quotes its "*", blanks and ";"
            # as it inserts it, so the word typed so far is compared with
            # the masks as the shell will read it (after "\*", "'*.h" ...).
            compopt -o filenames 2>/dev/null
            local mask typed
            typed=$(_korvalin_search_dequote "$cur")
            for mask in '*.htm; *.html; *.txt' '*.html; *.htm' '*.txt' '*.md' \
                '*.c; *.h; *.cpp; *.hpp' '*.py' '*.xml' '*'; do
                [[ $mask == "$typed"* ]] && COMPREPLY+=("$mask")
            done
            return
            ;;
        -j | --threads)
            COMPREPLY=($(compgen -W "1 2 4 8" -- "$cur"))
            return
            ;;
    esac
    # The words after the options: EXPRESSION (nothing to offer), then FOLDER.
    local i word operands=0 options_end=false
    for ((i = 1; i < COMP_CWORD; i++)); do
        word=${COMP_WORDS[i]}
        if $options_end || [[ $word != -* || $word == - ]]; then
            case ${COMP_WORDS[i-1]} in
                -m | --masks | -j | --threads) $options_end || continue ;;
            esac
            ((operands++))
        elif [[ $word == -- ]]; then
            options_end=true
        fi
    done
    if ! $options_end && [[ $cur == -* ]]; then
        COMPREPLY=($(compgen -W "$options" -- "$cur"))
    elif ((operands == 1)); then
        compopt -o filenames 2>/dev/null
        local IFS=$'\n'
        COMPREPLY=($(compgen -d -- "$cur"))
    fi
}
complete -F _korvalin_search korvalin-search
