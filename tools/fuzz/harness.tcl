# harness.tcl --
#
#     Runs one fuzz program in a tclsh process of its own under the
#     sanitizers, with a time limit, and tells whether it failed and how.
#     Sourced by fuzz.tcl and minimise.tcl.
#
#     A program fails when its process is killed by a signal, when the
#     sanitizers report anything (AddressSanitizer, LeakSanitizer,
#     UndefinedBehaviorSanitizer), when it exits with the sanitizers' exit
#     code, when it ends with an error no catch caught (every operation
#     runs inside catch, so the interpreter lost one of its own commands),
#     or when it is still running and using the processor at the time
#     limit (a hang). Tcl's panic shows as the signal SIGABRT with the
#     panic message last in the output. Any other exit is not a failure,
#     and neither is a program found asleep at the time limit: it waits
#     for an event nobody sends, which is Tcl's own behaviour (gen.tcl
#     avoids generating such programs, but a program can still redefine
#     the method that would have written the awaited variable).
#
#     Each failure gets a signature, the kind of failure and the first
#     frame of the report that lies in the library, so that failures of
#     one fault can be told apart from others, and the minimiser can keep
#     the failure it started from.

namespace eval ::fuzzharness {
    # The environment of the sanitizer test runs: a list of NAME VALUE.
    variable testEnv {}
    variable tclsh [info nameofexecutable]
    # Time limit of one program, in milliseconds.
    variable timeout 10000
    # Running programs, by id: dict of channel, pid, output, callback.
    variable runs
    array set runs {}
    variable counter 0
    # At most this much output is kept: the first part and the last part
    # (sanitizer reports come last).
    variable headLimit 65536
    variable tailLimit 2097152
    # The project's source tree: frames whose file lies in its src/ are
    # the library's.
    variable sourceRoot [file normalize [file join [file dirname [info script]] .. ..]]
}

# loadTestEnv buildDir: takes the environment of the sanitizer test runs
# (LD_PRELOAD of the sanitizer runtime, the ASAN/UBSAN/LSAN options, the
# suppression file, QUARN_LIBDIR) from the test file CMake generated in
# the build directory, so that fuzz programs run exactly as the test suite
# does. Fails when the directory was not configured for the sanitizers.
proc ::fuzzharness::loadTestEnv {buildDir} {
    variable testEnv
    set file [file join $buildDir CTestTestfile.cmake]
    if {![file readable $file]} {
        error "$file not found: configure the sanitizer build first (make asan)"
    }
    set f [open $file r]
    set text [read $f]
    close $f
    if {![regexp {ENVIRONMENT "([^"]*)"} $text -> envText]} {
        error "no test environment in $file"
    }
    set testEnv {}
    foreach item [split $envText ";"] {
        set eq [string first = $item]
        if {$eq > 0} {
            lappend testEnv [string range $item 0 $eq-1] [string range $item $eq+1 end]
        }
    }
    if {![dict exists $testEnv LD_PRELOAD]} {
        error "$buildDir is not a sanitizer build (no LD_PRELOAD in its test environment)"
    }
    return $testEnv
}

# start file callback: runs the program file in the background; when it
# has ended, calls the callback with the result dict appended (keys
# status: "exit N", "signal NAME", "hang" (still running at the time
# limit, spinning) or "blocked" (still running at the time limit, asleep);
# output: stdout and stderr together; ms: the run time).
proc ::fuzzharness::start {file callback} {
    variable testEnv
    variable tclsh
    variable timeout
    variable runs
    variable counter
    # The environment is set only while the process is started, so that
    # the harness itself and the commands it runs (kill) stay without the
    # sanitizer runtime.
    set saved {}
    foreach {name value} $testEnv {
        if {[info exists ::env($name)]} {
            lappend saved $name [list 1 $::env($name)]
        } else {
            lappend saved $name [list 0 {}]
        }
        set ::env($name) $value
    }
    set failed [catch {open |[list $tclsh $file < /dev/null 2>@1] r} ch]
    foreach {name old} $saved {
        lassign $old had value
        if {$had} {
            set ::env($name) $value
        } else {
            unset ::env($name)
        }
    }
    if {$failed} {
        error "cannot run $tclsh: $ch"
    }
    fconfigure $ch -blocking 0 -translation binary
    set id [incr counter]
    set runs($id) [dict create ch $ch pid [pid $ch] head {} out {} \
        truncated 0 timedOut 0 callback $callback \
        started [clock milliseconds]]
    dict set runs($id) timer [after $timeout [list ::fuzzharness::TimedOut $id]]
    dict set runs($id) watch [after 1000 [list ::fuzzharness::Watch $id]]
    fileevent $ch readable [list ::fuzzharness::Readable $id]
    return $id
}

