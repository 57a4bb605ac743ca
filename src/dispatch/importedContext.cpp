/*
 * importedContext.cpp --
 *
 *     Imported copies of next, my and self that run the command directly.
 *
 *     Method bodies usually reach ::quarn::next, ::quarn::my and
 *     ::quarn::self through "namespace import ::quarn::*". Tcl runs an
 *     imported command by evaluating its original once more, which costs a
 *     second command dispatch on every call. When the byte-code compiler
 *     meets such an imported copy, the compile procedure below points the
 *     copy's command procedures at the original's. The copy keeps its own
 *     client data and delete procedure, so Tcl still knows it as an
 *     imported command (namespace origin, namespace forget, deletion with
 *     the original). Only originals without client data are treated this
 *     way, since the copy's client data is Tcl's import record.
 *
 *     Each original remembers the copies it gave its procedures to. A
 *     script may replace the original (proc ::quarn::next ...): Tcl then
 *     hands the imports over to the new command and deletes the old one,
 *     whose delete procedure gives the copies their own procedures back,
 *     so that they run the new command as Tcl's imports do.
 *
 *     The compile procedure never compiles anything itself: it always
 *     answers TCL_ERROR, and Tcl compiles an ordinary invocation.
 */
#include "dispatch/dispatch.h"

namespace quarn {

namespace {

/* A copy given the procedures of its original, with its own to restore. */
struct PatchedCopy {
    Tcl_Command copy; /* Preserved. */
    Tcl_ObjCmdProc *objProc;
    Tcl_ObjCmdProc *nreProc;
    PatchedCopy *next;
};

/* The delete data of an original: the copies patched from it. */
struct ContextCommandCopies {
    PatchedCopy *first;
};

void
ForgetCopy(PatchedCopy *node)
{
    CommandRelease(node->copy);
    QuarnFree(node);
}

/* The original goes (deleted, or replaced by a script's command): its
 * copies that still exist run their own procedures again. */
void
ContextCommandDeleted(ClientData data)
{
    auto *copies = static_cast<ContextCommandCopies *>(data);
    while (PatchedCopy *node = copies->first) {
        copies->first = node->next;
        auto *copy = reinterpret_cast<Command *>(node->copy);
        if (!(copy->flags & CMD_IS_DELETED)) {
            copy->objProc = node->objProc;
            copy->nreProc = node->nreProc;
        }
        ForgetCopy(node);
    }
    QuarnFree(copies);
}

} // namespace

int
CompileContextCommand(Tcl_Interp *, Tcl_Parse *, Command *cmdPtr, CompileEnv *)
{
    if (!cmdPtr || (cmdPtr->flags & CMD_IS_DELETED)) {
        return TCL_ERROR;
    }
    Tcl_Command orig = TclGetOriginalCommand(reinterpret_cast<Tcl_Command>(cmdPtr));
    if (!orig) {
        return TCL_ERROR;
    }
    Command *origPtr = reinterpret_cast<Command *>(orig);
    /* The delete procedure marks an original (its compile procedure may be
     * one that compiles some of its calls, as that of my). */
    if (origPtr->objClientData || origPtr->deleteProc != ContextCommandDeleted ||
        (origPtr->flags & CMD_IS_DELETED) || cmdPtr->objProc == origPtr->objProc) {
        return TCL_ERROR;
    }
    auto *copies = static_cast<ContextCommandCopies *>(origPtr->deleteData);
    /* Copies deleted meanwhile (their namespace went, say) are let go. */
    for (PatchedCopy **link = &copies->first; *link;) {
        PatchedCopy *node = *link;
        if (reinterpret_cast<Command *>(node->copy)->flags & CMD_IS_DELETED) {
            *link = node->next;
            ForgetCopy(node);
        } else {
            link = &node->next;
        }
    }
    auto *node = static_cast<PatchedCopy *>(QuarnAlloc(sizeof(PatchedCopy)));
    node->copy = reinterpret_cast<Tcl_Command>(cmdPtr);
    CommandPreserve(node->copy);
    node->objProc = cmdPtr->objProc;
    node->nreProc = cmdPtr->nreProc;
    node->next = copies->first;
    copies->first = node;
    cmdPtr->objProc = origPtr->objProc;
    cmdPtr->nreProc = origPtr->nreProc;
    return TCL_ERROR;
}

void
MarkContextCommand(Tcl_Interp *interp, const char *name)
{
    Tcl_Command cmd = Tcl_FindCommand(interp, name, nullptr, TCL_GLOBAL_ONLY);
    if (!cmd) {
        return;
    }
    Command *c = reinterpret_cast<Command *>(cmd);
    if (c->deleteProc) {
        return;
    }
    c->compileProc = CompileContextCommand;
    c->deleteProc = ContextCommandDeleted;
    c->deleteData = NewZeroed<ContextCommandCopies>();
}

} // namespace quarn
