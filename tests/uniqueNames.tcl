# uniqueNames.tcl --
#
#     Fails when two test cases of the suite have the same name, within a
#     file or across files. Every tests/*.test file is run in a tclsh of
#     its own with tcltest's [test] replaced by one that only records the
#     name it is given, so the names made by loops are the names the file
#     really produces, and cases skipped by a constraint count as well.
#     Test bodies, set-ups and clean-ups do not run; the code of the file
#     between the cases does, so the package must be built (as for the
#     tests: QUARN_LIBDIR, else ../build).
#
#         tclsh tests/uniqueNames.tcl
#
#     Prints each name that occurs more than once with the files that
#     define it and exits 1; exits 0 when all names are unique.

set testDir [file dirname [file normalize [info script]]]

# Run before the test file: loads tcltest and replaces [test] before
# common.tcl imports it.
set recorder {
    # tcltest reads its options from ::argv: it gets none.
    set file [lindex $::argv 0]
    set ::argv {}
    set ::argv0 $file
    package require tcltest 2
    proc ::tcltest::test {name args} {
        puts stdout [list NAME $name]
    }
    source $file
    puts stdout END
}

set chan [file tempfile recorderFile uniqueNames.tcl]
puts $chan $recorder
close $chan

set failed 0
set where [dict create]
foreach file [lsort [glob -directory $testDir *.test]] {
    set short [file tail $file]
    if {[catch {exec [info nameofexecutable] $recorderFile $file 2>@1} out]} {
        puts stderr "$short: did not run to its end:\n$out"
        set failed 1
        continue
    }
    set lines [split $out \n]
    if {"END" ni $lines} {
        puts stderr "$short: stopped before its end:\n$out"
        set failed 1
    }
    foreach line $lines {
        if {[string match "NAME *" $line]} {
            dict lappend where [lindex $line 1] $short
        }
    }
}

file delete $recorderFile

set dups 0
dict for {name files} $where {
    if {[llength $files] > 1} {
        puts stderr "test name $name is used [llength $files] times: [join $files {, }]"
        incr dups
    }
}
if {$dups > 0 || $failed} {
    puts stderr "uniqueNames: $dups test names used more than once"
    exit 1
}
puts "uniqueNames: [dict size $where] test names, all unique"
