# tour.tcl --
#
#     A short walk through Quarn.  Run it with "make run", which points
#     QUARN_LIBDIR at the build directory; without that variable the
#     build/ directory beside examples/ is tried first, then the installed
#     package.

if {[info exists ::env(QUARN_LIBDIR)] && $::env(QUARN_LIBDIR) ne ""} {
    set ::auto_path [linsert $::auto_path 0 [file normalize $::env(QUARN_LIBDIR)]]
} else {
    set ::auto_path [linsert $::auto_path 0 \
        [file normalize [file join [file dirname [info script]] .. build]]]
}

puts "Quarn [package require Quarn]"
namespace import ::quarn::*

# Classes and objects are commands. A class carries instance methods
# (instproc); an object can have methods of its own (proc).
Class create Stack
Stack instproc init {} {my set items {}}
Stack instproc push {x} {my lappend items $x; return $x}
Stack instproc pop {} {
    my instvar items
    set x [lindex $items end]
    set items [lrange $items 0 end-1]
    return $x
}
Stack create s
s push a
s push b
puts "pop -> [s pop], left: [s set items]"

# Calling an object without a method answers its name; calling a class
# with a word that is not one of its methods creates an object.
Stack t
puts "t answers [t], an instance of [t info class]"

# Inheritance and next: a subclass refines a method and passes the call on.
Class create CountingStack
CountingStack superclass Stack
CountingStack instproc push {x} {my incr pushes; next}
CountingStack create c
c push 1; c push 2
puts "pushes counted: [c set pushes], precedence: [c info class] [CountingStack info heritage]"

# Non-positional arguments are checked when the method is called.
Stack instproc fill {{-count 3} -reverse:switch} {
    for {set i 0} {$i < $count} {incr i} {my push $i}
    if {$reverse} {my set items [lreverse [my set items]]}
    my set items
}
puts "fill -count 4 -reverse -> [s fill -count 4 -reverse]"

# Objects are configured at creation with -method words.
Stack create u -set limit 5
puts "u limit = [u set limit]"

# Errors carry one line per method call in errorInfo.
Stack instproc fail {} {error "no such thing"}
catch {s fail} msg
puts "error: $msg"
puts "errorInfo ends with:[lindex [split $::errorInfo \n] end]"

# Mixins: a class whose methods are tried first, here for one object.
# "mixin add" puts one more in front, "mixin delete" takes one away.
Class create Logging
Logging instproc push {x} {puts "  (logging push $x)"; next}
s mixin Logging
s push z
Class create Tracing
Tracing instproc push {x} {puts "  (tracing push $x)"; next}
s mixin add Tracing
puts "s mixins: [s info mixin]"
s push y
s mixin delete Tracing
puts "s mixins after delete: [s info mixin]"

# Filters intercept every call of an object; a guard decides when.
Stack instproc watch args {
    puts "  (filter sees [self calledproc])"
    next
}
Stack instfilter {{watch -guard {[self calledproc] eq "pop"}}}
puts "pop through the filter -> [s pop]"
Stack instfilter delete watch

# Attributes: -parameter gives a class accessor methods for its variables,
# with defaults; -slots declares them as Attribute slots, which can also
# check a type on every write. Called without an argument the accessor
# reads, with one it writes; a value of the wrong type is refused.
Class create Account -parameter {owner} \
    -slots {Attribute balance -default 0 -type integer}
Account create a -owner ann
puts "a: owner [a owner], balance [a balance]"
a balance 5
puts "after a balance 5: [a balance]"
catch {a balance abc} msg
puts "refused: $msg"
puts "balance still [a balance]"

# Introspection answers what exists.
puts "Stack instprocs: [lsort [Stack info instprocs]]"
puts "fill takes: [Stack info instnonposargs fill]"

# An object may destroy itself inside its own method; it disappears when
# the method returns.
Stack instproc done {} {my destroy; return "done"}
puts "t done -> [t done], t exists: [llength [info commands ::t]]"
