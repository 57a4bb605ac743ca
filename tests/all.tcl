# all.tcl --
#
#     Runs every test file, each in its own tclsh process, and prints the
#     combined summary.  For manual use:
#
#         tclsh tests/all.tcl ?tcltest options, e.g. -file core.test -verbose bpe?
#
#     CTest runs the files one by one instead (see CMakeLists.txt).

package require tcltest 2

tcltest::configure -testdir [file dirname [file normalize [info script]]]
tcltest::configure -singleproc 0
tcltest::configure {*}$argv

# runAllTests reports failed files but still returns normally; make the
# process fail as well.
set ::quarnAllFailed 0
proc tcltest::cleanupTestsHook {} {
    variable numTests
    if {$numTests(Failed) > 0} {
        set ::quarnAllFailed 1
    }
}
tcltest::runAllTests
if {$::quarnAllFailed || [llength $::tcltest::failFiles] > 0} {
    exit 1
}
