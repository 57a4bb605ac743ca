# runExample.tcl --
#
#     Runs one example script in a tclsh of its own and compares what it
#     writes (standard output and standard error together) with the
#     expected output kept beside it.
#
#     tclsh tools/runExample.tcl examples/NAME.tcl examples/NAME.out

if {[llength $argv] != 2} {
    puts stderr "usage: tclsh runExample.tcl script.tcl expected.out"
    exit 2
}
lassign $argv script expectedFile
set f [open $expectedFile]
set expected [read $f]
close $f
if {[catch {exec [info nameofexecutable] $script 2>@1} actual options]} {
    puts "$script failed: $actual"
    exit 1
}
# exec drops one trailing newline; the expected file keeps it.
if {$actual ne [string trimright $expected \n]} {
    set a [split $actual \n]
    set e [split [string trimright $expected \n] \n]
    for {set i 0} {$i < max([llength $a], [llength $e])} {incr i} {
        if {[lindex $a $i] ne [lindex $e $i]} break
    }
    puts "$script: output differs from $expectedFile at line [expr {$i + 1}]"
    puts "  expected: [lindex $e $i]"
    puts "  got:      [lindex $a $i]"
    exit 1
}
puts "$script: output as expected"