# At the time limit the process is either spinning (a hang, a fault) or
# asleep waiting for an event that never comes (Tcl's own behaviour, not
# a fault; the generator avoids it but cannot rule it out, for example
# when a program redefines the method that would have written the awaited
# variable). The two are told apart by the processor time the process
# takes during half a second.
proc ::fuzzharness::TimedOut {id} {
    variable runs
    if {![info exists runs($id)]} {
        return
    }
    set pid [lindex [dict get $runs($id) pid] 0]
    set before [lindex [ProcessState $pid] 0]
    dict set runs($id) timer [after 500 [list ::fuzzharness::Kill $id $before]]
}

# Asleep programs are found long before the time limit: one that has
# been asleep and used next to no processor time for two seconds in a
# row waits for nothing (generated programs wait for events a few
# milliseconds away at most).
proc ::fuzzharness::Watch {id {lastTicks {}} {idle 0}} {
    variable runs
    if {![info exists runs($id)]} {
        return
    }
    set pid [lindex [dict get $runs($id) pid] 0]
    lassign [ProcessState $pid] ticks state
    if {$ticks eq ""} {
        return
    }
    # A process that reports a fault may sleep while the symbolizer it
    # started works for it: that is no waiting for events.
    set reporting [expr {[string first Sanitizer [dict get $runs($id) out]] >= 0
                         || [string first "runtime error:" [dict get $runs($id) out]] >= 0}]
    if {$lastTicks ne "" && $ticks - $lastTicks < 2 && $state eq "S" && !$reporting} {
        incr idle
    } else {
        set idle 0
    }
    if {$idle >= 2} {
        after cancel [dict get $runs($id) timer]
        dict set runs($id) timedOut blocked
        foreach p [dict get $runs($id) pid] {
            catch {exec kill -KILL $p}
        }
        return
    }
    dict set runs($id) watch [after 1000 [list ::fuzzharness::Watch $id $ticks $idle]]
}

proc ::fuzzharness::Kill {id before} {
    variable runs
    if {![info exists runs($id)]} {
        return
    }
    set pid [lindex [dict get $runs($id) pid] 0]
    set after [lindex [ProcessState $pid] 0]
    # Clock ticks are usually 1/100 s: under a tenth of the half second
    # counts as asleep.
    if {$before ne "" && $after ne "" && $after - $before < 5} {
        dict set runs($id) timedOut blocked
    } else {
        dict set runs($id) timedOut hang
    }
    foreach p [dict get $runs($id) pid] {
        catch {exec kill -KILL $p}
    }
}

# The processor time a process has used, in clock ticks, and its state
# letter (R running, S asleep, ...); empty when they cannot be read (no
# /proc).
proc ::fuzzharness::ProcessState {pid} {
    if {[catch {
        set f [open /proc/$pid/stat r]
        set stat [read $f]
        close $f
    }]} {
        return {}
    }
    # The command name in parentheses may hold spaces: count the fields
    # after its closing parenthesis (state is field 3, utime 14, stime 15).
    set rest [string range $stat [string last ")" $stat]+2 end]
    set fields [split $rest " "]
    return [list [expr {[lindex $fields 11] + [lindex $fields 12]}] [lindex $fields 0]]
}

