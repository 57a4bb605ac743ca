# memory.tcl --
#
#     Prints the resident memory growth, in bytes per object, of 100000
#     live objects with two instance variables each. Run in a fresh process
#     per object system: tclsh memory.tcl quarn|tcloo

proc rss {} {
    set f [open /proc/self/status]
    set kb 0
    foreach line [split [read $f] \n] {
        if {[string match VmRSS:* $line]} {set kb [lindex $line 1]}
    }
    close $f
    return [expr {$kb * 1024}]
}

set count 100000
switch -- [lindex $argv 0] {
    quarn {
        if {[info exists ::env(QUARN_LIBDIR)]} {
            set ::auto_path [linsert $::auto_path 0 $::env(QUARN_LIBDIR)]
        }
        package require Quarn
        ::quarn::Class create Point
        Point instproc init {} {::quarn::my instvar x y; set x 1; set y 2}
        # Warm up the allocator and the class before measuring.
        for {set i 0} {$i < 1000} {incr i} {[Point create w$i] destroy}
        set before [rss]
        for {set i 0} {$i < $count} {incr i} {Point create p$i}
    }
    tcloo {
        oo::class create Point {variable x y; constructor {} {set x 1; set y 2}}
        for {set i 0} {$i < 1000} {incr i} {[Point create w$i] destroy}
        set before [rss]
        for {set i 0} {$i < $count} {incr i} {Point create p$i}
    }
}
puts [expr {([rss] - $before) / double($count)}]
