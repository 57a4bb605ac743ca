# Costs at scale: a call and a creation among a million live objects and
# among ten thousand classes, each against the same among a thousand
# objects and ten classes; a method found in the root of a 100-deep
# hierarchy against one of the object's own class; creating 40000 classes
# and chaining 5000 classes as superclasses of each other. The big setups
# run in child processes (the groups objects, classes and graph), each
# building only the objects of the system it measures ($::benchSystems).
# The ratio rows say how much dearer the operation is at the larger scale;
# it should be about 1 for an operation whose cost does not depend on the
# number of objects or classes.

# --- A thousand and a million live objects (group objects) ---

proc scaleLiveObjects {count} {
    if {"quarn" in $::benchSystems} {
        if {![llength [info commands ::QLive]]} {
            ::quarn::Class create QLive
            QLive instproc foo {} {return}
        }
        for {set i [llength [QLive info instances]]} {$i < $count} {incr i} {QLive create qLive$i}
    }
    if {"tcloo" in $::benchSystems} {
        if {![llength [info commands ::OLive]]} {
            oo::class create OLive {method foo {} {return}}
        }
        for {set i [llength [info class instances OLive]]} {$i < $count} {incr i} {
            OLive create oLive$i
        }
    }
}

workload "method call, 10^3 live objects" 200000 {
    scaleLiveObjects 1000
} {qLive500 foo} {oLive500 foo} {} {} objects

workload "create + destroy, 10^3 live objects" 50000 {
    scaleLiveObjects 1000
} {[QLive create qLiveTmp] destroy} {[OLive create oLiveTmp] destroy} {} {} objects

workload "method call, 10^6 live objects" 200000 {
    scaleLiveObjects 1000000
} {qLive500 foo} {oLive500 foo} {} {} objects

# TclOO's creation is far dearer among a million objects: fewer iterations.
workload "create + destroy, 10^6 live objects" {50000 1000} {
    scaleLiveObjects 1000000
} {[QLive create qLiveTmp] destroy} {[OLive create oLiveTmp] destroy} {} {} objects

ratio "  method call: 10^6 / 10^3 objects" \
    "method call, 10^6 live objects" "method call, 10^3 live objects"
ratio "  create + destroy: 10^6 / 10^3 objects" \
    "create + destroy, 10^6 live objects" "create + destroy, 10^3 live objects"

# --- Ten and ten thousand classes (group classes) ---

# count classes, each with a method and an instance.
proc scaleClasses {count} {
    if {"quarn" in $::benchSystems} {
        for {set i [expr {[info exists ::qClassCount] ? $::qClassCount : 0}]} {$i < $count} {incr i} {
            ::quarn::Class create QCls$i
            QCls$i instproc foo {} {return}
            QCls$i create qCls$i
        }
        set ::qClassCount $count
    }
    if {"tcloo" in $::benchSystems} {
        for {set i [expr {[info exists ::oClassCount] ? $::oClassCount : 0}]} {$i < $count} {incr i} {
            oo::class create OCls$i {method foo {} {return}}
            OCls$i create oCls$i
        }
        set ::oClassCount $count
    }
}

workload "method call, 10 classes" 200000 {
    scaleClasses 10
} {qCls5 foo} {oCls5 foo} {} {} classes

workload "create + destroy, 10 classes" 50000 {
    scaleClasses 10
} {[QCls5 create qClsTmp] destroy} {[OCls5 create oClsTmp] destroy} {} {} classes

workload "method call, 10^4 classes" 200000 {
    scaleClasses 10000
} {qCls5 foo} {oCls5 foo} {} {} classes

workload "create + destroy, 10^4 classes" 50000 {
    scaleClasses 10000
} {[QCls5 create qClsTmp] destroy} {[OCls5 create oClsTmp] destroy} {} {} classes

ratio "  method call: 10^4 / 10 classes" "method call, 10^4 classes" "method call, 10 classes"
ratio "  create + destroy: 10^4 / 10 classes" \
    "create + destroy, 10^4 classes" "create + destroy, 10 classes"

# --- A 100-deep hierarchy (in this process) ---

