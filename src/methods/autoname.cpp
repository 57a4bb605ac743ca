/*
 * autoname.cpp --
 *
 *     The built-in method autoname of objects and classes: names made of a
 *     base name and a number counted per receiver and base name. The
 *     counters are the elements of the receiver's array variable
 *     __autonames, keyed by the base name as given.
 */
#include "methods/methods.h"
#include <quarn.h>

#include <tclTomMath.h>

#include <cstring>
#include <limits>

namespace quarn {
namespace {

constexpr const char *AUTONAME_USAGE = "autoname [-instance | -reset] name";

/*
 *----------------------------------------------------------------------
 *
 * IntegerSuccessor --
 *
 *     The integer after the value of counter, for a counter that does not
 *     hold a wide integer below the largest one: a larger integer goes on
 *     counting as Tcl's own integers do, past the range of machine words.
 *
 * Results:
 *     A new value without references, or nullptr with Tcl's conversion
 *     error in interp when counter holds no integer.
 *
 *----------------------------------------------------------------------
 */
Tcl_Obj *
IntegerSuccessor(Tcl_Interp *interp, Tcl_Obj *counter)
{
    if (Tcl_TomMath_InitStubs(interp, "8.5") == nullptr) {
        return nullptr;
    }
    mp_int value;
    if (Tcl_GetBignumFromObj(interp, counter, &value) != TCL_OK) {
        return nullptr;
    }
    if (mp_add_d(&value, 1, &value) != MP_OKAY) {
        mp_clear(&value);
        Tcl_SetObjResult(interp, Tcl_NewStringObj("autoname: cannot count further", -1));
        return nullptr;
    }
    return Tcl_NewBignumObj(&value); /* Takes over and clears value. */
}

/* Tcl's type of the integers that fit a machine word (a long). A counter
 * of another type goes to IntegerSuccessor: Tcl_GetWideIntFromObj also
 * answers integers beyond the word that fit an unsigned word, wrapped
 * into the signed range. */
const Tcl_ObjType *
IntType()
{
    static const Tcl_ObjType *const type = Tcl_GetObjType("int");
    return type;
}

/*
 *----------------------------------------------------------------------
 *
 * NextCounter --
 *
 *     Advances the counter of base name `name` in the current object
 *     scope: the element's integer plus one, or 1 when there is no
 *     element. An unshared counter value is changed in place.
 *
 * Results:
 *     The new counter value, with a reference for the caller, or nullptr
 *     with Tcl's error (a counter that holds no integer, an element that
 *     cannot be written).
 *
 * Side effects:
 *     Writes the element; read and write traces on it run.
 *
 *----------------------------------------------------------------------
 */
Tcl_Obj *
NextCounter(Tcl_Interp *interp, QuarnRuntimeState *rs, Tcl_Obj *name, int flags)
{
    Tcl_Obj *array = MethodName(rs, MN_AUTONAMES);
    Tcl_Obj *counter = Tcl_ObjGetVar2(interp, array, name, flags & ~TCL_LEAVE_ERR_MSG);
    Tcl_Obj *next;
    Tcl_WideInt n;
    if (!counter) {
        next = MethodName(rs, MN_ONE);
    } else if (
        Tcl_GetWideIntFromObj(nullptr, counter, &n) == TCL_OK && counter->typePtr == IntType() &&
        n < std::numeric_limits<Tcl_WideInt>::max()) {
        if (Tcl_IsShared(counter)) {
            next = Tcl_NewWideIntObj(n + 1);
        } else {
            Tcl_SetWideIntObj(counter, n + 1);
            next = counter;
        }
    } else {
        next = IntegerSuccessor(interp, counter);
        if (!next) {
            return nullptr;
        }
    }
    /* The reference keeps the value for the name when a trace replaces or
     * unsets the element. */
    Tcl_IncrRefCount(next);
    if (!Tcl_ObjSetVar2(interp, array, name, next, flags)) {
        Tcl_DecrRefCount(next);
        return nullptr;
    }
    return next;
}

/*
 *----------------------------------------------------------------------
 *
 * BuildName --
 *
 *     The generated name of base and counter. A base with a "%" that is
 *     not part of a "%%" pair is a format string for the counter, given to
 *     Tcl's format procedure directly (not by command name, which the
 *     receiver's namespace could resolve to a method or child object of
 *     that name). Any other base gets the counter's decimal text appended,
 *     its "%%" pairs as they are.
 *
 * Results:
 *     A new value without references, or nullptr with the autoname error
 *     in interp when the format string is rejected.
 *
 *----------------------------------------------------------------------
 */
Tcl_Obj *
BuildName(Tcl_Interp *interp, const char *base, int length, Tcl_Obj *counter)
{
    bool isFormat = false;
    for (int i = 0; i < length; i++) {
        if (base[i] != '%') {
            continue;
        }
        if (i + 1 < length && base[i + 1] == '%') {
            i++;
            continue;
        }
        isFormat = true;
        break;
    }
    if (!isFormat) {
        Tcl_Obj *result = Tcl_NewStringObj(base, length);
        Tcl_AppendObjToObj(result, counter);
        return result;
    }
    Tcl_Obj *result = Tcl_Format(interp, base, 1, &counter);
    if (!result) {
        Tcl_SetObjResult(
            interp,
            Tcl_NewStringObj(
                "Autoname failed. Probably format string (with %) was not well-formed", -1));
    }
    return result;
}

} // namespace

/*
 *----------------------------------------------------------------------
 *
 * ObjAutonameMethod --
 *
 *     Implements "obj autoname ?-instance | -reset? name": counts the
 *     receiver's counter of name on and answers the name made of it
 *     (BuildName); -instance lowers an uppercase ASCII first letter of the
 *     base; -reset removes the counter, so that counting starts at 1
 *     again. The same procedure serves objects and classes.
 *
 * Results:
 *     The generated name; the empty result with -reset; the
 *     argument-count error, Tcl's error of a counter that holds no integer
 *     or cannot be written, or the autoname error of a rejected format.
 *
 * Side effects:
 *     Writes or unsets the element name of the receiver's __autonames;
 *     traces on it run.
 *
 *----------------------------------------------------------------------
 */
int
ObjAutonameMethod(ClientData clientData, Tcl_Interp *interp, int objc, Tcl_Obj *const objv[])
{
    auto *obj = static_cast<QuarnObject *>(clientData);
    if (obj == nullptr) {
        return QuarnObjErrType(interp, objv[0], "Object");
    }
    bool instance = false, reset = false;
    if (objc == 3) {
        const char *option = Tcl_GetString(objv[1]);
        instance = std::strcmp(option, "-instance") == 0;
        reset = std::strcmp(option, "-reset") == 0;
    }
    if (objc != 2 && !(objc == 3 && (instance || reset))) {
        return QuarnObjErrArgCnt(interp, obj->nameObj, AUTONAME_USAGE);
    }
    QuarnRuntimeState *rs = RuntimeStateOrError(interp);
    if (!rs) {
        return TCL_ERROR;
    }
    Tcl_Obj *name = objv[objc - 1];

    ObjectScope scope;
    EnterObjectScope(interp, obj, &scope);
    int flags = TCL_LEAVE_ERR_MSG | (scope.isProcFrame ? 0 : TCL_NAMESPACE_ONLY);
    int code = TCL_OK;
    if (reset) {
        /* Nothing to do when there is no counter. */
        Tcl_UnsetVar2(
            interp, Tcl_GetString(MethodName(rs, MN_AUTONAMES)), Tcl_GetString(name),
            flags & ~TCL_LEAVE_ERR_MSG);
        Tcl_ResetResult(interp);
    } else if (Tcl_Obj *counter = NextCounter(interp, rs, name, flags)) {
        int length;
        const char *text = Tcl_GetStringFromObj(name, &length);
        Tcl_DString base;
        Tcl_DStringInit(&base);
        Tcl_DStringAppend(&base, text, length);
        char *first = Tcl_DStringValue(&base);
        if (instance && length > 0 && first[0] >= 'A' && first[0] <= 'Z') {
            first[0] = static_cast<char>(first[0] - 'A' + 'a');
        }
        Tcl_Obj *result = BuildName(interp, first, length, counter);
        Tcl_DStringFree(&base);
        Tcl_DecrRefCount(counter);
        if (result) {
            Tcl_SetObjResult(interp, result);
        } else {
            code = TCL_ERROR;
        }
    } else {
        code = TCL_ERROR;
    }
    LeaveObjectScope(interp, &scope);
    return code;
}

} // namespace quarn
