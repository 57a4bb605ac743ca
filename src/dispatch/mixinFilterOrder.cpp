/*
 * mixinFilterOrder.cpp --
 *
 *     Mixin and filter orders at call time. Until registrations exist the
 *     orders are always empty; the stacks are real.
 */
#include "dispatch/dispatch.h"

namespace quarn {

void RefreshMixinOrder(Tcl_Interp *, QuarnObject *obj) {
    obj->flags = (obj->flags | MIXINS_CURRENT) & ~MIXINS_PRESENT;
}

void RefreshFilterOrder(Tcl_Interp *, QuarnObject *obj) {
    obj->flags = (obj->flags | FILTERS_CURRENT) & ~FILTERS_PRESENT;
}

void FreeMixinOrder(QuarnObject *obj) {
    CommandListClear(&obj->mixinOrder, ReleaseGuard);
    obj->flags &= ~(MIXINS_CURRENT | MIXINS_PRESENT);
}

void FreeFilterOrder(QuarnObject *obj) {
    CommandListClear(&obj->filterOrder, ReleaseGuard);
    obj->flags &= ~(FILTERS_CURRENT | FILTERS_PRESENT);
}

void MixinStackPush(QuarnObject *obj) {
    auto *entry = NewZeroed<MixinStack>();
    entry->next = obj->mixinStack;
    obj->mixinStack = entry;
}

void MixinStackPop(QuarnObject *obj) {
    MixinStack *entry = obj->mixinStack;
    if (entry) {
        obj->mixinStack = entry->next;
        QuarnFree(entry);
    }
}

void FilterStackPush(QuarnObject *obj, Tcl_Obj *calledProc) {
    auto *entry = NewZeroed<FilterStack>();
    entry->calledProc = calledProc;
    Tcl_IncrRefCount(calledProc);
    entry->next = obj->filterStack;
    obj->filterStack = entry;
}

void FilterStackPop(QuarnObject *obj) {
    FilterStack *entry = obj->filterStack;
    if (entry) {
        obj->filterStack = entry->next;
        Tcl_DecrRefCount(entry->calledProc);
        QuarnFree(entry);
    }
}

Tcl_Command MixinSearchProc(Tcl_Interp *, QuarnObject *, const char *, QuarnClass **, Tcl_Command *) {
    return nullptr;
}

Tcl_Command FilterSearchProc(Tcl_Interp *, QuarnObject *, Tcl_Command *, QuarnClass **) { return nullptr; }

int RunGuard(Tcl_Interp *, Tcl_Obj *, bool) { return TCL_OK; }

void ComputeClassInstmixins(QuarnClass *, ClassList **) {}

} // namespace quarn
