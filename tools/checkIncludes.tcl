# checkIncludes.tcl --
#
#     Checks the include rule of src/ (see src/README.md): the folders are
#     ordered from the bottom up, and a file includes only the headers of
#     its own folder and of the folders below it. Exits 1 and names every
#     include that breaks the rule; an exception that no longer matches an
#     include fails too, so that the list below stays exact.
#
#     usage: tclsh tools/checkIncludes.tcl ?srcDir?

set srcDir [file join [file dirname [file dirname [file normalize [info script]]]] src]
if {$argc > 0} {
    set srcDir [lindex $argv 0]
}

# Bottom to top.
set order {core dispatch relations methods lifecycle introspection api}

# The public header <quarn.h> (include/ at the top of the repository)
# declares only what the library exports (the error family every folder
# reports through, the exported calls); it includes nothing but tcl.h and
# belongs to no folder, so every folder may include it and it is not
# checked here. The definitions of the exported calls are in api.

# Includes that break the order, as "file header", each with its reason.
set exceptions {
    {dispatch/dispatcher.cpp methods/methods.h}
    {dispatch/nextSelfMy.cpp methods/methods.h}
}
# dispatcher.cpp: forwarders and -objscope aliases receive the object they
#     are called on through their client data; the dispatcher knows them by
#     their command procedures (ForwarderProc, ObjscopeAliasProc).
# nextSelfMy.cpp: the description of a method that filters and mixins
#     report names its kind, told by the command procedure
#     (IsForwarderCommand, IsParameterCommand).

proc rank {folder} {
    return [lsearch -exact $::order $folder]
}

set failures {}
set used {}
foreach path [lsort [glob -nocomplain -directory $srcDir */*.cpp */*.h]] {
    set folder [file tail [file dirname $path]]
    set file $folder/[file tail $path]
    set own [rank $folder]
    if {$own < 0} {
        lappend failures "$file: folder $folder is not in the order of tools/checkIncludes.tcl"
        continue
    }
    set f [open $path]
    set lineNo 0
    while {[gets $f line] >= 0} {
        incr lineNo
        if {![regexp {^\s*#\s*include\s+"([^"/]+)/([^"]+)"} $line -> incFolder incFile]} {
            continue
        }
        set header $incFolder/$incFile
        set theirs [rank $incFolder]
        if {$theirs < 0} {
            lappend failures "$file:$lineNo: includes $header of unknown folder $incFolder"
            continue
        }
        if {$theirs <= $own} {
            continue
        }
        if {[list $file $header] in $exceptions} {
            lappend used [list $file $header]
            continue
        }
        lappend failures "$file:$lineNo: includes $header from above its folder ($folder)"
    }
    close $f
}
foreach exception $exceptions {
    if {$exception ni $used} {
        lappend failures "stale exception in tools/checkIncludes.tcl: $exception"
    }
}

if {[llength $failures]} {
    puts stderr "include rule broken (order: [join $order { < }]):"
    foreach failure $failures {
        puts stderr "  $failure"
    }
    exit 1
}
puts "includes follow the folder order: [join $order { < }]"
