/*
 * clientData.cpp --
 *
 *     Exported client data: one pointer an extension attaches to an
 *     object, and another to the class side of a class. The runtime never
 *     follows them; they live in the option blocks and go with them (a
 *     re-creation that is not soft starts without).
 */
#include "api/api.h"

using namespace quarn;

namespace {

/* A record whose teardown has begun takes no option block: nothing would
 * free it. */
bool
TakesData(QuarnObject *obj)
{
    return obj && obj->ownerInterp && !(obj->flags & COMMAND_GONE);
}

} // namespace

extern "C" void
QuarnSetObjClientData(QuarnObject *obj, ClientData data)
{
    if (TakesData(obj)) {
        RequireObjectOptions(obj)->clientData = data;
    }
}

extern "C" ClientData
QuarnGetObjClientData(QuarnObject *obj)
{
    return obj && obj->options ? obj->options->clientData : nullptr;
}

extern "C" void
QuarnSetClassClientData(QuarnClass *cl, ClientData data)
{
    if (cl && IsClass(AsObject(cl)) && TakesData(AsObject(cl))) {
        RequireClassOptions(cl)->clientData = data;
    }
}

extern "C" ClientData
QuarnGetClassClientData(QuarnClass *cl)
{
    return cl && IsClass(AsObject(cl)) && cl->classOptions ? cl->classOptions->clientData : nullptr;
}
