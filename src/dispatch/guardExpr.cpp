/*
 * guardExpr.cpp --
 *
 *     Guard expressions run as compiled scripts. A guard is evaluated on
 *     every call it guards; calling the saved expr implementation directly
 *     makes Tcl set aside and restore the whole interpreter state and run
 *     the expression on an engine of its own each time. Instead each guard
 *     gets a one-command script "::quarn::__expr {guard}" whose command
 *     carries the compile procedure of the expr saved at start-up, so that
 *     Tcl compiles the guard inline into the script's byte code once and
 *     later evaluations only run that code. Redefining the global expr
 *     changes nothing: the script never names it.
 *
 *     The scripts live in a small per-interpreter table keyed by the guard
 *     value, which it holds a reference on. Whenever the private command is
 *     gone or renamed it is made again; where it cannot be (no saved expr
 *     with a compile procedure, no ::quarn namespace), EvalGuardExpr
 *     answers -1 and the caller calls the saved expr directly.
 */
#include "dispatch/dispatch.h"

#include <tclCompile.h>

namespace quarn {

namespace {

constexpr const char GUARD_EXPR_NAME[] = "::quarn::__expr";

void
ReleaseExprCommand(GuardScriptCache *cache)
{
    if (cache->exprCmd) {
        CommandRelease(cache->exprCmd);
        cache->exprCmd = nullptr;
    }
}

/* The private command is there and unchanged, or made anew. */
bool
EnsureExprCommand(Tcl_Interp *interp, QuarnRuntimeState *rs, GuardScriptCache *cache)
{
    if (Command *cmd = reinterpret_cast<Command *>(cache->exprCmd)) {
        if (!(cmd->flags & CMD_IS_DELETED) && cmd->cmdEpoch == cache->exprCmdEpoch) {
            return true;
        }
        ReleaseExprCommand(cache);
    }
    if (!rs->rootNs || !rs->shadowedCommands) {
        return false;
    }
    const ShadowedCommand &saved = rs->shadowedCommands->entries[SHADOW_EXPR - SHADOW_EXPR];
    if (!saved.proc || !saved.compileProc) {
        return false;
    }
    Tcl_Command token =
        Tcl_CreateObjCommand(interp, GUARD_EXPR_NAME, saved.proc, saved.clientData, nullptr);
    if (!token) {
        return false;
    }
    Command *cmd = reinterpret_cast<Command *>(token);
    cmd->compileProc = saved.compileProc;
    CommandPreserve(token);
    cache->exprCmd = token;
    cache->exprCmdEpoch = cmd->cmdEpoch;
    return true;
}

void
ClearEntry(GuardScript *entry)
{
    if (entry->guard) {
        Tcl_DecrRefCount(entry->guard);
        Tcl_DecrRefCount(entry->script);
        entry->guard = nullptr;
        entry->script = nullptr;
    }
}

} // namespace

Tcl_Obj *
GuardScriptSlow(Tcl_Interp *interp, QuarnRuntimeState *rs, Tcl_Obj *guardObj)
{
    GuardScriptCache *cache = rs->guardScripts;
    if (!cache) {
        cache = rs->guardScripts = NewZeroed<GuardScriptCache>();
    }
    if (!EnsureExprCommand(interp, rs, cache)) {
        return nullptr;
    }
    GuardScript *entry = &cache->entries[GuardScriptSlot(guardObj)];
    if (entry->guard != guardObj) {
        ClearEntry(entry);
        /* A list of the two words quotes the guard as one word; the script
         * is a plain string so that Tcl compiles it instead of running the
         * list as a command. */
        Tcl_Obj *words[2] = {Tcl_NewStringObj(GUARD_EXPR_NAME, -1), guardObj};
        Tcl_Obj *list = Tcl_NewListObj(2, words);
        Tcl_IncrRefCount(list);
        int length = 0;
        const char *text = Tcl_GetStringFromObj(list, &length);
        entry->script = Tcl_NewStringObj(text, length);
        Tcl_IncrRefCount(entry->script);
        Tcl_DecrRefCount(list);
        entry->guard = guardObj;
        Tcl_IncrRefCount(guardObj);
        entry->constancy = GUARD_UNEXAMINED;
    }
    return entry->script;
}

void
NoteGuardConstancy(QuarnRuntimeState *rs, Tcl_Obj *guardObj, Tcl_Obj *script)
{
    GuardScriptCache *cache = rs->guardScripts;
    if (!cache) {
        return;
    }
    GuardScript &entry = cache->entries[GuardScriptSlot(guardObj)];
    if (entry.guard != guardObj || entry.script != script || entry.constancy != GUARD_UNEXAMINED) {
        return;
    }
    entry.constancy = GUARD_VARIES;
    static const Tcl_ObjType *const byteCodeType = Tcl_GetObjType("bytecode");
    if (!byteCodeType || script->typePtr != byteCodeType) {
        return;
    }
    const auto *code = static_cast<const ByteCode *>(script->internalRep.twoPtrValue.ptr1);
    if (!code || code->numCodeBytes != 3 || code->codeStart[0] != INST_PUSH1 ||
        code->codeStart[2] != INST_DONE || code->codeStart[1] >= code->numLitObjects) {
        return;
    }
    int value = 0;
    if (Tcl_GetBooleanFromObj(nullptr, code->objArrayPtr[code->codeStart[1]], &value) == TCL_OK) {
        entry.constancy = value ? GUARD_ALWAYS_TRUE : GUARD_ALWAYS_FALSE;
    }
}

int
EvalGuardExpr(Tcl_Interp *interp, QuarnRuntimeState *rs, Tcl_Obj *guardObj)
{
    Tcl_Obj *script = GuardScriptFor(interp, rs, guardObj);
    if (!script) {
        return -1;
    }
    /* The evaluation may replace the cache entry (a guard evaluating
     * guards); the script stays alive for its own run. */
    Tcl_IncrRefCount(script);
    AllowExceptions allow(interp);
    int code = Tcl_EvalObjEx(interp, script, 0);
    allow.restore();
    Tcl_DecrRefCount(script);
    return code;
}

void
FreeGuardScripts(QuarnRuntimeState *rs)
{
    GuardScriptCache *cache = rs->guardScripts;
    if (!cache) {
        return;
    }
    for (GuardScript &entry : cache->entries) {
        ClearEntry(&entry);
    }
    ReleaseExprCommand(cache);
    QuarnFree(cache);
    rs->guardScripts = nullptr;
}

} // namespace quarn
