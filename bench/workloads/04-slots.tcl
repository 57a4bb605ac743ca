# Attributes (parameters) and relation methods: reading and writing a
# parameter, with the accessor the Slot Optimizer installs (a parameter
# command) and with the forwarding accessor a slot installs without it;
# creating an object whose class has three parameters with defaults;
# adding and removing a per-object mixin through the mixin method.
#
# The TclOO counterpart of a parameter is an accessor method on a declared
# variable; the plain-Tcl floor is an array element.

# One TclOO class and one plain array serve all four parameter workloads.
proc slotsBenchTclOO {} {
    if {[info object isa object ::OParam]} return
    oo::class create OParam {
        variable x
        constructor {} {set x 1}
        method x {args} {
            if {[llength $args]} {set x [lindex $args 0]} else {set x}
        }
    }
    OParam create oParam
    set ::pParam(x) 1
}

# With the Optimizer (the default) the accessor is a parameter command.
proc slotsBenchParametercmd {} {
    if {[::quarn::Object isobject ::QParamFast]} return
    ::quarn::Class create QParamFast -parameter {{x 1}}
    if {[QParamFast info instparametercmd x] eq ""} {
        error "QParamFast's accessor x is not a parameter command"
    }
    QParamFast create qParamFast
}

workload "parameter read, parameter command" 200000 {
    slotsBenchParametercmd
    slotsBenchTclOO
} {qParamFast x} {oParam x} {set pParam(x)}

workload "parameter write, parameter command" 200000 {
    slotsBenchParametercmd
    slotsBenchTclOO
} {qParamFast x 5} {oParam x 5} {set pParam(x) 5}

# Without the Optimizer the slot's accessor stays a forwarder to the
# slot's get and assign. The Optimizer is an instmixin of ::quarn::Slot
# only while this class's parameters are defined; it is put back even
# when the definition fails, so that no other workload sees the change.
proc slotsBenchForwarder {} {
    if {[::quarn::Object isobject ::QParamFwd]} return
    ::quarn::Slot instmixin delete ::quarn::Slot::Optimizer
    try {
        ::quarn::Class create QParamFwd -parameter {{x 1}}
    } finally {
        ::quarn::Slot instmixin add ::quarn::Slot::Optimizer
    }
    if {[QParamFwd info instforward x] eq ""} {
        error "QParamFwd's accessor x is not a forwarder"
    }
    QParamFwd create qParamFwd
}

workload "parameter read, forwarder" 200000 {
    slotsBenchForwarder
    slotsBenchTclOO
} {qParamFwd x} {oParam x} {set pParam(x)}

workload "parameter write, forwarder" 200000 {
    slotsBenchForwarder
    slotsBenchTclOO
} {qParamFwd x 5} {oParam x 5} {set pParam(x) 5}

workload "create + destroy, three parameters" 50000 {
    ::quarn::Class create QParam3 -parameter {{a 1} {b 2} {c 3}}
    oo::class create OParam3 {
        variable a b c
        constructor {} {set a 1; set b 2; set c 3}
    }
} {[QParam3 create qp3] destroy} {[OParam3 create op3] destroy} {}

workload "per-object mixin add + delete" 50000 {
    ::quarn::Class create QObjMix
    QObjMix instproc foo {} {next}
    ::quarn::Object create qObjMixed
    oo::class create OObjMix {method foo {} {next}}
    oo::object create oObjMixed
} {
    qObjMixed mixin add QObjMix
    qObjMixed mixin delete QObjMix
} {
    oo::objdefine oObjMixed mixin -append OObjMix
    oo::objdefine oObjMixed mixin
} {}
