# minimise.tcl --
#
#     Shrinks the fuzz program of a seed to a small program that still
#     fails in the same way: same signature (kind of failure and first
#     library frame of the report, or the same signal and message, or a
#     hang). It removes whole top-level operations first, in ever smaller
#     chunks, then single statements inside method bodies, guards, after
#     scripts and the other nested blocks, until no removal keeps the
#     failure or the time is up; the smallest failing program found is
#     written out.
#
#     Usage: tclsh minimise.tcl --seed S --out FILE ?--build DIR?
#                ?--signature SIG? ?--timeout MS? ?--seconds N?
#
#     --build names the sanitizer build directory (default build-asan),
#     --signature the failure to keep (default: the one the whole program
#     shows), --seconds bounds the whole minimisation (default 300).

set here [file dirname [file normalize [info script]]]
source [file join $here gen.tcl]
source [file join $here harness.tcl]

namespace eval ::fuzzmin {
    variable seed
    variable signature
    variable workFile
    variable deadline
    variable runs 0
}

# Runs a tree; true when it fails with the signature kept. (A signature
# that is no failure, such as "exit 1", can be kept too, to look into
# programs that end oddly.)
proc ::fuzzmin::fails {tree} {
    variable workFile
    variable signature
    variable runs
    incr runs
    set f [open $workFile w]
    fconfigure $f -translation lf
    puts -nonewline $f [::fuzzgen::render $tree]
    close $f
    set r [::fuzzharness::classify [::fuzzharness::runSync $workFile]]
    return [expr {[dict get $r signature] eq $signature}]
}

proc ::fuzzmin::timeLeft {} {
    variable deadline
    return [expr {[clock milliseconds] < $deadline}]
}

# Removes the statement at a path: {i} is statement i of the block,
# {i p j ...} statement j of the block in part p of statement i, and so on.
proc ::fuzzmin::removeAt {block path} {
    set i [lindex $path 0]
    if {[llength $path] == 1} {
        return [lreplace $block $i $i]
    }
    set stmt [lindex $block $i]
    set p [lindex $path 1]
    set sub [removeAt [lindex $stmt $p 1] [lrange $path 2 end]]
    lset stmt $p [list B $sub]
    lset block $i $stmt
    return $block
}

# The paths of all statements in nested blocks, outer ones first.
proc ::fuzzmin::nestedPaths {block {prefix {}}} {
    set result {}
    set inner {}
    set i 0
    foreach stmt $block {
        set p 0
        foreach part $stmt {
            if {[lindex $part 0] eq "B"} {
                set sub [lindex $part 1]
                for {set j 0} {$j < [llength $sub]} {incr j} {
                    lappend result [concat $prefix $i $p $j]
                }
                lappend inner {*}[nestedPaths $sub [concat $prefix $i $p]]
            }
            incr p
        }
        incr i
    }
    return [concat $result $inner]
}

# Removes chunks of top-level operations while the failure stays
# (delta debugging on the list of operations).
proc ::fuzzmin::shrinkTop {tree} {
    set n 2
    while {[llength $tree] >= 2 && [timeLeft]} {
        set len [llength $tree]
        set chunk [expr {($len + $n - 1) / $n}]
        set removed 0
        for {set start 0} {$start < $len && [timeLeft]} {incr start $chunk} {
            set candidate [lreplace $tree $start [expr {$start + $chunk - 1}]]
            if {[fails $candidate]} {
                set tree $candidate
                set n [expr {max($n - 1, 2)}]
                set removed 1
                break
            }
        }
        if {!$removed} {
            if {$n >= $len} {
                break
            }
            set n [expr {min($n * 2, $len)}]
        }
    }
    return $tree
}

# Removes single statements of nested blocks while the failure stays.
proc ::fuzzmin::shrinkNested {tree} {
    set changed 1
    while {$changed && [timeLeft]} {
        set changed 0
        set k 0
        while {[timeLeft]} {
            set paths [nestedPaths $tree]
            if {$k >= [llength $paths]} {
                break
            }
            set candidate [removeAt $tree [lindex $paths $k]]
            if {[fails $candidate]} {
                set tree $candidate
                set changed 1
            } else {
                incr k
            }
        }
    }
    return $tree
}

proc ::fuzzmin::usage {} {
    puts stderr "usage: tclsh minimise.tcl --seed S --out FILE ?--build DIR? ?--signature SIG? ?--timeout MS? ?--seconds N?"
    exit 2
}

proc ::fuzzmin::main {argv} {
    variable seed
    variable signature
    variable workFile
    variable deadline
    variable runs
    set seed {}
    set out {}
    set build build-asan
    set signature {}
    set seconds 300
    foreach {opt value} $argv {
        switch -- $opt {
            --seed { set seed $value }
            --out { set out $value }
            --build { set build $value }
            --signature { set signature $value }
            --timeout { set ::fuzzharness::timeout $value }
            --seconds { set seconds $value }
            default { usage }
        }
    }
    if {![string is entier -strict $seed] || $out eq ""} {
        usage
    }
    ::fuzzharness::loadTestEnv $build
    set deadline [expr {[clock milliseconds] + 1000 * $seconds}]
    set workFile $out.work.tcl
    set tree [::fuzzgen::generate $seed]
    set total [llength $tree]

    if {$signature eq ""} {
        set f [open $workFile w]
        puts -nonewline $f [::fuzzgen::render $tree]
        close $f
        set r [::fuzzharness::classify [::fuzzharness::runSync $workFile]]
        if {![dict get $r fail]} {
            file delete $workFile
            puts "seed $seed does not fail ([dict get $r status])"
            exit 1
        }
        set signature [dict get $r signature]
    }

    set tree [shrinkTop $tree]
    set tree [shrinkNested $tree]
    # Removals inside may have made more operations unnecessary.
    set tree [shrinkTop $tree]
    file delete $workFile

    set complete [expr {[timeLeft] ? "" : " (time was up: not fully minimised)"}]
    set f [open $out w]
    fconfigure $f -translation lf
    puts -nonewline $f [::fuzzgen::render $tree [join [list \
        "seed $seed, minimised$complete: [llength $tree] of $total operations kept" \
        "failure: $signature" \
        "full program: tclsh tools/fuzz/gen.tcl --seed $seed"] \n]]
    close $f
    puts "seed $seed: [llength $tree] of $total operations kept after $runs runs$complete"
}

::fuzzmin::main $argv
