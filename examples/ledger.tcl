# ledger.tcl --
#
#     A bank ledger: accounts with attributes (a typed balance), an
#     invariant that no account goes below its overdraft limit (checked
#     after every call), a precondition that only open accounts pay out,
#     and an audit mixin that records every booking. Shows -slots with Attribute and -type, instinvar, check,
#     pre-conditions, instmixin and next.
#     Run: QUARN_LIBDIR=build tclsh examples/ledger.tcl

if {[info exists ::env(QUARN_LIBDIR)] && $::env(QUARN_LIBDIR) ne ""} {
    set ::auto_path [linsert $::auto_path 0 [file normalize $::env(QUARN_LIBDIR)]]
} else {
    set ::auto_path [linsert $::auto_path 0 \
        [file normalize [file join [file dirname [info script]] .. build]]]
}
package require Quarn
namespace import ::quarn::*

Class create Account -slots {
    Attribute owner
    Attribute balance -default 0 -type integer
    Attribute limit -default 0 -type integer
    Attribute open -default 1 -type boolean
}
# The balance never falls below the negative limit.
Account instinvar {{$balance >= -$limit}}
Account instproc deposit {amount} {
    my balance [expr {[my balance] + $amount}]
}
# Only an open account pays out (a precondition: conditions see the
# object's variables). The method refuses what the limit does not
# cover; the invariant is the safety net behind that test.
Account instproc withdraw {amount} {
    if {[my balance] - $amount < -[my limit]} {
        error "[my owner]: insufficient funds for $amount"
    }
    my balance [expr {[my balance] - $amount}]
} {{$open}} {}
Account instproc transfer {amount to} {
    my withdraw $amount
    $to deposit $amount
}

# Audit: a mixin that records each booking in a journal object.
Object create journal -set entries {}
Class create Audit
Audit instproc deposit {amount} {
    set r [next]
    journal lappend entries "[self] +$amount -> [my balance]"
    return $r
}
Audit instproc withdraw {amount} {
    set r [next]
    journal lappend entries "[self] -$amount -> [my balance]"
    return $r
}
Account instmixin Audit

Account create ann -owner Ann -limit 100
Account create bob -owner Bob
foreach a {ann bob} {$a check all}

ann deposit 50
ann transfer 120 bob
puts "ann [ann balance], bob [bob balance]"

# bob has no overdraft; a closed account pays nothing.
if {[catch {bob withdraw 500} msg]} {puts "refused: $msg"}
bob open false
if {[catch {bob withdraw 5} msg]} {puts "refused: $msg"}
# A typed balance refuses a word that is not an integer.
if {[catch {bob balance lots} msg]} {puts "refused: $msg"}

puts "journal:"
foreach e [journal set entries] {puts "  $e"}
puts "precedence of ann: [ann info precedence]"
