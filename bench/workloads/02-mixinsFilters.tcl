# Calls through mixins and filters, guards, and the cost of a change of
# registrations.

workload "per-class mixin method calling next" 100000 {
    ::quarn::Class create QMixBase
    QMixBase instproc foo {} {return base}
    ::quarn::Class create QMix
    QMix instproc foo {} {next}
    ::quarn::setrelation QMixBase instmixin QMix
    QMixBase create qMixed
    oo::class create OMix {method foo {} {next}}
    oo::class create OMixBase {method foo {} {return base}; mixin OMix}
    OMixBase create oMixed
    # The floor: the same two bodies as procedures, one calling the other.
    proc pMixBase {} {return base}
    proc pMix {} {pMixBase}
} {qMixed foo} {oMixed foo} {pMix}

workload "filter calling next" 100000 {
    ::quarn::Class create QFil
    QFil instproc foo {} {return base}
    QFil instproc around args {next}
    ::quarn::setrelation QFil instfilter around
    QFil create qFiltered
    oo::class create OFil {
        method foo {} {return base}
        method around args {next {*}$args}
        filter around
    }
    OFil create oFiltered
    # The floor: a procedure around the method's procedure.
    proc pFilBase {} {return base}
    proc pFilAround args {pFilBase {*}$args}
} {qFiltered foo} {oFiltered foo} {pFilAround}

workload "filter with a guard that is true" 100000 {
    ::quarn::Class create QGuard
    QGuard instproc foo {} {return base}
    QGuard instproc around args {next}
    ::quarn::setrelation QGuard instfilter {{around -guard {1 == 1}}}
    QGuard create qGuarded
    oo::class create OGuard {
        method foo {} {return base}
        method around args {if {1 == 1} {next {*}$args} else {next {*}$args}}
        filter around
    }
    OGuard create oGuarded
} {qGuarded foo} {oGuarded foo} {}

workload "1000 mixin calls after a registration change" 200 {
    ::quarn::Class create QChg
    QChg instproc foo {} {return base}
    ::quarn::Class create QChgMix
    QChgMix instproc foo {} {next}
    QChg create qChg
    proc qChgRound {} {
        ::quarn::setrelation QChg instmixin {}
        ::quarn::setrelation QChg instmixin QChgMix
        for {set i 0} {$i < 1000} {incr i} {qChg foo}
    }
    oo::class create OChg {method foo {} {return base}}
    oo::class create OChgMix {method foo {} {next}}
    OChg create oChg
    proc oChgRound {} {
        oo::define OChg mixin
        oo::define OChg mixin OChgMix
        for {set i 0} {$i < 1000} {incr i} {oChg foo}
    }
} {qChgRound} {oChgRound} {}