proc ::fuzzharness::Readable {id} {
    variable runs
    variable headLimit
    variable tailLimit
    set ch [dict get $runs($id) ch]
    set data [read $ch]
    if {$data ne ""} {
        set out [dict get $runs($id) out]
        append out $data
        if {[string length $out] > 2 * $tailLimit} {
            if {![dict get $runs($id) truncated]} {
                dict set runs($id) head [string range $out 0 $headLimit-1]
                dict set runs($id) truncated 1
            }
            set out [string range $out end-[expr {$tailLimit - 1}] end]
        }
        dict set runs($id) out $out
    }
    if {![eof $ch]} {
        return
    }
    set run $runs($id)
    unset runs($id)
    after cancel [dict get $run timer]
    after cancel [dict get $run watch]
    fconfigure $ch -blocking 1
    set status "exit 0"
    if {[catch {close $ch} msg opts]} {
        set code [dict get $opts -errorcode]
        switch -- [lindex $code 0] {
            CHILDSTATUS { set status "exit [lindex $code 2]" }
            CHILDKILLED { set status "signal [lindex $code 2]" }
            default { set status "exit 0" }
        }
    }
    if {[dict get $run timedOut] ne "0"} {
        set status [dict get $run timedOut]
    }
    set output [dict get $run out]
    if {[dict get $run truncated]} {
        set output "[dict get $run head]\n... (output cut) ...\n$output"
    }
    set result [dict create status $status output $output \
        ms [expr {[clock milliseconds] - [dict get $run started]}]]
    uplevel #0 [linsert [dict get $run callback] end $result]
}

# runSync file: runs the program and waits for it; answers the result dict
# of start.
proc ::fuzzharness::runSync {file} {
    variable syncResult
    unset -nocomplain syncResult
    start $file [list set ::fuzzharness::syncResult]
    vwait ::fuzzharness::syncResult
    return $syncResult
}

# ----------------------------------------------------------------------
# Classification.
# ----------------------------------------------------------------------

