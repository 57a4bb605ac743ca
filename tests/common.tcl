# common.tcl --
#
#     Shared set-up for the test files.  Each tests/*.test file starts with
#
#         source [file join [file dirname [info script]] common.tcl]
#
#     and ends with
#
#         quarnFinish
#
#     The package is taken from the directory named by the environment
#     variable QUARN_LIBDIR (CTest sets it to the build directory); without
#     it, ../build beside this file is used.

if {[info exists ::env(QUARN_LIBDIR)] && $::env(QUARN_LIBDIR) ne ""} {
    set ::quarnLibDir [file normalize $::env(QUARN_LIBDIR)]
} else {
    set ::quarnLibDir [file normalize [file join [file dirname [info script]] .. build]]
}
if {$::quarnLibDir ni $::auto_path} {
    set ::auto_path [linsert $::auto_path 0 $::quarnLibDir]
}

package require tcltest 2
namespace import -force ::tcltest::*

package require Quarn

# Thread is optional: tests that need it use the constraint "thread".
tcltest::testConstraint thread [expr {![catch {package require Thread}]}]

# quarnFinish --
#
#     Prints the summary of this file and makes the process exit nonzero
#     when any test failed (tcltest alone would exit 0).
proc quarnFinish {} {
    set failed $::tcltest::numTests(Failed)
    tcltest::cleanupTests
    if {$failed > 0} {
        exit 1
    }
}

# freshInterp --
#
#     Creates a new child interpreter with the package loaded and returns
#     its name.  The caller deletes it with [interp delete].
proc freshInterp {args} {
    set i [interp create {*}$args]
    $i eval [list set ::auto_path $::auto_path]
    $i eval {package require Quarn}
    return $i
}

# inFresh --
#
#     Evaluates a script in a new child interpreter that has the package
#     loaded and ::quarn::* imported, after the script in the variable
#     ::inFreshSetup (a test file sets it to give every such interpreter
#     its helpers; empty by default). Deletes the interpreter and answers
#     the script's result or error, with the script's return code.
#
#         inFresh script
set ::inFreshSetup {}
proc inFresh {script} {
    set i [freshInterp]
    try {
        $i eval {namespace import ::quarn::*}
        $i eval $::inFreshSetup
        set code [catch {$i eval $script} result]
    } finally {
        interp delete $i
    }
    return -code $code $result
}

# inChild --
#
#     Runs a script in a separate tclsh process (through runChild) after
#     the package is loaded, ::quarn::* is imported and the script in the
#     variable ::inChildSetup has run (a test file sets it to give every
#     such process its helpers; empty by default). Answers the list
#     {code stdout stderr} with the exit code and the output as runChild
#     reports them.
#
#         inChild ?-bare? ?-noimport? ?-timeout ms? ?-nostderr? script
#
#     -noimport  only loads the package: no import, no ::inChildSetup
#     -bare      a plain tclsh: not even the package is loaded
#     -timeout   kills a child still running after ms milliseconds; its
#                code is then "timeout"
#     -nostderr  answers {code stdout} only, for cases that check the exit
#                code and the output but not what goes to stderr
proc inChild {args} {
    set runArgs {}
    set prelude "namespace import ::quarn::*\n"
    if {$::inChildSetup ne ""} {
        append prelude $::inChildSetup \n
    }
    set keys {code stdout stderr}
    while {[llength $args] > 1} {
        switch -- [lindex $args 0] {
            -bare {lappend runArgs -bare; set prelude ""; set args [lrange $args 1 end]}
            -noimport {set prelude ""; set args [lrange $args 1 end]}
            -timeout {lappend runArgs -timeout [lindex $args 1]; set args [lrange $args 2 end]}
            -nostderr {set keys {code stdout}; set args [lrange $args 1 end]}
            default break
        }
    }
    if {[llength $args] != 1} {
        return -code error "wrong # args: should be \"inChild ?-bare? ?-noimport? ?-timeout ms? ?-nostderr? script\""
    }
    set r [runChild {*}$runArgs $prelude[lindex $args 0]]
    lmap key $keys {dict get $r $key}
}
set ::inChildSetup {}

# runChild --
#
#     The process runner under inChild. Runs a script in a separate tclsh
#     process and returns a dict with the keys stdout, stderr (both
#     exactly as written) and code (the exit status, or "signal NAME" when
#     the process was killed by a signal). Unless -bare is given, the
#     script runs after the package is loaded. With -timeout, a child
#     still running after that many milliseconds is killed and the code is
#     "timeout".
#
#         runChild ?-bare? ?-timeout ms? script
proc runChild {args} {
    set bare 0
    set timeout {}
    while {[llength $args] > 1} {
        switch -- [lindex $args 0] {
            -bare {set bare 1; set args [lrange $args 1 end]}
            -timeout {set timeout [lindex $args 1]; set args [lrange $args 2 end]}
            default break
        }
    }
    if {[llength $args] != 1} {
        return -code error "wrong # args: should be \"runChild ?-bare? ?-timeout ms? script\""
    }
    set script [lindex $args 0]
    if {!$bare} {
        set script "[list set ::auto_path $::auto_path]\npackage require Quarn\n$script"
    }

    set scriptChan [file tempfile scriptFile quarnChild.tcl]
    puts -nonewline $scriptChan $script
    close $scriptChan
    set errChan [file tempfile errFile quarnChild.err]
    close $errChan

    # Read stdout through a pipe so that it arrives unchanged even when the
    # child exits nonzero (exec would append its own message to it).
    set pipe [open |[list [info nameofexecutable] $scriptFile </dev/null 2>$errFile] r]
    fconfigure $pipe -translation binary
    set timedOut 0
    if {$timeout eq ""} {
        set out [read $pipe]
    } else {
        lassign [readWithin $pipe $timeout] how out
        if {$how eq "timeout"} {
            set timedOut 1
            foreach p [pid $pipe] {
                catch {exec kill -KILL $p}
            }
        }
    }
    set code 0
    try {
        close $pipe
    } trap CHILDSTATUS {msg opts} {
        set code [lindex [dict get $opts -errorcode] 2]
    } trap CHILDKILLED {msg opts} {
        set code [list signal [lindex [dict get $opts -errorcode] 2]]
    }
    if {$timedOut} {
        set code timeout
    }
    set errChan [open $errFile rb]
    set err [read $errChan]
    close $errChan
    file delete -- $scriptFile $errFile
    return [dict create stdout $out stderr $err code $code]
}

# readWithin --
#
#     Reads a pipe to its end and answers {done OUTPUT}, or {timeout
#     PARTIAL} when the end has not come within ms milliseconds. Used by
#     runChild.
proc readWithin {pipe ms} {
    set ::readWithin($pipe) {}
    set ::readWithin($pipe,out) ""
    fconfigure $pipe -blocking 0
    fileevent $pipe readable [list apply {{pipe} {
        append ::readWithin($pipe,out) [read $pipe]
        if {[eof $pipe]} {
            set ::readWithin($pipe) done
        }
    }} $pipe]
    set timer [after $ms [list set ::readWithin($pipe) timeout]]
    vwait ::readWithin($pipe)
    after cancel $timer
    fileevent $pipe readable {}
    fconfigure $pipe -blocking 1
    set result [list $::readWithin($pipe) $::readWithin($pipe,out)]
    unset ::readWithin($pipe) ::readWithin($pipe,out)
    return $result
}
