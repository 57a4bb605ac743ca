# embedScript.tcl --
#
#     Turns a Tcl script into a C++ header that defines it as a string
#     constant, so that the library carries its built-in script inside
#     itself and never reads it from disk.
#
#     Usage: tclsh embedScript.tcl INPUT OUTPUT CONSTANT-NAME
#
#     Each input line becomes one string literal (adjacent literals are
#     joined by the compiler); long lines are cut into several literals to
#     stay well under compilers' limits on a single literal.  Bytes are
#     copied exactly: the input is read as raw bytes, and everything that
#     is not plain printable ASCII is written as a three-digit octal escape.

if {[llength $argv] != 3} {
    puts stderr "usage: [file tail [info script]] input output constantName"
    exit 2
}
lassign $argv input output constName

set in [open $input rb]
set data [read $in]
close $in

# Escape table for all 256 byte values.
for {set b 0} {$b < 256} {incr b} {
    set ch [format %c $b]
    if {$b >= 0x20 && $b < 0x7f} {
        switch -- $ch {
            "\\" { set esc($ch) "\\\\" }
            "\"" { set esc($ch) "\\\"" }
            "?"  { set esc($ch) "\\?" }
            default { set esc($ch) $ch }
        }
    } elseif {$b == 0x0a} {
        set esc($ch) "\\n"
    } elseif {$b == 0x09} {
        set esc($ch) "\\t"
    } else {
        set esc($ch) [format "\\%03o" $b]
    }
}

# Cut after every newline and after at most this many input bytes.
set chunkLimit 160

set lines {}
set cur ""
set count 0
foreach ch [split $data ""] {
    append cur $esc($ch)
    incr count
    if {$ch eq "\n" || $count >= $chunkLimit} {
        lappend lines "    \"$cur\""
        set cur ""
        set count 0
    }
}
if {$cur ne ""} {
    lappend lines "    \"$cur\""
}
if {[llength $lines] == 0} {
    lappend lines "    \"\""
}

set guard "QUARN_GENERATED_[string toupper [regsub -all {[^A-Za-z0-9]} [file tail $output] _]]"

set text "/*\n * [file tail $output] --\n *\n *     Generated at build time from [file tail $input]\
    by [file tail [info script]].\n *     Do not edit: edit the script and rebuild.\n */\n"
append text "#ifndef $guard\n#define $guard\n\n"
append text "static const char ${constName}\[\] =\n"
append text [join $lines "\n"] ";\n\n"
append text "#endif /* $guard */\n"

# Write to a temporary file first so that an interrupted run never leaves
# a half-written header behind.
set tmp $output.tmp
set out [open $tmp wb]
puts -nonewline $out $text
close $out
file rename -force $tmp $output
