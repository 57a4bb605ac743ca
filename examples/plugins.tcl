# plugins.tcl --
#
#     A plugin registry: plugins register with non-positional options
#     (a required name, a typed priority with a default, a switch), a
#     custom checker for the priority, and the registry answers through
#     forwarders (to Tcl commands, to itself with %self, and with %1 and
#     its default list). Shows non-positional arguments, adding a checker
#     to ::quarn::NonposArgs, forward and instforward with % forms.
#     Run: QUARN_LIBDIR=build tclsh examples/plugins.tcl

if {[info exists ::env(QUARN_LIBDIR)] && $::env(QUARN_LIBDIR) ne ""} {
    set ::auto_path [linsert $::auto_path 0 [file normalize $::env(QUARN_LIBDIR)]]
} else {
    set ::auto_path [linsert $::auto_path 0 \
        [file normalize [file join [file dirname [info script]] .. build]]]
}
package require Quarn
namespace import ::quarn::*

# A checker of our own: -priority:range accepts integers from 0 to 9.
::quarn::NonposArgs instproc range {name args} {
    if {[llength $args] == 0} return
    set v [lindex $args 0]
    if {![string is integer -strict $v] || $v < 0 || $v > 9} {
        error "option -$name: '$v' is not a priority from 0 to 9"
    }
}

Class create Plugin -parameter {name priority enabled}
# Every plugin answers "describe" by forwarding to format with its own
# values filled in by %-words that run in the plugin (%my name); the
# format string starts with %% so that it is passed as it is.
Plugin instforward describe format "%%-8s prio %d %s" \
    {%my name} {%my priority} {%expr {[my enabled] ? "on" : "off"}}

Class create Registry
Registry instproc init {} {my set plugins {}}
Registry instproc register {-name:required {-priority:range 5} -disabled:switch command} {
    set p [Plugin new -childof [self] -name $name -priority $priority \
        -enabled [expr {!$disabled}]]
    $p forward run {*}$command
    my lappend plugins $p
    return $p
}
# The plugins by priority, highest first.
Registry instproc ordered {} {
    set l {}
    foreach p [my set plugins] {lappend l [list [$p priority] $p]}
    lmap e [lsort -integer -decreasing -index 0 $l] {lindex $e 1}
}
Registry instproc runAll {text} {
    foreach p [my ordered] {
        if {[$p enabled]} {puts "  [$p name]: [$p run $text]"}
    }
}
Registry create registry
# Forwarders of the registry: count is "llength" of its plugin list, and
# "find" takes a pattern with the default "*" when none is given.
registry forward count %self eval {llength $plugins}
registry forward find %self __find {%1 {*}}
registry proc __find {pattern} {
    lmap p [my set plugins] {
        if {![string match $pattern [$p name]]} continue
        $p name
    }
}

registry register -name upper {string toupper}
registry register -priority 9 -name reverse {string reverse}
registry register -name length -disabled {string length}
registry register -name trim -priority 1 {string trim}
foreach bad {
    {-priority 12 -name loud {string toupper}}
    {-priority 3 {string tolower}}
} {
    if {[catch {registry register {*}$bad} msg]} {puts "refused: $msg"}
}

puts "[registry count] plugins: [registry find], matching *r*: [registry find *r*]"
foreach p [registry ordered] {puts [$p describe]}
puts "running on ' Hello ':"
registry runAll " Hello "
puts "register takes: [Registry info instnonposargs register]"
