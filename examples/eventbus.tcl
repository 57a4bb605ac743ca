# eventbus.tcl --
#
#     An event bus: observers subscribe to topics, a filter on the bus
#     logs every publication (its guard keeps it quiet for other calls),
#     and one-shot observers remove themselves from the bus, and destroy
#     themselves, inside their own callback. Shows instfilter with a
#     guard, self calledproc, self-destruction inside a method, and the
#     order of callbacks kept in a list.
#     Run: QUARN_LIBDIR=build tclsh examples/eventbus.tcl

if {[info exists ::env(QUARN_LIBDIR)] && $::env(QUARN_LIBDIR) ne ""} {
    set ::auto_path [linsert $::auto_path 0 [file normalize $::env(QUARN_LIBDIR)]]
} else {
    set ::auto_path [linsert $::auto_path 0 \
        [file normalize [file join [file dirname [info script]] .. build]]]
}
package require Quarn
namespace import ::quarn::*

Class create Bus
Bus instproc init {} {my array set subscribers {}}
# Observers are kept by their full names ([$observer self]), the names
# they know themselves by.
Bus instproc subscribe {topic observer} {
    my lappend subscribers($topic) [$observer self]
}
Bus instproc unsubscribe {topic observer} {
    my instvar subscribers
    set i [lsearch -exact $subscribers($topic) $observer]
    set subscribers($topic) [lreplace $subscribers($topic) $i $i]
}
Bus instproc publish {topic args} {
    set n 0
    # A copy of the list: observers may unsubscribe while it is walked.
    foreach o [my set subscribers($topic)] {
        $o notify [self] $topic {*}$args
        incr n
    }
    return $n
}
# The filter sees every call on a bus; the guard lets it run for
# publish only.
Bus instproc log args {
    puts "bus: [self calledproc] [lindex $args 0] ([llength [lrange $args 1 end]] args)"
    next
}
Bus instfilter {{log -guard {[self calledproc] eq "publish"}}}

Class create Observer -parameter name
Observer instproc notify {bus topic args} {
    puts "  [my name] got $topic: $args"
}
# A one-shot observer leaves the bus and destroys itself after its first
# event; the object stays usable until its method returns.
Class create OneShot -superclass Observer
OneShot instproc notify {bus topic args} {
    next
    $bus unsubscribe $topic [self]
    my destroy
    puts "  [namespace tail [self]] done"
}

Bus create bus
Observer create logger -name logger
OneShot create once -name once
bus subscribe order logger
bus subscribe order once
bus subscribe stock logger

puts "delivered to [bus publish order 17 widgets]"
puts "delivered to [bus publish order 18 gadgets]"
puts "delivered to [bus publish stock low]"
puts "once exists: [Object isobject once]"
puts "order subscribers: [bus set subscribers(order)]"
puts "filters: [Bus info instfilter -guards]"
