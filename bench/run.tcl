# run.tcl --
#
#     Side-by-side benchmarks: each workload is written idiomatically for
#     Quarn, for TclOO and, as the floor, as plain Tcl procs doing the same
#     work. The three run alternately for several rounds in one process;
#     the table gives the median microseconds per operation and the ratio
#     Quarn / TclOO. Memory per object is measured in child processes.
#
#     Workloads at scale (a million live objects, ten thousand classes, a
#     class graph of forty thousand classes) run in groups, each group in a
#     fresh child process per object system, so that their big setups are
#     built once, do not slow down the other workloads and go with the
#     process. Ratio rows compare two workloads of one system: how the cost
#     of an operation grows with the scale.
#
#     Usage: tclsh bench/run.tcl ?-rounds N? ?-childrounds N? ?-only pattern?
#                                ?-callgrind?
#
#     -rounds N       timed batches per workload (default 7); the median
#                     is reported
#     -childrounds N  the same for the workloads of a group (default 3)
#     -only pattern   only the workloads (and ratio rows) whose name
#                     matches; a group still runs the setups of its
#                     earlier workloads
#     -callgrind      beside each timing, the instructions one operation
#                     executes, counted by valgrind's callgrind tool, for
#                     TclOO and Quarn (columns "TclOO Ir", "Quarn Ir"). For
#                     every workload and system a child process runs under
#                     callgrind twice, once executing the body N and once 2N
#                     times; instrumentation is off during the setup and
#                     switched on (callgrind_control -i on) just before the
#                     timed body, so only the body and a constant remainder
#                     are counted; the difference of the two totals divided
#                     by N is the count per operation. N is a fiftieth of
#                     the workload's iterations (at least 10). Needs
#                     valgrind and callgrind_control on the PATH; takes a
#                     few minutes more. `make bench CALLGRIND=1` passes it.
#
#     Internal options of the child processes: -group name -system s runs
#     one group for one system and prints its times; -cgchild name -system
#     s -n N runs one workload's body N times for callgrind.

if {[info exists ::env(QUARN_LIBDIR)] && $::env(QUARN_LIBDIR) ne ""} {
    set ::auto_path [linsert $::auto_path 0 [file normalize $::env(QUARN_LIBDIR)]]
} else {
    # The child processes look for the library here.
    set ::env(QUARN_LIBDIR) [file normalize [file join [file dirname [info script]] .. build]]
    set ::auto_path [linsert $::auto_path 0 $::env(QUARN_LIBDIR)]
}
package require Quarn
package require TclOO
namespace import ::quarn::*

set rounds 7
set childRounds 3
set only *
set callgrind 0
set childGroup ""
set cgChild ""
set childSystem ""
set cgCount 0
for {set i 0} {$i < [llength $argv]} {incr i} {
    set opt [lindex $argv $i]
    if {$opt eq "-callgrind"} {
        set callgrind 1
        continue
    }
    set val [lindex $argv [incr i]]
    switch -- $opt {
        -rounds {set rounds $val}
        -childrounds {set childRounds $val}
        -only {set only $val}
        -group {set childGroup $val}
        -cgchild {set cgChild $val}
        -system {set childSystem $val}
        -n {set cgCount $val}
        default {puts stderr "unknown option $opt"; exit 2}
    }
}

# The object systems whose objects the setups of this process build.
# Setups of the scale workloads test it ({"quarn" in $::benchSystems}),
# so that a child process measuring one system holds only its objects.
set ::benchSystems [expr {$childSystem ne "" ? [list $childSystem] : {quarn tcloo plain}}]

