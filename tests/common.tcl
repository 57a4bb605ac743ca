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

# runChild --
#
#     Runs a script in a separate tclsh process and returns a dict with the
#     keys stdout, stderr (both exactly as written) and code (the exit
#     status, or "signal NAME" when the process was killed by a signal).
#     Unless -bare is given, the script runs after the package is loaded.
#
#         runChild ?-bare? script
proc runChild {args} {
    set bare 0
    if {[lindex $args 0] eq "-bare"} {
        set bare 1
        set args [lrange $args 1 end]
    }
    if {[llength $args] != 1} {
        return -code error "wrong # args: should be \"runChild ?-bare? script\""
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
    set out [read $pipe]
    set code 0
    try {
        close $pipe
    } trap CHILDSTATUS {msg opts} {
        set code [lindex [dict get $opts -errorcode] 2]
    } trap CHILDKILLED {msg opts} {
        set code [list signal [lindex [dict get $opts -errorcode] 2]]
    }
    set errChan [open $errFile rb]
    set err [read $errChan]
    close $errChan
    file delete -- $scriptFile $errFile
    return [dict create stdout $out stderr $err code $code]
}
