# simulation.tcl --
#
#     A small predator-prey simulation with thousands of objects: rabbits
#     breed, foxes hunt, animals that starve or age destroy themselves in
#     their own method. A seeded random generator keeps the run the same
#     every time. Shows creation with new and -childof, class-level
#     counting with allinstances, destroy inside a method, per-class
#     mixins switched on and off, and info instances.
#     Run: QUARN_LIBDIR=build tclsh examples/simulation.tcl

if {[info exists ::env(QUARN_LIBDIR)] && $::env(QUARN_LIBDIR) ne ""} {
    set ::auto_path [linsert $::auto_path 0 [file normalize $::env(QUARN_LIBDIR)]]
} else {
    set ::auto_path [linsert $::auto_path 0 \
        [file normalize [file join [file dirname [info script]] .. build]]]
}
package require Quarn
namespace import ::quarn::*

# A linear congruential generator, so the output does not depend on Tcl's
# rand().
Object create rng -set seed 20250101
rng proc next {n} {
    my instvar seed
    set seed [expr {($seed * 1103515245 + 12345) % 2147483648}]
    expr {$seed % $n}
}

Object create world
Class create Animal -parameter {{age 0} {food 3}}
Animal instproc tick {} {
    my instvar age food
    incr age
    incr food -1
    if {$food < 0 || $age > [my maxAge]} {
        my destroy
        return died
    }
    return lived
}
Class create Rabbit -superclass Animal
Rabbit instproc maxAge {} {return 8}
Rabbit instproc tick {} {
    my incr food 2                      ;# grass is everywhere
    set r [next]
    if {$r eq "lived" && [my age] >= 2 && [rng next 3] == 0} {
        Rabbit new -childof world
    }
    return $r
}
Class create Fox -superclass Animal
Fox instproc maxAge {} {return 12}
# A fox picks a rabbit from the list made at the start of the round; one
# that another fox ate already is a miss.
Fox instproc tick {} {
    set rabbits $::rabbits
    if {[llength $rabbits] && [rng next 2] == 0} {
        set prey [lindex $rabbits [rng next [llength $rabbits]]]
        if {[Object isobject $prey]} {
            $prey destroy
            my incr food 3
        }
        if {[my food] > 6 && [rng next 4] == 0} {Fox new -childof world}
    }
    next
}

# A mixin that counts deaths, switched on for the second half.
Object create stats -set deaths 0
Class create DeathCount
DeathCount instproc tick {} {
    set r [next]
    if {$r eq "died"} {stats incr deaths}
    return $r
}

for {set i 0} {$i < 2000} {incr i} {Rabbit new -childof world -age [rng next 4]}
for {set i 0} {$i < 40} {incr i} {Fox new -childof world}
puts "start: [llength [Rabbit info instances]] rabbits, [llength [Fox info instances]] foxes"

for {set round 1} {$round <= 10} {incr round} {
    if {$round == 6} {Animal instmixin DeathCount}
    # Instances are listed in no particular order; sorting the names keeps
    # the run the same every time.
    set ::rabbits [lsort [Rabbit info instances]]
    foreach a [lsort [Animal allinstances]] {
        if {[Object isobject $a]} {$a tick}
    }
    puts [format "round %2d: %5d rabbits %4d foxes" $round \
        [llength [Rabbit info instances]] [llength [Fox info instances]]]
}
puts "deaths counted in rounds 6-10: [stats set deaths]"
puts "children of world: [llength [world info children]]"
world destroy
puts "after world destroy: [llength [Animal allinstances]] animals"
