# A mixed simulation: a hundred agents of three classes (a base class and
# two subclasses that refine it with next), a filter counting every call on
# one of the classes, and a per-object mixin that a tick switches on or off
# for one agent of every ten. One operation is a tick: every agent takes a
# step (step, move and eat, which read and write instance variables). A
# timed batch of 200 ticks makes about 10^5 method calls.

workload "mixed simulation (tick of 100 agents)" 200 {
    # Quarn
    ::quarn::Class create QSimAgent
    QSimAgent instproc init {} {my set x 0; my set energy 5}
    QSimAgent instproc step {} {my move; my eat}
    QSimAgent instproc move {} {my instvar x; incr x}
    QSimAgent instproc eat {} {
        my instvar energy
        if {[incr energy -1] <= 0} {set energy 5}
    }
    ::quarn::Class create QSimPrey
    ::quarn::setrelation QSimPrey superclass QSimAgent
    QSimPrey instproc move {} {next; my instvar x; incr x}
    QSimPrey instproc watch args {incr ::qSimSeen; next}
    ::quarn::setrelation QSimPrey instfilter watch
    ::quarn::Class create QSimPredator
    ::quarn::setrelation QSimPredator superclass QSimAgent
    QSimPredator instproc eat {} {my instvar energy; incr energy 2; next}
    ::quarn::Class create QSimTired
    QSimTired instproc move {} {my instvar energy; if {$energy < 3} return; next}
    set ::qSimSeen 0
    set ::qSimTicks 0
    set ::qSimAgents {}
    set ::qSimSwitchers {}
    for {set i 0} {$i < 100} {incr i} {
        set cls [lindex {QSimAgent QSimPrey QSimPredator} [expr {$i % 3}]]
        lappend ::qSimAgents [$cls create qSim$i]
        if {$i % 10 == 0} {
            lappend ::qSimSwitchers qSim$i
            set ::qSimTired(qSim$i) 0
        }
    }
    proc qSimTick {} {
        global qSimAgents qSimSwitchers qSimTired
        set a [lindex $qSimSwitchers [expr {[incr ::qSimTicks] % 10}]]
        if {$qSimTired($a)} {
            ::quarn::setrelation $a mixin {}
        } else {
            ::quarn::setrelation $a mixin QSimTired
        }
        set qSimTired($a) [expr {!$qSimTired($a)}]
        foreach a $qSimAgents {$a step}
    }

    # TclOO
    oo::class create OSimAgent {
        variable x energy
        constructor {} {set x 0; set energy 5}
        method step {} {my move; my eat}
        method move {} {incr x}
        method eat {} {if {[incr energy -1] <= 0} {set energy 5}}
    }
    oo::class create OSimPrey {
        superclass OSimAgent
        variable x
        method move {} {next; incr x}
        method watch args {incr ::oSimSeen; next {*}$args}
        filter watch
    }
    oo::class create OSimPredator {
        superclass OSimAgent
        variable energy
        method eat {} {incr energy 2; next}
    }
    oo::class create OSimTired {
        variable energy
        method move {} {if {$energy < 3} return; next}
    }
    set ::oSimSeen 0
    set ::oSimTicks 0
    set ::oSimAgents {}
    set ::oSimSwitchers {}
    for {set i 0} {$i < 100} {incr i} {
        set cls [lindex {OSimAgent OSimPrey OSimPredator} [expr {$i % 3}]]
        lappend ::oSimAgents [$cls create oSim$i]
        if {$i % 10 == 0} {
            lappend ::oSimSwitchers oSim$i
            set ::oSimTired(oSim$i) 0
        }
    }
    proc oSimTick {} {
        global oSimAgents oSimSwitchers oSimTired
        set a [lindex $oSimSwitchers [expr {[incr ::oSimTicks] % 10}]]
        if {$oSimTired($a)} {
            oo::objdefine $a mixin
        } else {
            oo::objdefine $a mixin OSimTired
        }
        set oSimTired($a) [expr {!$oSimTired($a)}]
        foreach a $oSimAgents {$a step}
    }

    # Plain Tcl: an agent is an index into arrays; its kind picks the code.
    namespace eval ::pSim {
        variable seen 0 ticks 0 x; variable energy; variable kind; variable tired
        for {set i 0} {$i < 100} {incr i} {
            set x($i) 0
            set energy($i) 5
            set kind($i) [lindex {agent prey predator} [expr {$i % 3}]]
            set tired($i) 0
        }
        proc step {i} {
            variable kind; variable seen
            if {$kind($i) eq "prey"} {incr seen}
            move $i
            eat $i
        }
        proc move {i} {
            variable x; variable energy; variable kind; variable tired; variable seen
            if {$tired($i) && $energy($i) < 3} return
            if {$kind($i) eq "prey"} {incr seen; incr x($i)}
            incr x($i)
        }
        proc eat {i} {
            variable energy; variable kind; variable seen
            switch -- $kind($i) {
                prey {incr seen}
                predator {incr energy($i) 2}
            }
            if {[incr energy($i) -1] <= 0} {set energy($i) 5}
        }
        proc tick {} {
            variable ticks; variable tired
            set a [expr {([incr ticks] % 10) * 10}]
            set tired($a) [expr {!$tired($a)}]
            for {set i 0} {$i < 100} {incr i} {step $i}
        }
    }
} {qSimTick} {oSimTick} {::pSim::tick}