# One frame line of a sanitizer stack: "#N 0xADDR in FUNCTION LOCATION" or
# "#N 0xADDR (MODULE+OFFSET)". Answers {function location} or nothing.
proc ::fuzzharness::ParseFrame {line} {
    if {![regexp {^\s*#\d+\s+0x[0-9a-fA-F]+\s+(.*)$} $line -> rest]} {
        return {}
    }
    set rest [string trim $rest]
    if {[regexp {^(.*)\s(\S+)$} $rest -> func loc]} {
        set func [string trim $func]
        if {[string match "in *" $func]} {
            set func [string range $func 3 end]
        }
    } else {
        set func {}
        set loc $rest
        if {[string match "in *" $loc]} {
            set func [string range $loc 3 end]
            set loc {}
        }
    }
    return [list [ShortFunction $func] $loc]
}

# A function as printed in a stack, without parameter list and return type.
proc ::fuzzharness::ShortFunction {func} {
    set func [string map {"(anonymous namespace)::" ""} $func]
    set paren [string first ( $func]
    if {$paren > 0} {
        set func [string range $func 0 $paren-1]
    }
    # A return type or qualifier before the name (templates): keep the
    # last word outside angle brackets.
    set depth 0
    set start 0
    for {set i 0} {$i < [string length $func]} {incr i} {
        set ch [string index $func $i]
        if {$ch eq "<"} {
            incr depth
        } elseif {$ch eq ">"} {
            incr depth -1
        } elseif {$ch eq " " && $depth == 0 && ![string match "operator*" [string range $func $start end]]} {
            set start [expr {$i + 1}]
        }
    }
    return [string range $func $start end]
}

# The frames of the first stack that starts at or after line index from.
proc ::fuzzharness::StackAfter {lines from} {
    set frames {}
    set n [llength $lines]
    for {set i $from} {$i < $n} {incr i} {
        set f [ParseFrame [lindex $lines $i]]
        if {$f ne {}} {
            lappend frames $f
        } elseif {[llength $frames]} {
            break
        }
    }
    return $frames
}

proc ::fuzzharness::IsLibraryFrame {frame} {
    variable sourceRoot
    lassign $frame func loc
    return [expr {[string match $sourceRoot/src/* $loc] || [string match *libquarn* $loc]}]
}

proc ::fuzzharness::IsRuntimeFrame {frame} {
    lassign $frame func loc
    if {[regexp {^(__interceptor_|__asan|__sanitizer|__lsan|__ubsan|___interceptor)} $func]} {
        return 1
    }
    if {[string match *libasan* $loc] || [string match *libubsan* $loc]
            || [string match *libsanitizer* $loc]} {
        return 1
    }
    return [expr {$func in {malloc free calloc realloc strlen memcpy memmove memset
                            strcmp strncmp "operator new" "operator delete"
                            "operator new\[\]" "operator delete\[\]"}}]
}

# The frame a signature names: the first frame in the library, else the
# first frame that is not the sanitizer runtime's.
proc ::fuzzharness::KeyFrame {frames} {
    foreach f $frames {
        if {[IsLibraryFrame $f]} {
            return [FrameName $f]
        }
    }
    foreach f $frames {
        if {![IsRuntimeFrame $f]} {
            return [FrameName $f]
        }
    }
    return ?
}

proc ::fuzzharness::FrameName {frame} {
    lassign $frame func loc
    if {$func ne ""} {
        return $func
    }
    # No symbol: the module and offset, without the directory.
    return [file tail [string trim $loc ()]]
}

# A line made comparable between runs: addresses and numbers masked.
proc ::fuzzharness::Masked {line} {
    # Every word of hexadecimal digits with at least one decimal digit in
    # it (addresses, counts, byte values such as e0) becomes N.
    regsub -all {\m(0x)?[0-9a-fA-F]*[0-9][0-9a-fA-F]*\M} $line N line
    return [string trim $line]
}

# classify result: adds to the result dict of start the keys fail (0 or
# 1), signature (one line) and frames (the first lines of the report).
proc ::fuzzharness::classify {result} {
    set status [dict get $result status]
    set output [dict get $result output]
    set lines [split $output \n]
    set fail 1
    set frames {}
    set idx [lsearch -regexp $lines {ERROR: AddressSanitizer: }]
    if {$idx >= 0} {
        regexp {ERROR: AddressSanitizer: ([A-Za-z-]+)} [lindex $lines $idx] -> kind
        set frames [StackAfter $lines $idx]
        if {$kind eq "stack-overflow"} {
            # The frame the overflow hits is any frame of the recursion.
            set sig "asan stack-overflow"
        } else {
            set sig "asan $kind in [KeyFrame $frames]"
        }
    } elseif {[set idx [lsearch -regexp $lines {ERROR: LeakSanitizer: }]] >= 0} {
        set leak [lsearch -regexp -start $idx $lines {^Direct leak of }]
        if {$leak < 0} {
            set leak [lsearch -regexp -start $idx $lines {leak of }]
        }
        set frames [StackAfter $lines [expr {$leak < 0 ? $idx : $leak}]]
        set sig "leak in [KeyFrame $frames]"
    } elseif {[set idx [lsearch -regexp $lines {runtime error: }]] >= 0} {
        set line [lindex $lines $idx]
        set where ?
        if {[regexp {^(\S+?):(\d+):(\d+:)? runtime error: (.*)$} $line -> path lineNo col msg]} {
            set src [string first /src/ $path]
            set path [expr {$src >= 0 ? [string range $path $src+1 end] : [file tail $path]}]
            set where "$path:$lineNo"
        }
        set frames [StackAfter $lines $idx]
        set sig "ubsan $where"
    } elseif {$status eq "hang"} {
        set sig hang
    } elseif {[string match "signal *" $status]} {
        # The last words before the signal: Tcl's panic message, or the
        # message of a failed assertion.
        set last {}
        foreach line [lreverse $lines] {
            if {[string trim $line] ne ""} {
                set last $line
                break
            }
        }
        set sig "$status: [string range [Masked $last] 0 119]"
    } elseif {$status eq "exit 23"} {
        set sig "sanitizer exit 23"
    } elseif {[string match "exit *" $status] && $status ne "exit 0"
              && [set idx [lsearch -exact [lreverse $lines] "    while executing"]] >= 0} {
        # An error that no catch caught: every operation runs inside
        # catch, so the interpreter lost a command of its own (catch
        # itself, when an object took over the global namespace and was
        # destroyed). The message is the line above the trace.
        set msg [lindex $lines end-[expr {$idx + 1}]]
        set sig "$status: uncaught error: [string range [Masked $msg] 0 119]"
    } else {
        set fail 0
        set sig $status
    }
    dict set result fail $fail
    dict set result signature $sig
    set shown {}
    foreach f [lrange $frames 0 7] {
        lappend shown [join $f " "]
    }
    dict set result frames $shown
    return $result
}
