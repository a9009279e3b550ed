/*
 * Raises the value stack's fatal errors for the inline checks, passing along the node being run.
 */
#include "ai/machine/StackOps.h"

namespace Engine::AI::StackOps {

void Overflow() {
    FatalVMError(NoTable, 0, Regs.currentNode, "value stack overflow");
}

void Underflow() {
    FatalVMError(NoTable, 0, Regs.currentNode, "value stack underflow");
}

void OutsideVariable() {
    FatalVMError(NoTable, 0, Regs.currentNode, "value access outside its variable");
}

} // namespace Engine::AI::StackOps
