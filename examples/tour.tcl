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
