// Preparing a code block for the interpreter: string constants become pointer tokens of the block's data
// area, reference constants their run-time values (remembered as pending references), calls and function
// bodies are noted for linking, and node codes and type codes become kinds and type indexes.
#pragma once

namespace Engine::AI {

struct CodeBlock;

// Prepares the block's nodes from the first up to (not including) its end-of-block node. Callers prepare a
// block once: they set PreparedFlag on its first node first and skip blocks that carry it.
void PrepareCode(CodeBlock& block);

} // namespace Engine::AI
