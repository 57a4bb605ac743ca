/*
 * mixinFilterRegistry.cpp --
 *
 *     Mixin and filter registrations. Without registrations, invalidating
 *     the orders only clears the objects' cached flags.
 */
#include "dispatch/dispatch.h"
#include "relations/relations.h"

namespace quarn {

void InvalidateObjectOrders(QuarnObject *obj) {
    obj->flags &= ~(MIXINS_CURRENT | FILTERS_CURRENT);
}

void InvalidateMixinOrders(Tcl_Interp *, QuarnClass *) {}
void InvalidateFilterOrders(Tcl_Interp *, QuarnClass *) {}

} // namespace quarn
