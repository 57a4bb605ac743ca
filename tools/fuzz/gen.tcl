# gen.tcl --
#
#     Generates random Tcl programs of object-system operations from a
#     seed. The same seed always gives the same program, byte for byte,
#     whatever the Tcl version: the generator uses its own random number
#     generator and never looks at the clock or the environment.
#
#     Usage: tclsh gen.tcl --seed S
#            prints the program of seed S on stdout.
#
#     Sourced by fuzz.tcl and minimise.tcl, it provides
#         fuzzgen::generate seed      the program as a tree (below)
#         fuzzgen::render tree ?note? the program text of a tree
#
#     Names come from small pools so that operations collide: the same
#     few objects, classes, methods and namespaces are created, destroyed,
#     re-created, renamed and re-related over and over, from the top level
#     and from inside methods, filters, guards, destroy methods, exit
#     handlers and child interpreters. Slots are treated alike: relation
#     methods, attributes whose type checks and value commands undo what
#     is being done, parameter, slots and contains, and the slot objects
#     and built-in slot classes themselves are destroyed or redefined.
#     Every top-level operation runs inside catch; most errors are
#     expected and harmless.
#
#     The tree. A block is a list of statements; a statement is a list of
#     parts; a part is {L text} (literal text) or {B block} (a nested
#     block, rendered between braces). A statement renders as its parts
#     joined without separators, a block as its statements joined by "; ",
#     and the top-level block one statement per line. The minimiser
#     removes statements from any block of the tree and renders the rest.
#
#     Names are kept as Tcl words (with backslashes where a name has
#     spaces or braces), so that they can be pasted into any braced block
#     and mean the same name when that block is evaluated.
#
#     Every generated method body, and every step of a loop over the
#     instances or children of a class, starts with ::fz::t, which counts
#     down a budget of calls shared by the whole program and fails when it
#     is spent, or when the program has run for five seconds (a loop over
#     all instances inside each of many destroy methods is quadratic by
#     its own design). That ends
#     programs whose methods call each other, or reschedule themselves
#     with after, without end, and programs that are merely slow (destroy
#     methods that create children, which are destroyed and create
#     children ...): a hang then means the library itself spins. Every
#     vwait has an after that writes its variable, so no program waits
#     for an event nobody sends.