# workload name iterations setup quarnBody oodBody plainBody ?cleanup? ?group?
#
#     Registers a workload. setup runs once at global level; each body is
#     timed as [time body iterations] at global level; cleanup, when
#     given, runs untimed after every timed batch (to remove the objects a
#     creation workload made, so that later workloads do not run among
#     them). iterations is a count, or two: for Quarn and plain Tcl, and
#     for TclOO. Workloads that name a group run with the other workloads
#     of that group in a child process per object system, in the order of
#     registration: the setup of each builds on those before it.
set ::workloads {}
proc workload {name iterations setup quarn oo plain {cleanup {}} {group {}}} {
    lappend ::workloads [list workload $name $iterations $setup $quarn $oo $plain $cleanup $group]
}

# ratio name numerator denominator
#
#     Registers a row with, per object system, the time of the workload
#     named numerator divided by that of denominator.
proc ratio {name numerator denominator} {
    lappend ::workloads [list ratio $name $numerator $denominator]
}

proc median {values} {
    set sorted [lsort -real $values]
    return [lindex $sorted [expr {[llength $sorted] / 2}]]
}

foreach file [lsort [glob -directory [file join [file dirname [info script]] workloads] *.tcl]] {
    source $file
}

# The iterations of a system (quarn, tcloo or plain).
proc iterationsOf {iterations system} {
    if {[llength $iterations] > 1 && $system eq "tcloo"} {
        return [lindex $iterations 1]
    }
    return [lindex $iterations 0]
}

