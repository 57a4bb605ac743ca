/*
 * quarn.h --
 *
 *     The public native interface of Quarn, for Tcl extensions written in
 *     C or C++ that create, find and destroy objects, add methods written
 *     as Tcl object commands, read and write instance variables, attach
 *     their own data to objects and classes and report errors in the
 *     library's formats.
 *
 *     Two ways to reach the functions:
 *
 *     - Through the stubs table (the usual way, as with Tcl and Tk):
 *       compile with USE_TCL_STUBS and USE_QUARN_STUBS, call
 *       Tcl_InitStubs and then Quarn_InitStubs in the extension's init
 *       function, and link libtclstub and libquarnstub only. Every name
 *       below then stands for its slot in the table that the package
 *       "Quarn" hands out.
 *     - By linking against the package's shared library directly.
 *
 *     All functions need an interpreter in which the package is loaded,
 *     and are called in that interpreter's thread.
 *
 *     Handles: QuarnObject and QuarnClass are opaque. A class handle is
 *     also an object handle (cast it, or use QuarnIsClass the other way
 *     round). A handle stays valid while its object exists: it is gone
 *     once the object is destroyed, unless the object was destroyed by
 *     one of its own running methods, which keep it until they return.
 *
 *     Methods: a command added with QuarnAddPMethod or QuarnAddIMethod is
 *     called as a method with the client data given at registration.
 *     Null client data hands the method the receiving object as client
 *     data, but the call gets no entry on the method call stack: inside
 *     it, QuarnNextObjCmd, ::quarn::self and ::quarn::next see the entry
 *     of the caller. A method that calls the next method, or asks who it
 *     runs for, is registered with QUARN_NEEDS_STACK_ENTRY instead: it
 *     too receives the object as client data, within an entry of its own.
 *     Any other client data is passed as it is, within an entry.
 */
#ifndef QUARN_H
#define QUARN_H

#include <tcl.h>

#define QUARN_MAJOR_VERSION 1
#define QUARN_MINOR_VERSION 6
#define QUARN_PATCH_VERSION 2
#define QUARN_VERSION "1.6.2"

/* The client data of a method that wants a call-stack entry and the
 * receiving object as its client data (see above). */
#define QUARN_NEEDS_STACK_ENTRY ((ClientData) 1)

typedef struct QuarnObject QuarnObject;
typedef struct QuarnClass QuarnClass;

#include "quarnDecls.h"

#endif /* QUARN_H */
