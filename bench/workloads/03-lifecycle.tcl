# Creation followed by destruction.

workload "create + destroy, class without init" 50000 {
    ::quarn::Class create QLife
    oo::class create OLife
} {[QLife create ql] destroy} {[OLife create ol] destroy} {}

workload "create + destroy, init sets two vars" 50000 {
    ::quarn::Class create QLifeInit
    QLifeInit instproc init {} {::quarn::my instvar a b; set a 1; set b 2}
    oo::class create OLifeInit {variable a b; constructor {} {set a 1; set b 2}}
} {[QLifeInit create qli] destroy} {[OLifeInit create oli] destroy} {}
