# Method calls, next chains, instance variables, non-positional arguments
# and creation.

workload "empty method call" 200000 {
    ::quarn::Class create QEmpty
    QEmpty instproc foo {} {return}
    QEmpty create qEmpty
    oo::class create OEmpty {method foo {} {return}}
    OEmpty create oEmpty
    proc pEmpty {} {return}
} {qEmpty foo} {oEmpty foo} {pEmpty}

workload "next chain of three methods" 100000 {
    ::quarn::Class create QA
    QA instproc foo {} {return}
    ::quarn::Class create QB; ::quarn::setrelation QB superclass QA
    QB instproc foo {} {next}
    ::quarn::Class create QC; ::quarn::setrelation QC superclass QB
    QC instproc foo {} {next}
    QC create qChain
    oo::class create OA {method foo {} {return}}
    oo::class create OB {superclass OA; method foo {} {next}}
    oo::class create OC {superclass OB; method foo {} {next}}
    OC create oChain
    proc pA {} {return}
    proc pB {} {pA}
    proc pC {} {pB}
} {qChain foo} {oChain foo} {pC}

workload "instance variable read and write" 100000 {
    ::quarn::Class create QVar
    QVar instproc bump {} {my instvar n; set n [expr {$n + 1}]}
    QVar create qVar
    qVar set n 0
    oo::class create OVar {variable n; constructor {} {set n 0}; method bump {} {set n [expr {$n + 1}]}}
    OVar create oVar
    namespace eval ::pVarNs {variable n 0}
    proc pBump {} {variable ::pVarNs::n; set n [expr {$n + 1}]}
} {qVar bump} {oVar bump} {pBump}

workload "call with two non-positional args" 100000 {
    ::quarn::Class create QNp
    QNp instproc conf {{-a 1} {-b 2}} {return $a$b}
    QNp create qNp
    oo::class create ONp {
        method conf {args} {
            set a 1; set b 2
            foreach {k v} $args {
                switch -- $k {
                    -a {set a $v}
                    -b {set b $v}
                    default {error "unknown option $k"}
                }
            }
            return $a$b
        }
    }
    ONp create oNp
    proc pNp {args} {
        set a 1; set b 2
        foreach {k v} $args {
            switch -- $k {-a {set a $v} -b {set b $v} default {error "unknown option $k"}}
        }
        return $a$b
    }
} {qNp conf -a 5 -b 6} {oNp conf -a 5 -b 6} {pNp -a 5 -b 6}

workload "create object, class without init" 50000 {
    ::quarn::Class create QPlain
    oo::class create OPlain
    set ::qi 0; set ::oi 0
} {QPlain create qp[incr ::qi]} {OPlain create op[incr ::oi]} {} {
    foreach __obj [QPlain info instances] {$__obj destroy}
    foreach __obj [info class instances OPlain] {$__obj destroy}
}

workload "create object, init sets two vars" 50000 {
    ::quarn::Class create QInit
    QInit instproc init {} {my set a 1; my set b 2}
    oo::class create OInit {variable a b; constructor {} {set a 1; set b 2}}
    set ::qj 0; set ::oj 0
} {QInit create qi[incr ::qj]} {OInit create oi[incr ::oj]} {} {
    foreach __obj [QInit info instances] {$__obj destroy}
    foreach __obj [info class instances OInit] {$__obj destroy}
}
