# fuzz.tcl --
#
#     The fuzzer's driver: generates the programs of consecutive seeds
#     (gen.tcl), runs each in a tclsh process of its own under the
#     sanitizers with a time limit (harness.tcl), several at once, until
#     the given time is up, then minimises failing programs (minimise.tcl)
#     and prints a summary.
#
#     Usage: tclsh fuzz.tcl ?--build DIR? ?--seconds N? ?--seed S? ?--jobs J?
#                ?--timeout MS? ?--out DIR? ?--minimise K? ?--min-seconds N?
#                ?--count N?
#
#       --build        the sanitizer build directory (default build-asan)
#       --seconds      how long to run programs (default 60)
#       --seed         the first seed (default 1)
#       --jobs         programs run at once (default 2)
#       --timeout      time limit of one program in ms (default 10000)
#       --out          where failing programs go (default fuzz-out)
#       --minimise     how many failing programs of each kind of failure
#                      to minimise (default 2; 0 for none)
#       --min-seconds  time limit of one minimisation (default 300)
#       --count        stop after this many programs (default 0: no limit)
#
#     Each failing program goes to OUT/seed-S/: program.tcl (the program;
#     gen.tcl --seed S prints it again), output.txt (what it printed),
#     failure.txt (signature, exit status and the first frames of the
#     report) and, when minimised, min.tcl. The exit status is 1 when a
#     program failed, 0 otherwise.

set here [file dirname [file normalize [info script]]]
source [file join $here gen.tcl]
source [file join $here harness.tcl]

namespace eval ::fuzz {
    variable opts
    variable nextSeed
    variable deadline
    variable running 0
    variable started 0
    variable programs 0
    variable operations 0
    variable failures {}
    # Signature -> seeds that failed with it, in the order found.
    variable bySignature {}
    # Endings that are no failure but not a clean exit either (uncaught
    # script errors, programs asleep at the time limit): status -> seeds.
    variable otherExits {}
    variable finished 0
    variable workDir
    variable lastReport 0
}

proc ::fuzz::usage {} {
    puts stderr "usage: tclsh fuzz.tcl ?--build DIR? ?--seconds N? ?--seed S? ?--jobs J? ?--timeout MS? ?--out DIR? ?--minimise K? ?--min-seconds N? ?--count N?"
    exit 2
}

proc ::fuzz::writeFile {name text} {
    set f [open $name w]
    fconfigure $f -translation lf
    puts -nonewline $f $text
    close $f
}

# Starts programs until the jobs are busy or the time is up.
proc ::fuzz::launch {} {
    variable opts
    variable nextSeed
    variable deadline
    variable running
    variable workDir
    variable finished
    variable started
    set count [dict get $opts count]
    while {$running < [dict get $opts jobs] && [clock milliseconds] < $deadline
           && ($count <= 0 || $started < $count)} {
        incr started
        set seed $nextSeed
        incr nextSeed
        set tree [::fuzzgen::generate $seed]
        set file [file join $workDir program-$seed.tcl]
        writeFile $file [::fuzzgen::render $tree \
            "seed $seed (regenerate: tclsh tools/fuzz/gen.tcl --seed $seed)"]
        incr running
        ::fuzzharness::start $file [list ::fuzz::done $seed [::fuzzgen::opCount $tree] $file]
    }
    if {$running == 0} {
        set finished 1
    }
}

proc ::fuzz::done {seed ops file result} {
    variable opts
    variable running
    variable programs
    variable operations
    variable failures
    variable bySignature
    variable otherExits
    variable lastReport
    incr running -1
    incr programs
    incr operations $ops
    set r [::fuzzharness::classify $result]
    set status [dict get $r status]
    if {[dict get $r fail]} {
        set sig [dict get $r signature]
        lappend failures $seed
        dict lappend bySignature $sig $seed
        set dir [file join [dict get $opts out] seed-$seed]
        file delete -force $dir
        file mkdir $dir
        file rename $file [file join $dir program.tcl]
        writeFile [file join $dir output.txt] [dict get $r output]
        writeFile [file join $dir failure.txt] [join [list \
            "signature: $sig" "status: $status" "seed: $seed" \
            "regenerate: tclsh tools/fuzz/gen.tcl --seed $seed" \
            "frames:" {*}[lmap f [dict get $r frames] {string cat "    " $f}]] \n]\n
        # Each kind of failure is reported once as it is found; the
        # summary counts them all.
        if {[llength [dict get $bySignature $sig]] == 1} {
            puts "seed $seed: FAIL $sig"
        }
    } else {
        if {$status ne "exit 0"} {
            dict lappend otherExits $status $seed
        }
        file delete $file
    }
    set now [clock milliseconds]
    if {$now - $lastReport > 15000} {
        set lastReport $now
        puts "... $programs programs, $operations operations, [llength $failures] failures"
    }
    flush stdout
    launch
}

