/*
 * introspection.h --
 *
 *     The info method of objects and of classes.
 */
#ifndef QUARN_INTROSPECTION_INTROSPECTION_H
#define QUARN_INTROSPECTION_INTROSPECTION_H
#include "core/records.h"

namespace quarn {
int ObjInfoMethod(ClientData, Tcl_Interp *, int, Tcl_Obj *const[]);
int ClassInfoMethod(ClientData, Tcl_Interp *, int, Tcl_Obj *const[]);
} // namespace quarn
#endif /* QUARN_INTROSPECTION_INTROSPECTION_H */