namespace eval ::fuzzgen {
    # Pools of names, as Tcl words.
    variable classPool {C0 C1 C2 C3 C4 M0 M1}
    variable oddClassPool {
        ns::K o1::K {K\ x} ::quarn::Object ::quarn::Class destroy next init
        ::quarn::Class::Parameter
    }
    variable objectPool {o0 o1 o2 o3 o4 o5 ns::o6 o1::c C1::i}
    variable oddObjectPool {
        {o\ 1} {""} destroy exists next __next init unknown {\{a} o1::c::d
        ::quarn::o ns::sub::o7 {::} {:::} ::tcl ::quarn ::quarn::classes ::oo
        ::quarn::@
    }
    variable methodPool {m0 m1 m2 m3 m4}
    variable oddMethodPool {
        destroy exists next __next init unknown set info configure cleanup
        defaultmethod move recreate create alloc instvar self class filter
        mixin {a\ b} {""} proc instproc instdestroy
    }
    variable nsPool {
        ns ns::sub o1 o2 C1 C2 o1::c ::quarn::classes::C1 ::quarn::classes::C2
        ::quarn::classes::M0
    }
    variable oddNsPool {
        ::quarn::classes ::quarn::classes::quarn::Object
        ::quarn::classes::quarn ::quarn::fakeNS ::quarn::Object
        ::quarn::Object::instcmd ::quarn::Class::instcmd ::quarn
    }
    variable varPool {x y v z {a(k)}}
    variable interpPool {i0 i1}

    # The state of the random number generator (64 bits).
    variable rs 0
    # Names created so far in the program being generated (the child
    # interpreter blocks have their own), so that most operations use
    # names that exist.
    variable madeClasses {}
    variable madeObjects {}
    # Depth of method bodies being generated: inside one, [self] and
    # [self class] join the names to pick from.
    variable inMethod 0
    # True while a child interpreter's block is generated.
    variable inChild 0
}

# ----------------------------------------------------------------------
# Random numbers: a 64-bit linear congruential generator whose high bits
# are used. Tcl's integers are unbounded, so the arithmetic is masked.
# ----------------------------------------------------------------------

proc ::fuzzgen::seedRandom {seed} {
    variable rs
    set rs [expr {(($seed & 0xFFFFFFFFFFFFFFFF) ^ 0x5DEECE66D) & 0xFFFFFFFFFFFFFFFF}]
    # Mix the seed in so that consecutive seeds start far apart.
    for {set i 0} {$i < 4} {incr i} {
        Next32
    }
}

proc ::fuzzgen::Next32 {} {
    variable rs
    set rs [expr {($rs * 6364136223846793005 + 1442695040888963407) & 0xFFFFFFFFFFFFFFFF}]
    return [expr {$rs >> 32}]
}

# rnd n: an integer in 0 .. n-1.
proc ::fuzzgen::rnd {n} {
    return [expr {[Next32] % $n}]
}

# chance p: true with a probability of p percent.
proc ::fuzzgen::chance {p} {
    return [expr {[rnd 100] < $p}]
}

proc ::fuzzgen::pick {list} {
    return [lindex $list [rnd [llength $list]]]
}

# choose {weight script weight script ...}: evaluates one of the scripts in
# the caller's context, each with a probability proportional to its
# weight, and answers its result.
proc ::fuzzgen::choose {alternatives} {
    set total 0
    foreach {w script} $alternatives {
        incr total $w
    }
    set r [rnd $total]
    foreach {w script} $alternatives {
        if {$r < $w} {
            return [uplevel 1 $script]
        }
        incr r -$w
    }
}

# ----------------------------------------------------------------------
# Tree construction.
# ----------------------------------------------------------------------

proc ::fuzzgen::L {text} { return [list L $text] }
proc ::fuzzgen::B {block} { return [list B $block] }
# st part ...: a statement made of the given parts.
proc ::fuzzgen::st {args} { return $args }
# S text: a statement of one literal text.
proc ::fuzzgen::S {text} { return [list [list L $text]] }
# C block: a statement that runs a block inside catch.
proc ::fuzzgen::C {block} { return [st [L "catch "] [B $block]] }

proc ::fuzzgen::renderBlock {block {sep "; "}} {
    set out {}
    foreach stmt $block {
        set s {}
        foreach part $stmt {
            lassign $part kind value
            if {$kind eq "L"} {
                append s $value
            } else {
                append s "{" [renderBlock $value] "}"
            }
        }
        lappend out $s
    }
    return [join $out $sep]
}

# The lines every program starts with: load the package from the build
# directory named by QUARN_LIBDIR, import its commands, and set up the
# call budget.
proc ::fuzzgen::prelude {} {
    return [join {
        {if {[info exists ::env(QUARN_LIBDIR)]} {set ::auto_path [linsert $::auto_path 0 $::env(QUARN_LIBDIR)]}}
        {package require Quarn}
        {namespace import ::quarn::*}
        {namespace eval ::fz {variable b 3000; variable end [expr {[clock milliseconds] + 5000}]; variable w 0; variable v {}}}
        {proc ::fz::t {} {if {[incr ::fz::b -1] < 0 || [clock milliseconds] > $::fz::end} {error "fz: budget"}; return 1}}
    } \n]
}

# The same set-up for a child interpreter, as one line evaluated in it.
proc ::fuzzgen::childPrelude {} {
    return {package require Quarn; namespace import ::quarn::*; namespace eval ::fz {variable b 1000; variable end [expr {[clock milliseconds] + 3000}]; variable w 0; variable v {}}; proc ::fz::t {} {if {[incr ::fz::b -1] < 0 || [clock milliseconds] > $::fz::end} {error "fz: budget"}; return 1}}
}

proc ::fuzzgen::render {tree {note {}}} {
    set text "# Program of the object-system fuzzer.\n"
    foreach line [split $note \n] {
        append text "# $line\n"
    }
    append text [prelude] \n
    if {[llength $tree]} {
        append text [renderBlock $tree \n] \n
    }
    return $text
}

# ----------------------------------------------------------------------
# Names.
# ----------------------------------------------------------------------

proc ::fuzzgen::cls {} {
    variable madeClasses
    variable classPool
    variable oddClassPool
    variable inMethod
    set r [rnd 100]
    if {$inMethod && $r < 10} {
        return {[self class]}
    }
    if {$r < 70 && [llength $madeClasses]} {
        return [pick $madeClasses]
    }
    if {$r < 93} {
        return [pick $classPool]
    }
    return [pick $oddClassPool]
}

proc ::fuzzgen::obj {} {
    variable madeObjects
    variable madeClasses
    variable objectPool
    variable oddObjectPool
    variable inMethod
    set r [rnd 100]
    if {$inMethod && $r < 25} {
        return {[self]}
    }
    if {$r < 62 && [llength $madeObjects]} {
        return [pick $madeObjects]
    }
    if {$r < 72 && [llength $madeClasses]} {
        return [pick $madeClasses]
    }
    if {$r < 80} {
        return {$::fz::v}
    }
    if {$r < 94} {
        return [pick $objectPool]
    }
    return [pick $oddObjectPool]
}

# A new name for an object: mostly from the pool, sometimes a child of an
# existing object or class, sometimes odd.
proc ::fuzzgen::newObj {{plain 0}} {
    variable objectPool
    variable oddObjectPool
    variable madeObjects
    variable inMethod
    set r [rnd 100]
    if {$plain} {
        set r 0
    }
    if {$inMethod && $r < 15} {
        return {[self]}
    }
    if {$r < 70} {
        set n [pick $objectPool]
    } elseif {$r < 85 && [llength $madeObjects]} {
        set n [pick $madeObjects]::[pick {c k o0 o1}]
    } else {
        set n [pick $oddObjectPool]
    }
    made madeObjects $n
    return $n
}

proc ::fuzzgen::newCls {{plain 0}} {
    variable classPool
    variable oddClassPool
    variable madeObjects
    variable madeClasses
    if {$plain} {
        # A class not made yet, if the pool has one.
        set free {}
        foreach c $classPool {
            if {$c ni [set madeClasses]} {
                lappend free $c
            }
        }
        set n [pick [expr {[llength $free] ? $free : $classPool}]]
    } elseif {[chance 88]} {
        set n [pick $classPool]
    } elseif {[chance 50] && [llength $madeObjects]} {
        set n [pick $madeObjects]
    } else {
        set n [pick $oddClassPool]
    }
    made madeClasses $n
    return $n
}

proc ::fuzzgen::made {listVar name} {
    variable $listVar
    if {[string index $name 0] ni {{[} {$}} && $name ni [set $listVar]} {
        lappend $listVar $name
    }
}

# The receiver of an object method: an object or a class.
proc ::fuzzgen::subj {} {
    if {[chance 65]} {
        return [obj]
    }
    return [cls]
}

proc ::fuzzgen::meth {} {
    variable methodPool
    variable oddMethodPool
    variable inMethod
    if {$inMethod && [chance 8]} {
        return {[self proc]}
    }
    if {[chance 85]} {
        return [pick $methodPool]
    }
    return [pick $oddMethodPool]
}

proc ::fuzzgen::var {} {
    variable varPool
    return [pick $varPool]
}

proc ::fuzzgen::nsName {} {
    variable nsPool
    variable oddNsPool
    variable madeObjects
    set r [rnd 100]
    if {$r < 20 && [llength $madeObjects]} {
        # Objects' namespaces, but not the global namespace (the names
        # "", "::" and ":::" all name it): deleting that is Tcl's own
        # business.
        set n [pick $madeObjects]
        if {[string trim $n {:"}] ne ""} {
            return $n
        }
    }
    if {$r < 85} {
        return [pick $nsPool]
    }
    return [pick $oddNsPool]
}

# A list of 0 to 3 classes as one Tcl word, the mixin form with guards
# when withGuards is set.
proc ::fuzzgen::classList {depth withGuards} {
    set n [choose {2 {expr 0} 6 {expr 1} 3 {expr 2} 1 {expr 3}}]
    set parts {}
    set items {}
    for {set i 0} {$i < $n} {incr i} {
        if {$withGuards && [chance 30]} {
            lappend items [list G [cls] [guard $depth]]
        } else {
            lappend items [list N [cls]]
        }
    }
    return [listWord $items]
}

# A list of 0 to 3 method names (filters), each perhaps with a guard.
proc ::fuzzgen::filterList {depth} {
    set n [choose {2 {expr 0} 7 {expr 1} 3 {expr 2} 1 {expr 3}}]
    set items {}
    for {set i 0} {$i < $n} {incr i} {
        if {[chance 35]} {
            lappend items [list G [meth] [guard $depth]]
        } else {
            lappend items [list N [meth]]
        }
    }
    return [listWord $items]
}

# Turns items {N name} and {G name guardParts} into the parts of one
# list word: {a {b -guard {...}} c}, or [list a [list b -guard {...}] c]
# when a name is a substitution such as [self class], which braces would
# keep from being substituted.
proc ::fuzzgen::listWord {items} {
    set dynamic 0
    foreach item $items {
        if {[string index [lindex $item 1] 0] in {[ $}} {
            set dynamic 1
        }
    }
    if {$dynamic} {
        lassign {"[list" "]" "[list " "]"} open close itemOpen itemClose
    } else {
        lassign {"\{" "\}" "\{" "\}"} open close itemOpen itemClose
    }
    set parts [list [L $open]]
    set first [expr {!$dynamic}]
    foreach item $items {
        if {!$first} {
            lappend parts [L " "]
        }
        set first 0
        if {[lindex $item 0] eq "N"} {
            lappend parts [L [lindex $item 1]]
        } else {
            lappend parts [L "$itemOpen[lindex $item 1] -guard "] {*}[lindex $item 2] [L $itemClose]
        }
    }
    lappend parts [L $close]
    return $parts
}

# A guard or assertion condition, as parts of one braced word. Some run
# operations (relation changes, destruction) while they are evaluated.
proc ::fuzzgen::guard {depth} {
    choose {
        3 {list [L 0]}
        3 {list [L 1]}
        2 {list [L {{$x > 0}}]}
        2 {list [L {{[::fz::t]}}]}
        2 {list [L {{[my exists x]}}]}
        1 {list [L {{[self proc] ne "m0"}}]}
        1 {list [L {{[error boom]}}]}
        1 {list [L {{[self calledproc] eq "m1"}}]}
        4 {
            if {$depth > 0} {
                list [L "\{\[catch "] [B [guardOps [expr {$depth - 1}]]] [L "\] >= [rnd 2]\}"]
            } else {
                list [L 1]
            }
        }
    }
}

# The operations a guard or an assertion runs: relation changes and
# destruction, mostly.
proc ::fuzzgen::guardOps {depth} {
    set b {}
    set n [expr {1 + [rnd 2]}]
    for {set i 0} {$i < $n} {incr i} {
        lappend b {*}[choose {
            5 {opRelation $depth}
            3 {opDestroy $depth}
            1 {opCreateObject $depth}
            1 {opDefineMethod $depth}
            1 {opNsDelete $depth}
            2 {list [relSlot $depth]}
        }]
    }
    return $b
}

# ----------------------------------------------------------------------
# Argument lists and bodies of methods.
# ----------------------------------------------------------------------

# The argument words of proc or instproc: an ordinary list, perhaps with
# non-positional arguments in it, or a separate non-positional list.
proc ::fuzzgen::argWords {} {
    choose {
        4 {expr {"{}"}}
        4 {expr {"args"}}
        2 {expr {"{a args}"}}
        1 {expr {"{a {b 2}}"}}
        1 {expr {"n"}}
        2 {expr {"{-a {-b 1} -c:switch args}"}}
        1 {expr {"{{-x:required} a}"}}
        1 {expr {"{-v:boolean x}"}}
        2 {expr {"{-a -b:switch} args"}}
        1 {expr {"{{-x 5} -y:required} {a args}"}}
    }
}

# A method body: the budget check, then 1 to 3 statements; methods used
# as filters, mixin methods and destroy methods mostly pass the call on.
proc ::fuzzgen::body {depth {kind plain}} {
    variable inMethod
    incr inMethod
    set b [list [S ::fz::t]]
    set n [expr {1 + [rnd 3]}]
    for {set i 0} {$i < $n} {incr i} {
        lappend b {*}[bodyStmt $depth]
    }
    if {($kind ne "plain" && [chance 80]) || [chance 25]} {
        lappend b [S [pick {next next {return [next]} {::quarn::next} {next --noArgs} {set r [next]}}]]
    }
    incr inMethod -1
    return $b
}

proc ::fuzzgen::bodyStmt {depth} {
    if {$depth > 0 && [chance 35]} {
        set ops [op [expr {$depth - 1}]]
        if {[chance 60]} {
            return [list [C $ops]]
        }
        return $ops
    }
    set s [selfOp $depth]
    if {[chance 30]} {
        return [list [C [list $s]]]
    }
    return [list $s]
}

# One statement that uses the context of the running method: next, self,
# my, and changes of the object itself.
proc ::fuzzgen::selfOp {depth} {
    # info frame looks at the method's own frame only: Tcl 8.6 itself
    # reads freed memory when info frame looks at the frame of a lambda
    # whose value a nested apply of the same lambda ran meanwhile (each
    # apply points the lambda's shared procedure record at its own,
    # stack-allocated command), and a method's caller may be such a
    # lambda.
    choose {
        6 {S [pick {next {next 1} {::quarn::next} {next --noArgs}}]}
        4 {S "my [meth]"}
        2 {S "\[self\] [meth] 1"}
        3 {S [pick {{my destroy} {[self] destroy} {rename [self] {}} {[self class] destroy} {[self class] instdestroy [self]}}]}
        2 {S [pick {{[self class] create [self]} {[self class] recreate [self]} {::quarn::Object create [self]} {[self class] alloc [self]}}]}
        1 {S "[cls] create \[self\]"}
        2 {S "::quarn::setrelation \[self\] class [cls]"}
        2 {st [L "::quarn::setrelation \[self\] mixin "] {*}[classList $depth 1]}
        2 {st [L "::quarn::setrelation \[self\] filter "] {*}[filterList $depth]}
        1 {st [L "::quarn::setrelation \[self class\] instmixin "] {*}[classList $depth 1]}
        1 {st [L "::quarn::setrelation \[self class\] instfilter "] {*}[filterList $depth]}
        1 {st [L "::quarn::setrelation \[self class\] superclass "] {*}[classList $depth 0]}
        2 {S [pick {{[self class] instproc [self proc] {} {::fz::t}} {my proc [self proc] {} {}} {my proc [self proc] args {::fz::t; next}}}]}
        3 {S [pick {{my instvar x; set x 1} {my instvar x v; incr v; unset x} {my instvar {x y}; set y [info exists x]} {my set x [self proc]} {my exists x} {my incr v} {my unset x} {my requireNamespace} {my set a(k) 1}}]}
        2 {S [pick {{self proc} {self class} {self next} {self isnextcall} {self calledproc} {self callingobject} {self callinglevel} {self activelevel} {self filterreg} {self args} {self callingproc} {self callingclass} {self calledclass}}]}
        1 {S {after [expr {[::fz::t] * 3}] [list catch [list [self] set v 1]]; after 9 [list catch [list ::quarn::setinstvar [self] v 1]]; my vwait v}}
        1 {S [pick {{uplevel 1 {set x 1}} {my uplevel {set x 1}} {my upvar x y} {upvar 1 x y; set y 2} {my uplevel 1 {my set x 2}}}]}
        1 {S "[cls] create \[self\]::[pick {c k}]"}
        1 {S {namespace delete [self]}}
        1 {S "interp delete [pick {i0 i1}]"}
        1 {S [pick {{error boom} {return -code break} {return -code continue} {return 7} {return -code 6 x}}]}
        1 {S {set ::fz::v [self]}}
        1 {S [pick {{info level 0} {info frame 0} {uplevel 1 [list [self] info class]}}]}
        3 {relSlot $depth [pick {my {[self]}}] {[self class]}}
        1 {S "my [var][pick {{} { 1} { add 2} { abc}}]"}
    }
}

# ----------------------------------------------------------------------
# Operations. Each answers a block (one or more statements).
# ----------------------------------------------------------------------

# op depth: one random operation; depth bounds the nesting of bodies.
proc ::fuzzgen::op {depth} {
    variable inChild
    choose [list \
        10 {opCreateClass $depth} \
        14 {opCreateObject $depth} \
        12 {opDefineMethod $depth} \
        10 {opDestroy $depth} \
        4 {opNsDelete $depth} \
        12 {opRelation $depth} \
        3 {opFilter $depth} \
        3 {opMixin $depth} \
        3 {opDestroyMethod $depth} \
        4 {opCall $depth} \
        3 {opForward $depth} \
        3 {opParameter $depth} \
        3 {opAssertion $depth} \
        5 {opInfo $depth} \
        2 {opContext $depth} \
        2 {opVolatile $depth} \
        4 {opVariables $depth} \
        2 {opEvents $depth} \
        [expr {$inChild ? 1 : 3}] {opInterp $depth} \
        2 {opExitHandler $depth} \
        3 {opMisc $depth} \
        2 {opDeep $depth} \
        [expr {$depth > 0 ? 4 : 0}] {opWrapped $depth} \
        5 {opRelSlot $depth} \
        5 {opAttribute $depth} \
        4 {opAttrUse $depth} \
        2 {opContains $depth} \
        2 {opSlotDestroy $depth} \
        2 {opSlotMisc $depth} \
    ]
}

# Creation options of create and alloc: -method args words, which call
# those methods while the object is configured.
proc ::fuzzgen::createOptions {depth {forClass 0}} {
    set parts {}
    set n [choose {6 {expr 0} 3 {expr 1} 1 {expr 2}}]
    for {set i 0} {$i < $n} {incr i} {
        set p [choose [list \
            3 {list [L " -set [var] [rnd 3]"]} \
            1 {list [L " -volatile"]} \
            1 {list [L " -noinit"]} \
            1 {list [L " -requireNamespace"]} \
            1 {list [L " -destroy"]} \
            1 {list [L " -[meth] 1"]} \
            2 {list [L " -proc [meth] [argWords] "] [B [body [expr {max(0, $depth - 1)}]]]} \
            [expr {$forClass ? 2 : 0}] {list [L " -instproc [meth] [argWords] "] [B [body [expr {max(0, $depth - 1)}]]]} \
            [expr {$forClass ? 1 : 0}] {list [L " -parameter {x {y 1}}"]} \
            1 {list [L " -invar {{\$x > 0}}"]} \
            1 {list [L " -check all"]} \
            1 {list [L " -childof [obj]"]} \
        ]]
        lappend parts {*}$p
    }
    return $parts
}

proc ::fuzzgen::opCreateClass {depth} {
    set name [newCls]
    choose {
        6 {list [st [L "Class create $name"] {*}[createOptions $depth 1]]}
        2 {list [S "Class $name"]}
        2 {list [S "::quarn::Class create $name"]}
        1 {list [S "Class create $name"] [S "::quarn::setrelation $name superclass ::quarn::Class"]}
        1 {list [S "[cls] create $name"]}
        1 {list [S "Class alloc $name"]}
        1 {list [S "Class recreate $name"]}
        1 {list [S "::quarn::Class create $name"] [st [L "::quarn::setrelation $name superclass "] {*}[classList $depth 0]]}
    }
}

proc ::fuzzgen::opCreateObject {depth} {
    choose {
        8 {list [st [L "[cls] create [newObj]"] {*}[createOptions $depth]]}
        3 {list [S "[cls] [newObj]"]}
        3 {list [S "set ::fz::v \[[cls] new\]"]}
        1 {list [S "[cls] new -childof [obj]"]}
        2 {list [S "[cls] alloc [newObj]"]}
        2 {list [S "[cls] recreate [newObj]"]}
        2 {list [S "Object create [newObj]"]}
        2 {list [S "namespace eval ns {[cls] create [newObj]}"]}
        1 {list [S "namespace eval ns {[cls] new}"]}
        1 {list [S "apply {{} {[cls] [newObj]}}"]}
        1 {list [S "time {[cls] new} [expr {1 + [rnd 5]}]"]}
    }
}

proc ::fuzzgen::opDefineMethod {depth} {
    set m [meth]
    set kind [pick {plain plain plain next}]
    set tail {}
    if {[chance 12]} {
        set tail [list [L " "] {*}[guard $depth] [L " "] {*}[guard $depth]]
    }
    choose {
        6 {list [st [L "[cls] instproc $m [argWords] "] [B [body $depth $kind]] {*}$tail]}
        4 {list [st [L "[subj] proc $m [argWords] "] [B [body $depth $kind]] {*}$tail]}
        1 {list [S "[cls] instproc $m {} {}"]}
        1 {list [S "[subj] proc $m {} {}"]}
        1 {list [st [L "::quarn::Object instproc $m args "] [B [body $depth next]]]}
        1 {list [st [L "[subj] method $m args "] [B [body $depth $kind]]]}
    }
}

proc ::fuzzgen::opDestroy {depth} {
    choose {
        8 {list [S "[subj] destroy"]}
        3 {list [S "rename [subj] {}"]}
        2 {list [S "rename [subj] [newObj]"]}
        2 {list [S "[cls] instdestroy [obj]"]}
        2 {list [S "[subj] cleanup"]}
        1 {list [S {$::fz::v destroy}]}
        1 {list [S "[obj] move [pick {{} o0 ns::o6}]"]}
        1 {list [S "foreach x \[[cls] info instances\] {::fz::t; catch {\$x destroy}}"]}
        1 {list [S "foreach x \[[subj] info children\] {::fz::t; catch {\$x destroy}}"]}
        1 {list [S "apply {{} {[subj] destroy}}"]}
    }
}

proc ::fuzzgen::opNsDelete {depth} {
    choose {
        6 {list [S "namespace delete [nsName]"]}
        2 {list [S "apply {{} {namespace delete [nsName]}}"]}
        1 {list [S "namespace delete [nsName] [nsName]"]}
        1 {list [S "namespace eval [nsName] {namespace delete [pick {{[namespace current]} ::quarn::classes sub}]}"]}
    }
}

proc ::fuzzgen::opRelation {depth} {
    choose {
        4 {list [st [L "::quarn::setrelation [cls] superclass "] {*}[classList $depth 0]]}
        3 {list [S "::quarn::setrelation [subj] class [cls]"]}
        4 {list [st [L "::quarn::setrelation [subj] mixin "] {*}[classList $depth 1]]}
        4 {list [st [L "::quarn::setrelation [cls] instmixin "] {*}[classList $depth 1]]}
        3 {list [st [L "::quarn::setrelation [subj] filter "] {*}[filterList $depth]]}
        3 {list [st [L "::quarn::setrelation [cls] instfilter "] {*}[filterList $depth]]}
        1 {list [st [L "[subj] mixinguard [cls] "] {*}[guard $depth]]}
        1 {list [st [L "[subj] filterguard [meth] "] {*}[guard $depth]]}
        1 {list [st [L "[cls] instmixinguard [cls] "] {*}[guard $depth]]}
        1 {list [st [L "[cls] instfilterguard [meth] "] {*}[guard $depth]]}
        1 {list [S "::quarn::setrelation [subj] [pick {bogus superclass class mixin}] [pick {{} {::nope} {{a b} c}}]"]}
    }
}

# A filter defined and registered in one operation, so that filters are
# often actually reached.
proc ::fuzzgen::opFilter {depth} {
    set m [meth]
    set c [cls]
    set guardParts {}
    if {[chance 30]} {
        set guardParts [list [L " "] {*}[guard $depth]]
    }
    choose {
        2 {list [st [L "$c instproc $m args "] [B [body $depth filter]]] \
                [S "::quarn::setrelation $c instfilter $m"] \
                {*}[expr {$guardParts ne {} ? [list [st [L "$c instfilterguard $m"] {*}$guardParts]] : {}}]}
        2 {set o [subj]
           list [st [L "$o proc $m args "] [B [body $depth filter]]] \
                [S "::quarn::setrelation $o filter $m"] \
                {*}[expr {$guardParts ne {} ? [list [st [L "$o filterguard $m"] {*}$guardParts]] : {}}]}
        1 {list [st [L "::quarn::Object instproc $m args "] [B [body $depth filter]]] \
                [S "::quarn::setrelation [subj] filter $m"]}
    }
}

proc ::fuzzgen::opMixin {depth} {
    set mc [cls]
    set m [meth]
    list [st [L "$mc instproc $m args "] [B [body $depth next]]] \
        [st [L "::quarn::setrelation [pick [list [subj] [subj] [cls]]] [pick {mixin mixin instmixin}] "] {*}[listWord [list [list N $mc]]]] \
        [S "[obj] $m"]
}

proc ::fuzzgen::opDestroyMethod {depth} {
    choose {
        3 {list [st [L "[cls] instproc destroy args "] [B [body $depth destroy]]]}
        2 {list [st [L "[subj] proc destroy args "] [B [body $depth destroy]]]}
        1 {list [st [L "[cls] instproc cleanup args "] [B [body $depth destroy]]]}
    }
}

proc ::fuzzgen::opCall {depth} {
    choose {
        6 {list [S "[subj] [meth][pick {{} { 1} { 1 2} { -a 1 2} { -x 1} { -c} { -- -a}}]"]}
        2 {list [S "[subj]"]}
        1 {list [S "[subj] __next"]}
        1 {list [S "[subj] [meth] \[[subj] [meth]\]"]}
    }
}

proc ::fuzzgen::opForward {depth} {
    set f [pick {f0 f1 m0 m1 destroy}]
    set opts [pick {{} {} {-objscope } {-default {a b} } {-methodprefix m } {-earlybinding } {-verbose }}]
    set target [pick {{%self m1 %1} {::list x} ::set {%self} {%self destroy} {%self %proc} {::incr x} {%self f0} {%self f1} {%1} {{%1 {m0 m1}}} {%@end x} {o0 m0} {%proc} {%%x} {{%argclindex {a b}}}}]
    if {[chance 15]} {
        set target [obj]
    }
    choose [list \
        3 [list list [S "[subj] forward $f $opts$target"]] \
        2 [list list [S "[cls] instforward $f $opts$target"]] \
        2 [list list [S "[subj] $f[pick {{} { 1} { a b}}]"]] \
    ]
}

proc ::fuzzgen::opParameter {depth} {
    choose {
        2 {list [S "[subj] parametercmd [var]"]}
        2 {list [S "[cls] instparametercmd [var]"]}
        2 {list [S "[cls] parameter \{[pick {{x {y 1}} x {} {{z [my set x]}} {{v [::fz::t]}}}]\}"]}
        1 {list [S "[cls] parameterclass [cls]"]}
        2 {list [S "[subj] [var][pick {{} { 5}}]"]}
    }
}

proc ::fuzzgen::opAssertion {depth} {
    choose {
        3 {list [st [L "[subj] invar \{"] {*}[guard $depth] [L "\}"]]}
        2 {list [st [L "[cls] instinvar \{"] {*}[guard $depth] [L "\}"]]}
        3 {list [S "[subj] check [pick {all {invar pre post} {} instinvar pre post bogus {all instinvar}}]"]}
        2 {list [st [L "[cls] instproc [meth] args "] [B [body $depth]] [L " \{"] {*}[guard $depth] [L "\} \{"] {*}[guard $depth] [L "\}"]]}
    }
}

proc ::fuzzgen::opInfo {depth} {
    choose {
        5 {list [S "[subj] info [pick {children class commands procs vars mixin filter {filter -guards} {filter -order} {mixin -order} {mixin -guards} {filterguard m0} {mixinguard M0} precedence {precedence ::quarn::*} hasNamespace parent methods {args m0} {body m0} {default m0 a v} {nonposargs m0} check invar {pre m0} {post m0} forward {forward -definition f0} parametercmd {methods m*} info}]"]}
        5 {list [S "[cls] info [pick {instances {instances -closure} subclass {subclass -closure} superclass {superclass -closure} heritage instprocs {instargs m0} {instbody m0} {instdefault m0 a v} instcommands instfilter {instfilter -guards} instmixin {instmixin -guards} instmixinof {instmixinof -closure} mixinof classchildren classparent instinvar {instpre m0} {instpost m0} instforward {instforward -definition f0} instparametercmd {instnonposargs m0} parameter parameterclass {instfilterguard m0} {instmixinguard M0} slots {instances o*}}]"]}
        2 {list [S [pick {{::quarn::Object info instances -closure} {::quarn::Class info instances -closure} {::quarn::Class allinstances} {::quarn::Object info subclass -closure}}]]}
        1 {list [S "foreach x \[::quarn::Object info instances -closure\] {::fz::t; catch {\$x info [pick {class precedence children mixin}]}}"]}
        2 {list [S "[subj] [pick {isclass isobject ismetaclass istype ismixin hasclass}] [cls]"]}
        1 {list [S "[subj] [pick {filtersearch procsearch}] [meth]"]}
    }
}

# next, self and my where no method runs, and calls made from other
# objects' methods.
proc ::fuzzgen::opContext {depth} {
    choose {
        3 {list [S [pick {next self {self class} {self proc} {my set x 1} {my destroy} {::quarn::next} {self callingobject} {__next}}]]}
        2 {list [S "[subj] __next"]}
        1 {list [S "namespace eval [nsName] {[pick {next self {my x}}]}"]}
    }
}

proc ::fuzzgen::opVolatile {depth} {
    choose {
        2 {list [S "[subj] volatile"]}
        2 {list [S "apply {{} {[cls] new -volatile}}"]}
        2 {list [S "apply {{} {\[[cls] new -volatile\] [meth]}}"]}
        1 {list [S "apply {{} {[cls] create [newObj] -volatile; [obj] [meth]}}"]}
        1 {list [S "[cls] create [newObj] -volatile"]}
    }
}

proc ::fuzzgen::opVariables {depth} {
    set v [var]
    choose {
        4 {list [S "[subj] set $v [pick {1 0 {[self]} {} 2}]"]}
        1 {list [S "[subj] exists $v"]}
        1 {list [S "[subj] [pick {incr lappend append unset}] $v"]}
        1 {list [S "[subj] array set a {k 1 j 2}"]}
        1 {list [S "[subj] eval {set x 1; set y 2}"]}
        1 {list [S "[subj] requireNamespace"]}
        1 {list [S "[subj] instvar $v"]}
        1 {list [S "::quarn::setinstvar [subj] $v[pick {{} { 1}}]"]}
        1 {list [st [L "[subj] trace add variable $v [pick {write read unset}] \{apply \{args "] [B [list [C [guardOps [expr {max(0, $depth - 1)}]]]]] [L "\}\}"]]}
        1 {list [S "[subj] subst {\$x [pick {{[self]} {[my set y 1]}}]}"]}
        1 {list [S "[subj] [pick {upvar uplevel}] [pick {{x y} {#0 set z 1} {1 x y}}]"]}
        1 {list [S "[subj] autoname [pick {x %05d C}]"]}
    }
}

# Events: after, update and vwait. Every vwait has an after that writes
# its variable, and nothing reschedules itself without the budget.
proc ::fuzzgen::opEvents {depth} {
    set o [subj]
    choose {
        2 {list [S "after [rnd 8] {catch {$o set v 1}}"] [S "after 9 {catch {::quarn::setinstvar $o v 1}}"] [S "$o vwait v"]}
        2 {list [S "after [rnd 5] {set ::fz::w 1}"] [S "vwait ::fz::w"]}
        2 {list [st [L "after [rnd 5] \{catch "] [B [op [expr {max(0, $depth - 1)}]]] [L "\}"]]}
        1 {list [st [L "after [rnd 5] \{catch "] [B [op [expr {max(0, $depth - 1)}]]] [L "\}"]] [S "after 6 {catch {::quarn::setinstvar $o v 1}}"] [S "$o vwait v"]}
        2 {list [S [pick {update {update idletasks} {after 1} {after 2; update}}]]}
    }
}

# Child interpreters with the package loaded: creation, random operations
# inside, deletion from outside and from inside one of their own methods,
# destroy methods or exit handlers.
proc ::fuzzgen::opInterp {depth} {
    variable interpPool
    set i [pick $interpPool]
    set other [pick $interpPool]
    choose [list \
        4 [list childCreate $i $depth] \
        [expr {$depth > 0 ? 5 : 0}] [list list [st [L "$i eval "] [B [childBlock [expr {$depth - 1}]]]]] \
        2 [list list [S "$i eval {Object create ko; ko proc m {} {kill; return 1}; ko m}"]] \
        2 [list list [S "$i eval {::quarn::Object setExitHandler {[pick {kill {catch kill} {kill; set x 1}}]}}"]] \
        2 [list list [S "$i eval {Object create ko; ko proc destroy {} {kill; ::quarn::next}}"]] \
        1 [list list [S "interp alias $i killOther {} interp delete $other"] [S "$i eval {Object create ko2; ko2 proc destroy {} {catch killOther; ::quarn::next}}"]] \
        1 [list list [S "$i eval {Class create KC; KC instproc destroy {} {kill; next}; KC create k1; KC create k2}"]] \
        3 [list list [S "interp delete $i"]] \
        1 [list list [S "$i eval {::quarn::finalize}"]] \
        [expr {$depth > 0 ? 1 : 0}] [list list [st [L "$i eval \{::quarn::Object setExitHandler "] [B [childBlock [expr {$depth - 1}]]] [L "\}"]]] \
        1 [list list [S "$i eval {after 1 kill}"]] \
    ]
}

# Creates a child interpreter, loads the package into it, and gives it
# the command kill, which deletes that interpreter.
proc ::fuzzgen::childCreate {i depth} {
    set b [list [S "interp create $i"] \
               [S "$i eval \[list set ::auto_path \$::auto_path\]"] \
               [S "$i eval {[childPrelude]}"] \
               [S "interp alias $i kill {} interp delete $i"]]
    if {$depth > 0 && [chance 50]} {
        lappend b [st [L "$i eval "] [B [childBlock [expr {$depth - 1}]]]]
    }
    return $b
}

# A few operations for a child interpreter, each in catch, with names
# tracked apart from the parent's.
proc ::fuzzgen::childBlock {depth} {
    variable madeClasses
    variable madeObjects
    variable inChild
    variable inMethod
    set saved [list $madeClasses $madeObjects $inChild $inMethod]
    set madeClasses {}
    set madeObjects {}
    set inChild 1
    set inMethod 0
    set b [list [C [opCreateClass 0]] [C [opCreateObject 0]]]
    set n [expr {2 + [rnd 6]}]
    for {set k 0} {$k < $n} {incr k} {
        lappend b [C [op $depth]]
    }
    lassign $saved madeClasses madeObjects inChild inMethod
    return $b
}

proc ::fuzzgen::opExitHandler {depth} {
    choose [list \
        [expr {$depth > 0 ? 3 : 0}] {list [st [L "::quarn::Object setExitHandler "] [B [exitHandlerBlock [expr {$depth - 1}]]]]} \
        1 {list [S "::quarn::Object unsetExitHandler"]} \
        1 {list [S "::quarn::Object getExitHandler"]} \
        1 {list [S "::quarn::Object setExitHandler {[pick {{error boom} {[self] destroy} {interp delete i0} {::quarn::finalize} {namespace delete ::quarn::classes}}]}"]} \
    ]
}

proc ::fuzzgen::exitHandlerBlock {depth} {
    set b {}
    set n [expr {1 + [rnd 3]}]
    for {set k 0} {$k < $n} {incr k} {
        lappend b [C [choose {
            3 {opDestroy $depth}
            3 {opRelation $depth}
            2 {opCreateObject $depth}
            2 {opNsDelete $depth}
            2 {list [S "interp delete [pick {i0 i1}]"]}
            2 {opCall $depth}
            1 {opDefineMethod $depth}
            1 {list [relSlot $depth]}
        }]]
    }
    return $b
}

proc ::fuzzgen::opMisc {depth} {
    choose {
        2 {list [S "::quarn::alias [subj] [meth] [pick {::set {-objscope ::set} ::list ::quarn::Object::instcmd::destroy {-objscope ::incr} ::o0 ::nope}]"]}
        2 {list [S "[subj] configure [pick {{-set x 1} {-m0} {-destroy} {-set} {-class C0} {x -set y 2}}]"]}
        1 {list [S "[subj] noinit"]}
        1 {list [S "[subj] abstract [pick {instproc proc method}] [meth] {a b}"]}
        1 {list [S "[subj] [pick {info uplevel upvar set exists instvar configure}]"]}
        1 {list [S "::quarn::Object [pick {instproc proc}] [meth] {} {}"]}
        1 {list [S "[subj] extractConfigureArg x -a"]}
        1 {list [S "::quarn::@ [meth] 1"]}
    }
}

# ----------------------------------------------------------------------
# Slots: relation methods, attributes, parameter, slots and contains, the
# slot objects and the built-in slot classes themselves.
# ----------------------------------------------------------------------

# One relation-method statement (mixin, filter, class, superclass,
# instmixin, instfilter): read, assign, add at a position, delete by
# name or glob pattern, or a malformed call. recv and crecv, when given,
# are the receivers of the object and of the class relations (my,
# [self], [self class] inside methods).
proc ::fuzzgen::relSlot {depth {recv {}} {crecv {}}} {
    set rel [pick {mixin mixin filter filter class superclass instmixin instmixin instfilter instfilter}]
    if {$rel in {mixin filter class}} {
        set r [expr {$recv ne "" && [chance 60] ? $recv : [subj]}]
    } else {
        set r [expr {$crecv ne "" && [chance 60] ? $crecv : [cls]}]
    }
    set guarded [expr {$rel in {mixin filter instmixin instfilter}}]
    set isFilter [expr {$rel in {filter instfilter}}]
    choose [list \
        3 [list S "$r $rel"] \
        3 [list slotAssign $depth $r $rel $isFilter] \
        5 [list st [L "$r $rel add "] {*}[relEntry $depth $isFilter $guarded] \
               [L [pick {{} {} { end} { 0} { 1} { end-1} { 7} { -1} { bogus} { end+1}}]]] \
        5 [list st [L "$r $rel delete [pick {{} {} {} {-nocomplain }}]"] {*}[relDeleteValue $depth $isFilter]] \
        1 [list S "$r $rel [pick {add delete {add a b c} bogus {get x} {assign} {delete *}}]"] \
        1 [list S "[pick {::quarn::Object::slot::mixin ::quarn::Object::slot::filter ::quarn::Class::slot::instmixin ::quarn::Class::slot::superclass ::quarn::Object::slot::class}] [pick {get assign add delete}] $r [pick {mixin instmixin superclass class filter}] [cls]"] \
    ]
}

proc ::fuzzgen::slotAssign {depth r rel isFilter} {
    switch -- $rel {
        class { return [S "$r class [cls]"] }
        superclass { return [st [L "$r superclass "] {*}[classList $depth 0]] }
    }
    if {$isFilter} {
        return [st [L "$r $rel "] {*}[filterList $depth]]
    }
    return [st [L "$r $rel "] {*}[classList $depth 1]]
}

# One entry of a relation as one word: a class or a method name, with a
# guard perhaps.
proc ::fuzzgen::relEntry {depth isFilter guarded} {
    set name [expr {$isFilter ? [meth] : [cls]}]
    if {$guarded && [chance 30]} {
        set dynamic [expr {[string index $name 0] in {[ $}}]
        if {$dynamic} {
            return [list [L "\[list $name -guard "] {*}[guard $depth] [L "\]"]]
        }
        return [list [L "\{$name -guard "] {*}[guard $depth] [L "\}"]]
    }
    return [list [L $name]]
}

proc ::fuzzgen::relDeleteValue {depth isFilter} {
    if {[chance 30]} {
        return [list [L [pick {* M* ::M* C? ::C* {::C[0-2]} {*::*} m* {m[0-9]} ::quarn::* {\[} {{}}}]]]
    }
    return [list [L [expr {$isFilter ? [meth] : [cls]}]]]
}

proc ::fuzzgen::opRelSlot {depth} {
    set n [choose {6 {expr 1} 2 {expr 2}}]
    set b {}
    for {set i 0} {$i < $n} {incr i} {
        lappend b [relSlot $depth]
    }
    if {[chance 15]} {
        # A relation method called from inside a method of the object.
        set o [subj]
        set m [meth]
        incr ::fuzzgen::inMethod
        set mb [list [S ::fz::t] [relSlot $depth my {[self class]}] [relSlot $depth {[self]} {[self class]}]]
        incr ::fuzzgen::inMethod -1
        lappend b [st [L "$o proc $m args "] [B $mb]] [S "$o $m"]
    }
    return $b
}

# A body for valuechangedcmd, initcmd, valuecmd and type checks: the
# budget, then statements that undo what is being done: destroying the
# object or the slot, re-classing the object, deleting the slot or its
# class, redefining the attribute. In valuechangedcmd obj, var and [self]
# (the slot) are known; initcmd and valuecmd run in the object.
proc ::fuzzgen::attrBody {depth} {
    variable inMethod
    incr inMethod
    set b [list [S ::fz::t]]
    set n [expr {1 + [rnd 3]}]
    for {set i 0} {$i < $n} {incr i} {
        set s [choose [list \
            3 {S [pick {{$obj destroy} {[self] destroy} {rename $obj {}} {namespace delete $obj} {$obj move ::o0}}]} \
            3 {S [pick [list "::quarn::setrelation \$obj class [cls]" "::quarn::setrelation \[self\] class [cls]" "\$obj class [cls]" "\$obj mixin add [cls]"]]} \
            3 {S [pick [list "[cls]::slot::[var] destroy" "[cls]::slot destroy" "[cls] destroy" "namespace delete [cls]::slot" {[my info class] destroy} {[$obj info class] destroy}]]} \
            3 {S [pick [list "[cls] slots {Attribute [var] [pick {{} {-default 2} {-type integer} {-valuechangedcmd {set ::fz::w 1}}}]}" "[cls] parameter {[var] {[var] 3}}" "::quarn::Attribute create [cls]::slot::[var] -default 1" {[self] init} "[cls] create [newObj]"]]} \
            3 {S [pick {{$obj set $var 7} {$obj unset $var} {my set x 1} {my unset -nocomplain x} {my set y 2} {set ::fz::v $obj} {$obj set $var} {my incr x} {return -code break} {error boom} {return 5} {set var y}}]} \
            2 {S [pick [list "[obj] [var] [pick {1 abc {}}]" "[obj] [var]" "[obj] unset [var]" "[obj] destroy"]]} \
            [expr {$depth > 0 ? 2 : 0}] {C [op [expr {$depth - 1}]]} \
        ]]
        lappend b [expr {[chance 25] ? [C [list $s]] : $s}]
    }
    incr inMethod -1
    return $b
}

# The options of an attribute definition, as parts.
proc ::fuzzgen::attrOpts {depth} {
    set parts {}
    set n [choose {2 {expr 0} 4 {expr 1} 3 {expr 2} 2 {expr 3}}]
    for {set i 0} {$i < $n} {incr i} {
        lappend parts {*}[choose [list \
            4 {list [L " -default [pick {1 {{}} abc {{a b}} 0 x {{[self]}} {{[expr 1]}} {{$::fz::b}} {{[error boom]}}}]"]} \
            4 {list [L " -type [pick {integer integer boolean C0 C1 M0 ::quarn::Object ::quarn::Class {{string is double}} nope ::nope {{::quarn::Object isobject}} {{error boom}} {{string match a*}}}]"]} \
            2 {list [L " -type \{apply \{\{v\} "] [B [attrBody $depth]] [L "\}\}"]} \
            2 {list [L " -initcmd "] [B [attrBody $depth]]} \
            2 {list [L " -valuecmd "] [B [attrBody $depth]]} \
            4 {list [L " -valuechangedcmd "] [B [attrBody $depth]]} \
            2 {list [L " -multivalued [pick {true true false bogus}]"]} \
            1 {list [L " -per-object [pick {true false}]"]} \
            1 {list [L [pick [list " -name [var]" " -domain [subj]" " -manager [obj]" " -defaultmethods [pick {get {} {get assign} {add delete}}]" " -value_check [pick {once always}]"]]]} \
        ]]
    }
    return $parts
}

# A parameter list: names, names with defaults (computed ones too) and
# the legacy forms with options.
proc ::fuzzgen::paramList {} {
    set n [choose {1 {expr 0} 4 {expr 1} 3 {expr 2} 1 {expr 3}}]
    set items {}
    for {set i 0} {$i < $n} {incr i} {
        lappend items [pick [list [var] [var] "{[var] 1}" "{[var] {}}" "{[var] \[expr 1\]}" "{[var] \[::fz::t\]}" "{[var] \$::fz::b}" "{[var] -default 3}" "{[var] \[self\]}" "{[var] \[[obj] destroy\]}" "{[var] -setter set}" "{[var] -Class ::quarn::Class::Parameter}" "{[var] -values a b}" "{[var] -default 1 -type integer}"]]
    }
    return "\{[join $items " "]\}"
}

# A block run by slots: attribute definitions, mostly, and operations on
# the container or the class meanwhile.
proc ::fuzzgen::slotsBlock {depth} {
    set b {}
    set n [expr {1 + [rnd 3]}]
    for {set i 0} {$i < $n} {incr i} {
        lappend b [choose [list \
            8 {st [L "[pick {Attribute Attribute ::quarn::Attribute {::quarn::Attribute create}}] [var]"] {*}[attrOpts $depth]} \
            1 {S "::quarn::InfoSlot create [var]"} \
            1 {S "::quarn::Slot create [var]"} \
            1 {S [pick {{[self] destroy} {namespace delete [namespace current]} {error boom} {[self]::slot destroy} {return -code break}}]} \
            1 {S "::quarn::Attribute new -name [var]"} \
        ]]
    }
    return $b
}

proc ::fuzzgen::opAttribute {depth} {
    set c [cls]
    choose [list \
        5 [list list [st [L "$c slots "] [B [slotsBlock $depth]]]] \
        2 [list list [st [L "::quarn::Attribute create $c\::slot::[var]"] {*}[attrOpts $depth]]] \
        3 [list list [S "if {!\[::quarn::Object isobject $c\::slot\]} {::quarn::Object create $c\::slot}"] [st [L "::quarn::Attribute create $c\::slot::[var]"] {*}[attrOpts $depth]]] \
        3 [list list [S "$c parameter [paramList]"]] \
        2 [list list [S "Class create [newCls] -parameter [paramList]"]] \
        1 [list list [st [L "Class create [newCls] -slots "] [B [slotsBlock $depth]]]] \
        1 [list list [st [L "::quarn::Attribute create [subj]::slot::[var] -per-object true"] {*}[attrOpts $depth]]] \
        1 [list list [st [L "[subj] contains -object [subj]::slot "] [B [slotsBlock $depth]]]] \
    ]
}

proc ::fuzzgen::attrValue {} {
    return [pick {1 abc {{}} {{a b}} -1 0x10 ::o0 C0 true 3 {[self]}}]
}

# Reads, writes and unsets of attributes, through their property methods
# and directly; creation with attribute options; renaming objects that
# have attributes.
proc ::fuzzgen::opAttrUse {depth} {
    set o [obj]
    set v [var]
    choose [list \
        4 [list list [S "$o $v"]] \
        4 [list list [S "$o $v [attrValue]"]] \
        2 [list list [S "$o $v add [attrValue][pick {{} { end} { 0} { bogus}}]"]] \
        2 [list list [S "$o $v delete [pick {1 abc * {{}}}]"]] \
        1 [list list [S "$o $v [pick {bogus get assign {get x} {assign 1 2} {add} {delete 1 2}}]"]] \
        2 [list list [S "$o [pick {unset set exists}] $v[pick {{} { 5} { abc}}]"]] \
        2 [list list [S "[cls] create [newObj] -$v [attrValue][pick {{} { -x 2} { -y abc}}]"]] \
        1 [list list [S "set ::fz::v \[[cls] new -$v [attrValue]\]"]] \
        2 [list list [S "rename $o [newObj]"] [S "[obj] $v"]] \
        1 [list list [S "$o move [newObj]"] [S "[obj] $v 2"]] \
        1 [list list [S "$o configure -$v [attrValue]"]] \
        1 [list list [S "$o trace info variable $v"]] \
        1 [list list [S "$o array set __oldvalue {x 1}"]] \
    ]
}

# contains: bodies that create with new, destroy the container, raise
# errors, nest contains and change the instmixins of ::quarn::Class.
proc ::fuzzgen::containsBlock {depth} {
    set b {}
    set n [expr {1 + [rnd 3]}]
    for {set i 0} {$i < $n} {incr i} {
        set s [choose [list \
            5 {S [pick [list "[cls] new" "::quarn::Object new" "set ::fz::v \[[cls] new\]" "[cls] new -childof [obj]" "[cls] create [newObj]" "::quarn::Attribute new"]]} \
            3 {S [pick {{[self] destroy} {error boom} {return -code break} {return 3} {namespace delete [namespace current]} {::quarn::Class instmixin {}} {::quarn::Class instmixin delete *} {::quarn::Class instmixin} {[lindex [::quarn::Class info instmixin] 0] destroy} {::quarn::ScopedNew destroy}}]} \
            2 {S [pick [list "[obj] destroy" "[cls] destroy" "::quarn::setrelation \[self\] class [cls]"]]} \
            [expr {$depth > 0 ? 2 : 0}] {st [L "[subj] contains "] [B [containsBlock [expr {$depth - 1}]]]} \
            [expr {$depth > 0 ? 2 : 0}] {C [op [expr {$depth - 1}]]} \
        ]]
        lappend b [expr {[chance 20] ? [C [list $s]] : $s}]
    }
    return $b
}

proc ::fuzzgen::opContains {depth} {
    set opts [pick [list {} {} {} {-withnew 0 } "-object [newObj] " "-object [newObj] -class [cls] " "-class [cls] " {-withnew bogus }]]
    list [st [L "[subj] contains $opts"] [B [containsBlock $depth]]]
}

# Destroying slots, slot containers, the relation slots and the built-in
# slot classes; redefining their methods; changing the Optimizer and
# Nocheck mixins.
proc ::fuzzgen::opSlotDestroy {depth} {
    set c [cls]
    set builtinSlot [pick {::quarn::Object::slot::mixin ::quarn::Object::slot::mixin ::quarn::Object::slot::filter ::quarn::Object::slot::class ::quarn::Class::slot::superclass ::quarn::Class::slot::instmixin ::quarn::Class::slot::instfilter}]
    set builtinClass [pick {::quarn::Attribute ::quarn::Attribute ::quarn::InfoSlot ::quarn::InterceptorSlot ::quarn::Slot ::quarn::MetaSlot ::quarn::Slot::Optimizer ::quarn::Slot::Nocheck ::quarn::ScopedNew}]
    choose [list \
        5 [list list [S "$c\::slot::[var] destroy"]] \
        3 [list list [S "$c\::slot destroy"]] \
        1 [list list [S "namespace delete $c\::slot"]] \
        1 [list list [S "rename $c\::slot::[var] [pick {{} ::o0 ::o1::slot::x}]"]] \
        2 [list list [S "$c\::slot::[var] [pick {{default 5} {type integer} {name q} {domain o0} {domain {}} {multivalued true} {per-object true} {valuechangedcmd {error boom}} {initcmd {[self] destroy}} init {manager ::o0} {defaultmethods {}}}]"]] \
        1 [list list [S "$c\::slot::[var] [pick {{mixin ::quarn::Slot::Nocheck} {class ::quarn::Object} {class ::quarn::InfoSlot} move}] "]] \
        2 [list list [S "$builtinSlot [pick {destroy destroy {elementtype {}} {multivalued false} {elementtype ::quarn::Object} init {class ::quarn::Attribute} {mixin ::quarn::Slot::Nocheck} {manager ::o0}}]"]] \
        1 [list list [S "[pick {::quarn::Object::slot ::quarn::Class::slot}] destroy"]] \
        1 [list list [S "$builtinClass destroy"]] \
        1 [list list [S [pick {{::quarn::MetaSlot create ::quarn::Attribute -superclass ::quarn::Slot} {::quarn::Class create ::quarn::InfoSlot} {::quarn::MetaSlot create ::quarn::Slot} {::quarn::Class create ::quarn::Attribute} {::quarn::InterceptorSlot create ::quarn::Object::slot::mixin} {::quarn::Attribute create ::quarn::Object::slot::mixin}}]]] \
        1 [list list [st [L "[pick {::quarn::Attribute ::quarn::Slot ::quarn::InfoSlot ::quarn::InterceptorSlot}] instproc [pick {init __value_changed_cmd __default_from_cmd check_single_value mk_type_checker add delete get assign}] args "] [B [body $depth next]]]] \
        3 [list list [S [pick {{::quarn::Slot instmixin delete ::quarn::Slot::Optimizer} {::quarn::Slot instmixin delete ::quarn::Slot::Optimizer} {::quarn::Slot instmixin add ::quarn::Slot::Optimizer} {::quarn::Attribute instmixin add ::quarn::Slot::Nocheck} {::quarn::Slot instmixin add ::quarn::Slot::Nocheck end} {::quarn::Attribute instmixin {}}}]]] \
    ]
}

# The small utilities of the built-in script.
proc ::fuzzgen::opSlotMisc {depth} {
    set m [meth]
    choose [list \
        2 [list list [st [L "[subj] method $m args "] [B [body $depth]]]] \
        2 [list list [st [L "[cls] method [pick {-per-object {}}] $m args "] [B [body $depth]]]] \
        2 [list list [S "[subj] abstract [pick {proc instproc method bogus}] $m [pick {{} args {a b}}]"] [S "[subj] $m"]] \
        1 [list list [S "[subj] hasclass [cls]"]] \
        1 [list list [S "[cls] allinstances"]] \
        1 [list list [S "apply {{} {set al {-a 1 2 -b 3 -a 4}; [subj] extractConfigureArg al [pick {-a -b -c}] [rnd 2]; set al}}"]] \
        1 [list list [S "::quarn::Object [pick {{setExitHandler {[obj] mixin add M0; [obj] destroy}} {setExitHandler {::quarn::Object::slot::mixin destroy; C0 slots {Attribute x}}} {proc __exitHandler {} {}} getExitHandler unsetExitHandler}]"]] \
    ]
}

# Deep structures: recursion to the nesting limit, long chains of child
# objects and of classes, many instances.
proc ::fuzzgen::opDeep {depth} {
    variable inMethod
    set c [cls]
    set o [newObj]
    set m [meth]
    # Inside a method body the structure may be built once per call: keep
    # it small there (the lists have the same length, so the choices made
    # do not depend on where the operation stands).
    if {$inMethod} {
        lassign {{5 10 20 50} {5 10 20} {5 10}} calls children classes
    } else {
        lassign {{10 500 1000 3000} {20 200 700} {10 100}} calls children classes
    }
    choose [list \
        2 [list list [S "$c instproc $m {n} {if {\$n > 0} {my $m \[expr {\$n-1}\]}}"] [S "$c create $o"] [S "$o $m [pick $calls]"]] \
        2 [list list [S "$c instproc $m args {next}"] [S "$c create $o"] [S "$o $m"]] \
        1 [list list [S "$c create $o"] [S "set p $o; for {set i 0} {\$i < [pick $children]} {incr i} {$c create \${p}::k; set p \${p}::k}"] [S "$o destroy"]] \
        1 [list list [S "set p ::quarn::Object; for {set i 0} {\$i < [pick $classes]} {incr i} {Class create K\$i; ::quarn::setrelation K\$i superclass \$p; set p K\$i}"] [S "K[rnd 10] destroy"] [S "K[rnd 10] create $o"] [S "$o [meth]"]] \
        1 [list list [S "for {set i 0} {\$i < [pick $classes]} {incr i} {$c create o\$i}"] [S "$c destroy"]] \
        1 [list list [S "$o proc $m {} {$c create \[self\]::c; \[self\]::c proc destroy {} {catch {[obj] destroy}; next}}"] [S "catch {$o $m}"] [S "$o destroy"]] \
    ]
}

# An operation wrapped in another context: a namespace, a procedure
# frame, a loop, an event or the global level.
proc ::fuzzgen::opWrapped {depth} {
    set inner [op [expr {$depth - 1}]]
    choose [list \
        3 [list list [st [L "namespace eval [pick {ns ns::sub o1 ::quarn}] "] [B $inner]]] \
        3 [list list [st [L "apply \{\{\} "] [B $inner] [L "\}"]]] \
        1 [list list [st [L "time "] [B $inner] [L " [expr {1 + [rnd 3]}]"]]] \
        1 [list list [st [L "uplevel #0 "] [B $inner]]] \
        2 [list list [st [L "after [rnd 4] \{catch "] [B $inner] [L "\}"]]] \
        1 [list list [st [L "foreach _ {1 2} "] [B $inner]]] \
        1 [list list [st [L "[subj] eval "] [B $inner]]] \
    ]
}

# The first operations of a program: a few classes with methods and a
# few objects, so that the random operations find something to act on.
proc ::fuzzgen::setupOps {} {
    variable madeClasses
    set ops {}
    set n [expr {2 + [rnd 3]}]
    for {set k 0} {$k < $n} {incr k} {
        set c [newCls 1]
        lappend ops [C [list [S "Class create $c"]]]
        if {[chance 40] && [llength $madeClasses] > 1} {
            lappend ops [C [list [S "::quarn::setrelation $c superclass [pick $madeClasses]"]]]
        }
        if {[chance 80]} {
            lappend ops [C [list [st [L "$c instproc [meth] [argWords] "] [B [body 1 next]]]]]
        }
    }
    set n [expr {2 + [rnd 3]}]
    for {set k 0} {$k < $n} {incr k} {
        lappend ops [C [list [S "[pick $madeClasses] create [newObj 1]"]]]
    }
    return $ops
}

# generate seed: the program of that seed as a tree (the top-level block).
proc ::fuzzgen::generate {seed} {
    variable madeClasses {}
    variable madeObjects {}
    variable inMethod 0
    variable inChild 0
    seedRandom $seed
    set tree [setupOps]
    set n [expr {25 + [rnd 50]}]
    for {set k 0} {$k < $n} {incr k} {
        lappend tree [C [op 2]]
    }
    # Sometimes the program ends by exit, sometimes from inside a method
    # while calls are still running.
    choose {
        12 {lappend tree [S "exit 0"]}
        2 {lappend tree [C [list [S "[cls] instproc bye {} {exit 0}"] [S "[obj] bye"]]]}
        2 {lappend tree [C [list [S {after 0 {exit 0}}] [S "[obj] vwait v"]]] [S "exit 0"]}
        3 {lappend tree [C [list [S ::quarn::finalize]]] [C [op 1]] [C [op 1]]}
        81 {}
    }
    return $tree
}

# Number of top-level operations of a tree.
proc ::fuzzgen::opCount {tree} {
    return [llength $tree]
}

if {[info exists ::argv0] && [file normalize $::argv0] eq [file normalize [info script]]} {
    set seed {}
    foreach {opt value} $::argv {
        switch -- $opt {
            --seed { set seed $value }
            default {
                puts stderr "usage: tclsh [file tail [info script]] --seed S"
                exit 2
            }
        }
    }
    if {![string is entier -strict $seed]} {
        puts stderr "usage: tclsh [file tail [info script]] --seed S"
        exit 2
    }
    puts -nonewline [::fuzzgen::render [::fuzzgen::generate $seed] \
        "seed $seed (regenerate: tclsh tools/fuzz/gen.tcl --seed $seed)"]
}
