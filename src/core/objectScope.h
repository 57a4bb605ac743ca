/*
 * objectScope.h --
 *
 *     Object scopes (objectScope.cpp): running one Tcl operation with an
 *     object's variables as the current variables, and reading, writing
 *     and testing an object's variables.
 */
#ifndef QUARN_CORE_OBJECTSCOPE_H
#define QUARN_CORE_OBJECTSCOPE_H
#include "core/records.h"

namespace quarn {

/* The object scope makes an object's variables the current variables of
 * one Tcl operation. Enter and leave always pair up. */
struct ObjectScope {
    CallFrame frame;
    QuarnObject *obj;              /* Held (refCount) while the scope is entered. */
    TclVarHashTable *initialTable; /* Private table handed to the frame on entry. */
    bool isProcFrame;
    bool entered;
};
void EnterObjectScope(Tcl_Interp *interp, QuarnObject *obj, ObjectScope *scope);
void LeaveObjectScope(Tcl_Interp *interp, ObjectScope *scope);
/* Reads (newValue == nullptr) or writes an object variable; leaves the value
 * or Tcl's message as the interpreter result. */
int ObjectVarGetSet(Tcl_Interp *interp, QuarnObject *obj, Tcl_Obj *name, Tcl_Obj *newValue);
bool ObjectVarExists(
    Tcl_Interp *interp,
    QuarnObject *obj,
    const char *name,
    const char *index,
    bool triggerTrace,
    bool requireDefined);
/* Reads a variable of an object's own container without creating it. */
Var *ObjectFindVar(QuarnObject *obj, const char *name);

} // namespace quarn
#endif /* QUARN_CORE_OBJECTSCOPE_H */
