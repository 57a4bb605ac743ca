# mkdoc.tcl --
#
#     Turns the manual pages in doc/*.man (doctools) into nroff pages, one
#     file per page in man<section>/, and into one HTML tree with a table
#     of contents and an index. Any warning of the formatter fails the run.
#
#     tclsh tools/mkdoc.tcl docdir outdir

if {[llength $argv] != 2} {
    puts stderr "usage: tclsh mkdoc.tcl docdir outdir"
    exit 2
}
lassign $argv docDir outDir
set docDir [file normalize $docDir]
set outDir [file normalize $outDir]

if {[auto_execok dtplite] eq ""} {
    puts stderr "dtplite not found: the manual needs tcllib (Debian: tcllib)"
    exit 1
}

# Runs dtplite; its output is kept only when it reports a problem.
proc dtplite {args} {
    set status [catch {exec -ignorestderr dtplite {*}$args 2>@1} output]
    foreach line [split $output \n] {
        if {[regexp -nocase {warn|error|unknown|bad } $line]} {
            puts stderr "dtplite $args: $line"
            set status 1
        }
    }
    if {$status} {
        puts stderr $output
        exit 1
    }
}

file delete -force $outDir
set pages [lsort [glob -directory $docDir *.man]]
foreach page $pages {
    set f [open $page]
    set text [read $f]
    close $f
    if {![regexp {\[manpage_begin\s+(\S+)\s+(\S+)} $text -> name section]} {
        puts stderr "$page: no manpage_begin"
        exit 1
    }
    set base [file rootname [file tail $page]]
    set dir [file join $outDir man man$section]
    file mkdir $dir
    set target [file join $dir $base.$section]
    dtplite -o $target nroff $page
    # The Tcl page macros read the register ^v in their page-bottom trap
    # before any sidebar has set it; define it so troff does not warn.
    set f [open $target]
    set nroff [read $f]
    close $f
    regsub -line {^(\.TH .*)$} $nroff "\\1\n.nr ^v 0" nroff
    set f [open $target w]
    puts -nonewline $f $nroff
    close $f
}

dtplite -o [file join $outDir html] html $docDir
puts "manual: [llength $pages] pages in [file join $outDir man], HTML in [file join $outDir html]"