# QDeep0 .. QDeep99, each a subclass of the one before; top is defined
# in QDeep0, own in QDeep99, whose instance qDeep calls both.
proc scaleDeepHierarchy {} {
    if {[llength [info commands ::qDeep]]} return
    set prev ::quarn::Object
    set oprev {}
    for {set i 0} {$i < 100} {incr i} {
        ::quarn::Class create QDeep$i
        ::quarn::setrelation QDeep$i superclass $prev
        set prev QDeep$i
        oo::class create ODeep$i
        if {$oprev ne ""} {oo::define ODeep$i superclass $oprev}
        set oprev ODeep$i
    }
    QDeep0 instproc top {} {return}
    QDeep99 instproc own {} {return}
    QDeep99 create qDeep
    oo::define ODeep0 method top {} {return}
    oo::define ODeep99 method own {} {return}
    ODeep99 create oDeep
}

workload "method of the object's own class" 200000 {
    scaleDeepHierarchy
} {qDeep own} {oDeep own} {}

workload "method of the root of a 100-deep hierarchy" 200000 {
    scaleDeepHierarchy
} {qDeep top} {oDeep top} {}

ratio "  root of 100 deep / own class" \
    "method of the root of a 100-deep hierarchy" "method of the object's own class"

# --- The class graph (group graph) ---

# 40000 classes made by the setup; each batch creates 40000 more, which
# its cleanup destroys again.
proc scaleManyClasses {} {
    foreach {system prefix} {quarn QGraphBase tcloo OGraphBase} {
        if {$system ni $::benchSystems} continue
        for {set i 0} {$i < 40000} {incr i} {
            if {$system eq "quarn"} {::quarn::Class create $prefix$i} else {oo::class create $prefix$i}
        }
    }
    set ::qGraphCount 0
    set ::oGraphCount 0
}

proc scaleDestroyCreated {} {
    foreach {counter prefix} {::qGraphCount QGraph ::oGraphCount OGraph} {
        for {set i [set $counter]} {$i > 0} {incr i -1} {$prefix$i destroy}
        set $counter 0
    }
}

workload "create a class among 40000 others" 40000 {
    scaleManyClasses
} {::quarn::Class create QGraph[incr ::qGraphCount]} {oo::class create OGraph[incr ::oGraphCount]} {} {
    scaleDestroyCreated
} graph

# The setup makes a chain 5000 deep (the classes QChainBase0..4999) and
# 5000 unlinked classes; the body makes each of those the subclass of the
# one before, the first below the chain's leaf, so that a batch links
# them 5001 to 10000 deep. The cleanup destroys them from the leaf up and
# makes them afresh.
proc scaleChainReset {} {
    foreach {system counter prefix} {quarn ::qChain QChain tcloo ::oChain OChain} {
        if {$system ni $::benchSystems} continue
        if {![info exists $counter]} {
            set prev ""
            for {set i 0} {$i < 5000} {incr i} {
                if {$system eq "quarn"} {
                    ::quarn::Class create ${prefix}Base$i
                    if {$prev ne ""} {::quarn::setrelation ${prefix}Base$i superclass $prev}
                } else {
                    oo::class create ${prefix}Base$i
                    if {$prev ne ""} {oo::define ${prefix}Base$i superclass $prev}
                }
                set prev ${prefix}Base$i
            }
        } else {
            for {set i 5000} {$i >= 1} {incr i -1} {$prefix$i destroy}
        }
        for {set i 1} {$i <= 5000} {incr i} {
            if {$system eq "quarn"} {::quarn::Class create $prefix$i} else {oo::class create $prefix$i}
        }
        set $counter 0
        set ${counter}Last ${prefix}Base4999
    }
}

workload "link a class below a 5000-deep chain" 5000 {
    scaleChainReset
} {
    ::quarn::setrelation [set c QChain[incr ::qChain]] superclass $::qChainLast
    set ::qChainLast $c
} {
    oo::define [set c OChain[incr ::oChain]] superclass $::oChainLast
    set ::oChainLast $c
} {} {
    scaleChainReset
} graph
