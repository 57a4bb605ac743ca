# statemachine.tcl --
#
#     A state machine whose states are classes: a door object changes its
#     class when its state changes, so the same message means different
#     things in different states. The states share a superclass with the
#     common behaviour and refuse what they do not allow through unknown.
#     Shows class changes at run time (obj class ...), next along the new
#     class's precedence, unknown, and info class / istype.
#     Run: QUARN_LIBDIR=build tclsh examples/statemachine.tcl

if {[info exists ::env(QUARN_LIBDIR)] && $::env(QUARN_LIBDIR) ne ""} {
    set ::auto_path [linsert $::auto_path 0 [file normalize $::env(QUARN_LIBDIR)]]
} else {
    set ::auto_path [linsert $::auto_path 0 \
        [file normalize [file join [file dirname [info script]] .. build]]]
}
package require Quarn
namespace import ::quarn::*

Class create DoorState
DoorState instproc init {} {my set log {}}
DoorState instproc enter {state} {
    my lappend log "[namespace tail [my info class]]->[namespace tail $state]"
    my class $state
}
DoorState instproc state {} {namespace tail [my info class]}
DoorState instproc unknown {event args} {
    error "[self]: '$event' not possible while [my state]"
}

Class create Open -superclass DoorState
Open instproc close {} {my enter Closed}

Class create Closed -superclass DoorState
Closed instproc open {} {my enter Open}
Closed instproc lock {code} {my set code $code; my enter Locked}

Class create Locked -superclass DoorState
Locked instproc unlock {code} {
    if {$code ne [my set code]} {error "[self]: wrong code"}
    my unset code
    my enter Closed
}

Open create door
foreach step {
    {close} {lock 1234} {open} {unlock 9999} {unlock 1234} {open} {lock 1}
} {
    if {[catch {door {*}$step} msg]} {
        puts "[format %-12s $step] refused: $msg"
    } else {
        puts "[format %-12s $step] now [door state]"
    }
}
puts "door is a DoorState: [door istype DoorState], a Locked: [door istype Locked]"
puts "history: [door set log]"
