# Copying an object: ten variables, three per-object methods and a mixin.
# Each copy is destroyed again, on both sides.

workload "copy + destroy, 10 variables, 3 methods, a mixin" 5000 {
    ::quarn::Class create QCopyMixin
    ::quarn::Class create QCopied
    QCopied create qCopySource
    for {set i 0} {$i < 10} {incr i} {qCopySource set v$i $i}
    foreach m {a b c} {qCopySource proc $m {x} {return $x}}
    qCopySource mixin QCopyMixin
    oo::class create OCopyMixin
    oo::class create OCopied
    OCopied create oCopySource
    for {set i 0} {$i < 10} {incr i} {set [info object namespace oCopySource]::v$i $i}
    foreach m {a b c} {oo::objdefine oCopySource method $m {x} {return $x}}
    oo::objdefine oCopySource mixin OCopyMixin
} {qCopySource copy qCopyTarget; qCopyTarget destroy} {[oo::copy oCopySource] destroy} {}