proc measure {body iterations {cleanup {}}} {
    if {$body eq ""} {return ""}
    set t [uplevel #0 [list time $body $iterations]]
    uplevel #0 $cleanup
    return [lindex $t 0]
}

# Warms up and times the bodies of the given systems alternately for
# rounds rounds; answers a dict system -> median microseconds.
proc timeWorkload {w systems rounds} {
    lassign $w - name iterations setup quarn oo plain cleanup
    set bodies [dict create quarn $quarn tcloo $oo plain $plain]
    uplevel #0 $setup
    set times {}
    foreach s $systems {
        if {[dict get $bodies $s] eq ""} continue
        # Warm up once so that compilation is not measured.
        measure [dict get $bodies $s] [expr {max(1, [iterationsOf $iterations $s] / 10)}] $cleanup
        dict set times $s {}
    }
    for {set r 0} {$r < $rounds} {incr r} {
        foreach s [dict keys $times] {
            dict lappend times $s [measure [dict get $bodies $s] [iterationsOf $iterations $s] $cleanup]
        }
    }
    dict for {s values} $times {
        dict set times $s [median $values]
    }
    return $times
}

# A child process for one group and one system: prints "name time" lines.
if {$childGroup ne ""} {
    foreach w $::workloads {
        if {[lindex $w 0] eq "workload" && [lindex $w 8] eq $childGroup} {
            if {![string match $only [lindex $w 1]]} {
                uplevel #0 [lindex $w 3]
                continue
            }
            set times [timeWorkload $w [list $childSystem] $childRounds]
            if {[dict exists $times $childSystem]} {
                puts [list [lindex $w 1] [dict get $times $childSystem]]
                flush stdout
            }
        }
    }
    exit 0
}

# A child process under callgrind: builds what the workload needs (the
# setups of its group up to it), warms the body up, switches the
# instrumentation on, runs the body cgCount times and switches it off.
if {$cgChild ne ""} {
    set group ""
    foreach w $::workloads {
        if {[lindex $w 0] eq "workload" && [lindex $w 1] eq $cgChild} {
            set group [lindex $w 8]
        }
    }
    foreach w $::workloads {
        lassign $w kind name iterations setup quarn oo plain cleanup wgroup
        if {$kind ne "workload" || ($name ne $cgChild && ($group eq "" || $wgroup ne $group))} {
            continue
        }
        uplevel #0 $setup
        if {$name eq $cgChild} {
            set body [dict get [dict create quarn $quarn tcloo $oo plain $plain] $childSystem]
            measure $body [expr {max(1, $cgCount / 10)}] $cleanup
            exec callgrind_control -i on [pid] >/dev/null 2>@1
            uplevel #0 [list time $body $cgCount]
            exec callgrind_control -i off [pid] >/dev/null 2>@1
            exit 0
        }
    }
    exit 1
}

# Instructions per operation of one workload and system under callgrind
# (see the header); "-" when the body is empty or valgrind failed.
proc instructionsPerOp {w system} {
    lassign $w - name iterations setup quarn oo plain
    set body [dict get [dict create quarn $quarn tcloo $oo plain $plain] $system]
    if {$body eq ""} {return -}
    set n [expr {max(10, [iterationsOf $iterations $system] / 50)}]
    set totals {}
    foreach count [list $n [expr {2 * $n}]] {
        set out [file join $::env(QUARN_LIBDIR) cg.bench.[pid].out]
        set status [catch {
            exec valgrind --tool=callgrind --instr-atstart=no --callgrind-out-file=$out \
                [info nameofexecutable] [info script] -cgchild $name -system $system -n $count \
                >/dev/null 2>/dev/null
        }]
        set total ""
        if {[file exists $out]} {
            set f [open $out]
            foreach line [split [read $f] \n] {
                if {[string match "totals:*" $line]} {set total [lindex $line 1]}
            }
            close $f
            file delete $out
        }
        if {$status || $total eq ""} {return -}
        lappend totals $total
    }
    return [expr {([lindex $totals 1] - [lindex $totals 0]) / $n}]
}

set header [format "%-42s %10s %10s %10s %8s" workload "plain us" "TclOO us" "Quarn us" "Q/TclOO"]
if {$callgrind} {
    append header [format " %10s %10s" "TclOO Ir" "Quarn Ir"]
}
puts $header
puts [string repeat - [string length $header]]
flush stdout

set results {}
set groupsRun {}
foreach w $::workloads {
    if {[lindex $w 0] eq "ratio"} {
        lassign $w - name numerator denominator
        if {![string match $only $name]} continue
        set cells {}
        foreach s {plain tcloo quarn} {
            if {[dict exists $results $numerator $s] && [dict exists $results $denominator $s]} {
                set d [dict get $results $denominator $s]
                lappend cells [format %.2f [expr {[dict get $results $numerator $s] / $d}]]
            } else {
                lappend cells -
            }
        }
        puts [format "%-42s %10s %10s %10s" $name {*}$cells]
        continue
    }
    lassign $w - name iterations setup quarn oo plain cleanup group
    if {![string match $only $name]} continue
    if {$group eq ""} {
        dict set results $name [timeWorkload $w {quarn tcloo plain} $rounds]
    } elseif {$group ni $groupsRun} {
        # The whole group, one child process per system.
        lappend groupsRun $group
        foreach s {quarn tcloo plain} {
            set lines [exec [info nameofexecutable] [info script] -group $group -system $s \
                -childrounds $childRounds -only $only]
            foreach line [split $lines \n] {
                if {[llength $line] == 2} {
                    dict set results [lindex $line 0] $s [lindex $line 1]
                }
            }
        }
    }
    set cells {}
    foreach s {plain tcloo quarn} {
        lappend cells [expr {[dict exists $results $name $s] ? [dict get $results $name $s] : "-"}]
    }
    lassign $cells pm om qm
    if {$pm ne "-"} {
        set pm [format %.3f $pm]
    }
    set line [format "%-42s %10s %10.3f %10.3f %8.2f" $name $pm $om $qm [expr {$qm / $om}]]
    if {$callgrind} {
        append line [format " %10s %10s" [instructionsPerOp $w tcloo] [instructionsPerOp $w quarn]]
    }
    puts $line
    flush stdout
}

# Memory per live object, measured in fresh child processes.
set memScript [file join [file dirname [info script]] memory.tcl]
if {[file exists $memScript] && [string match $only "memory per object"]} {
    set tclsh [info nameofexecutable]
    set qk [exec $tclsh $memScript quarn]
    set ok [exec $tclsh $memScript tcloo]
    puts [format "%-42s %10s %10.0f %10.0f %8.2f" "memory per object (bytes)" - $ok $qk [expr {double($qk) / $ok}]]
}
