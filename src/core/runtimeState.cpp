/*
 * runtimeState.cpp --
 *
 *     Finding the per-interpreter runtime state. The state is attached to
 *     the interpreter as associated data; a one-entry cache per thread
 *     spares the dispatcher the hash lookup on every call.
 */
#include "core/records.h"

namespace quarn {
namespace {
/* Initial-exec TLS: one instruction to reach, where the general model of
 * a loadable library would call into the dynamic linker on every access. */
[[gnu::tls_model("initial-exec")]] thread_local Tcl_Interp *cachedInterp = nullptr;
[[gnu::tls_model("initial-exec")]] thread_local QuarnRuntimeState *cachedState = nullptr;
} // namespace

QuarnRuntimeState *GetRuntimeState(Tcl_Interp *interp) {
    if (interp == cachedInterp) {
        return cachedState;
    }
    auto *rs = static_cast<QuarnRuntimeState *>(Tcl_GetAssocData(interp, RUNTIME_STATE_KEY, nullptr));
    if (rs) {
        cachedInterp = interp;
        cachedState = rs;
    }
    return rs;
}

void AttachRuntimeState(Tcl_Interp *interp, QuarnRuntimeState *rs) {
    Tcl_SetAssocData(interp, RUNTIME_STATE_KEY, nullptr, rs);
    cachedInterp = interp;
    cachedState = rs;
}

void DetachRuntimeState(Tcl_Interp *interp) {
    Tcl_DeleteAssocData(interp, RUNTIME_STATE_KEY);
    if (cachedInterp == interp) {
        cachedInterp = nullptr;
        cachedState = nullptr;
    }
}

} // namespace quarn
