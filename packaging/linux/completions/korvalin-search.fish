# Tab completion of korvalin-search for fish: the options, common masks
# after -m, and folders for the FOLDER argument.
complete -c korvalin-search -f
complete -c korvalin-search -s m -l masks -x -d 'File-name masks' -a "'*.htm; *.html; *.txt'\t'Web pages and texts (the default)'
'*.html; *.htm'\t'Web pages'
'*.txt'\t'Texts'
'*.md'\t'Markdown texts'
'*.c; *.h; *.cpp; *.hpp'\t'C and C++ sources'
'*.py'\t'Python sources'
'*.xml'\t'XML files'
'*'\t'Every file'"
complete -c korvalin-search -s i -l ignore-case -d 'Ignore case, in the letters of every script'
complete -c korvalin-search -s w -l word -d 'Match whole words only'
complete -c korvalin-search -s r -l recurse -d 'Search the sub-folders too'
complete -c korvalin-search -s t -l titles -d "Show each page's title beside its link"
complete -c korvalin-search -s l -l list -d "Print the qualifying files' paths, no page"
complete -c korvalin-search -s 0 -l null -d 'With --list, end each path with a zero byte'
complete -c korvalin-search -l lines -d 'Show the first N matching lines of each file (default 10, 0 for all; 1000 at most)'
complete -c korvalin-search -l no-open -d 'Write the page but do not open it'
complete -c korvalin-search -s q -l quiet -d 'No status or progress on standard error'
complete -c korvalin-search -s s -l no-messages -d 'No lines for files that could not be searched'
complete -c korvalin-search -s j -l threads -x -a '1 2 4 8' -d 'Read the files with N threads'
complete -c korvalin-search -l bytes -d 'The plain byte rules: ASCII only, no decoding'
complete -c korvalin-search -s E -l regex -d 'Each string is a regular expression'
complete -c korvalin-search -l index -d "Search with the folder's index and refresh it"
complete -c korvalin-search -l index-info -x -a '(__fish_complete_directories (commandline -ct))' -d 'Print what the index of a folder holds'
complete -c korvalin-search -l drop-index -x -a '(__fish_complete_directories (commandline -ct))' -d 'Remove the index of a folder'
complete -c korvalin-search -s h -l help -d 'Show the summary of the options and exit'
complete -c korvalin-search -l version -d 'Show the version and exit'
# The folder: the second word that is neither an option nor an option's value.
function __korvalin_search_wants_folder
    set -l words (commandline -opc)
    set -e words[1]
    set -l operands 0
    set -l value_next 0
    for word in $words
        if test $value_next -eq 1
            set value_next 0
        else if contains -- $word -m --masks -j --threads
            set value_next 1
        else if not string match -q -- '-?*' $word
            set operands (math $operands + 1)
        end
    end
    test $operands -eq 1
end
complete -c korvalin-search -n __korvalin_search_wants_folder -a '(__fish_complete_directories (commandline -ct))'
