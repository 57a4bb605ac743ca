# run.tcl --
#
#     Side-by-side benchmarks: each workload is written idiomatically for
#     Quarn, for TclOO and, as the floor, as plain Tcl procs doing the same
#     work. The three run alternately for several rounds in one process;
#     the table gives the median microseconds per operation and the ratio
#     Quarn / TclOO. Memory per object is measured in child processes.
#
#     Usage: tclsh bench/run.tcl ?-rounds N? ?-only pattern?

if {[info exists ::env(QUARN_LIBDIR)] && $::env(QUARN_LIBDIR) ne ""} {
    set ::auto_path [linsert $::auto_path 0 [file normalize $::env(QUARN_LIBDIR)]]
} else {
    # The memory measurement's child processes look for the library here.
    set ::env(QUARN_LIBDIR) [file normalize [file join [file dirname [info script]] .. build]]
    set ::auto_path [linsert $::auto_path 0 $::env(QUARN_LIBDIR)]
}
package require Quarn
package require TclOO
namespace import ::quarn::*

set rounds 7
set only *
foreach {opt val} $argv {
    switch -- $opt {
        -rounds {set rounds $val}
        -only {set only $val}
        default {puts stderr "unknown option $opt"; exit 2}
    }
}

# workload name iterations setup quarnBody oodBody plainBody ?cleanup?
#
#     Registers a workload. setup runs once at global level; each body is
#     timed as [time body iterations] at global level; cleanup, when
#     given, runs untimed after every timed batch (to remove the objects a
#     creation workload made, so that later workloads do not run among
#     them).
set ::workloads {}
proc workload {name iterations setup quarn oo plain {cleanup {}}} {
    lappend ::workloads [list $name $iterations $setup $quarn $oo $plain $cleanup]
}

proc median {values} {
    set sorted [lsort -real $values]
    return [lindex $sorted [expr {[llength $sorted] / 2}]]
}

foreach file [lsort [glob -directory [file join [file dirname [info script]] workloads] *.tcl]] {
    source $file
}

proc measure {body iterations {cleanup {}}} {
    if {$body eq ""} {return ""}
    set t [uplevel #0 [list time $body $iterations]]
    uplevel #0 $cleanup
    return [lindex $t 0]
}

puts [format "%-38s %10s %10s %10s %8s" workload "plain us" "TclOO us" "Quarn us" "Q/TclOO"]
puts [string repeat - 80]
foreach w $::workloads {
    lassign $w name iterations setup quarn oo plain cleanup
    if {![string match $only $name]} continue
    uplevel #0 $setup
    # Warm up every variant once so that compilation is not measured.
    foreach body [list $quarn $oo $plain] {measure $body [expr {max(1, $iterations / 10)}] $cleanup}
    set q {}; set o {}; set p {}
    for {set r 0} {$r < $rounds} {incr r} {
        lappend q [measure $quarn $iterations $cleanup]
        lappend o [measure $oo $iterations $cleanup]
        if {$plain ne ""} {lappend p [measure $plain $iterations $cleanup]}
    }
    set qm [median $q]; set om [median $o]
    set pm [expr {[llength $p] ? [format %.3f [median $p]] : "-"}]
    puts [format "%-38s %10s %10.3f %10.3f %8.2f" $name $pm $om $qm [expr {$qm / $om}]]
}

# Memory per live object, measured in fresh child processes.
set memScript [file join [file dirname [info script]] memory.tcl]
if {[file exists $memScript] && [string match $only "memory per object"]} {
    set tclsh [info nameofexecutable]
    set qk [exec $tclsh $memScript quarn]
    set ok [exec $tclsh $memScript tcloo]
    puts [format "%-38s %10s %10.0f %10.0f %8.2f" "memory per object (bytes)" - $ok $qk [expr {double($qk) / $ok}]]
}