# Minimises the chosen failing programs, several at once.
proc ::fuzz::minimiseAll {} {
    variable opts
    variable bySignature
    variable minQueue {}
    variable minRunning 0
    variable minFinished 0
    set k [dict get $opts minimise]
    if {$k <= 0} {
        return
    }
    dict for {sig seeds} $bySignature {
        foreach seed [lrange $seeds 0 [expr {$k - 1}]] {
            lappend minQueue [list $seed $sig]
        }
    }
    if {![llength $minQueue]} {
        return
    }
    puts "minimising [llength $minQueue] failing programs ..."
    flush stdout
    minLaunch
    if {$minRunning} {
        vwait ::fuzz::minFinished
    }
}

proc ::fuzz::minLaunch {} {
    variable opts
    variable minQueue
    variable minRunning
    variable minFinished
    while {$minRunning < [dict get $opts jobs] && [llength $minQueue]} {
        set minQueue [lassign $minQueue item]
        lassign $item seed sig
        set dir [file join [dict get $opts out] seed-$seed]
        set cmd [list [info nameofexecutable] [file join $::here minimise.tcl] \
            --seed $seed --signature $sig --out [file join $dir min.tcl] \
            --build [dict get $opts build] --timeout [dict get $opts timeout] \
            --seconds [dict get $opts minSeconds] 2>@1]
        set ch [open |$cmd r]
        fconfigure $ch -blocking 0
        incr minRunning
        fileevent $ch readable [list ::fuzz::minOutput $ch]
    }
    if {$minRunning == 0} {
        set minFinished 1
    }
}

proc ::fuzz::minOutput {ch} {
    variable minRunning
    set data [read $ch]
    if {$data ne ""} {
        puts -nonewline $data
        flush stdout
    }
    if {[eof $ch]} {
        fconfigure $ch -blocking 1
        catch {close $ch}
        incr minRunning -1
        minLaunch
    }
}

proc ::fuzz::summary {} {
    variable opts
    variable programs
    variable operations
    variable failures
    variable bySignature
    variable otherExits
    set lines {}
    set first [dict get $opts seed]
    lappend lines "fuzz: seeds $first..[expr {$first + $programs - 1}]: $programs programs run, $operations operations run, [llength $failures] failures ([dict size $bySignature] kinds)"
    dict for {status seeds} $otherExits {
        lappend lines "fuzz: not a fault: [llength $seeds] programs ended with '$status' (seeds [lrange $seeds 0 4][expr {[llength $seeds] > 5 ? " ..." : ""}])"
    }
    dict for {sig seeds} $bySignature {
        set seed [lindex $seeds 0]
        set dir [file join [dict get $opts out] seed-$seed]
        set min [file join $dir min.tcl]
        set where [expr {[file exists $min] ? $min : [file join $dir program.tcl]}]
        lappend lines "  [llength $seeds]x $sig"
        lappend lines "      first seed $seed: $where"
    }
    set text [join $lines \n]
    puts $text
    writeFile [file join [dict get $opts out] summary.txt] $text\n
}

proc ::fuzz::main {argv} {
    variable opts
    variable nextSeed
    variable deadline
    variable workDir
    variable failures
    set opts [dict create build build-asan seconds 60 seed 1 jobs 2 \
        timeout 10000 out fuzz-out minimise 2 minSeconds 300 count 0]
    foreach {opt value} $argv {
        switch -- $opt {
            --build { dict set opts build $value }
            --seconds { dict set opts seconds $value }
            --seed { dict set opts seed $value }
            --jobs { dict set opts jobs $value }
            --timeout { dict set opts timeout $value }
            --out { dict set opts out $value }
            --minimise { dict set opts minimise $value }
            --min-seconds { dict set opts minSeconds $value }
            --count { dict set opts count $value }
            default { usage }
        }
    }
    foreach key {seconds seed jobs timeout minimise minSeconds count} {
        if {![string is entier -strict [dict get $opts $key]]} {
            usage
        }
    }
    if {[dict get $opts jobs] < 1} {
        dict set opts jobs 1
    }
    ::fuzzharness::loadTestEnv [dict get $opts build]
    set ::fuzzharness::timeout [dict get $opts timeout]
    file mkdir [dict get $opts out]
    set workDir [file join [dict get $opts out] .work]
    file delete -force $workDir
    file mkdir $workDir
    puts "fuzz: running programs from seed [dict get $opts seed] for [dict get $opts seconds] s, [dict get $opts jobs] at once, against [dict get $opts build]"
    flush stdout
    set nextSeed [dict get $opts seed]
    set deadline [expr {[clock milliseconds] + 1000 * [dict get $opts seconds]}]
    after 0 ::fuzz::launch
    vwait ::fuzz::finished
    file delete -force $workDir
    minimiseAll
    summary
    exit [expr {[llength $failures] ? 1 : 0}]
}

::fuzz::main $argv
