# CLI11's --help in the layout help2man reads as a list of options. The
# subcommands are left out: each page tells them in a COMMANDS section of its
# own.
/^Subcommands:$/,/^$/d

/^ +-/{
  # CLI11 pads the name column to 30 and leaves one blank when the name fills
  # it, where help2man wants two. A longer name has its description on the
  # next line instead, and keeps its blanks.
  $!N
  /\n {30}[^ ]/!s/^(  -[^\n]{25}[^ \n]) ([^ \n])/\1  \2/

  # "-h, --help", as GNU programs write it.
  s/^( +-[[:alnum:]]),(--[^ \n]+)   /\1, \2  /
  s/^( +-[[:alnum:]]),(--)/\1, \2/

  # The constraints, in words.
  s/ Excludes:(( -[^ \n]+)+) */ (not with\1)  /
  s/ Needs:(( -[^ \n]+)+) */ (needs\1)  /

  # A blank after each comma of a set of choices, so that a long one can be
  # broken across lines.
  :choices
  s/(\{[^} \n]*),([^ \n])/\1, \2/
  t choices

  P
  D
}
