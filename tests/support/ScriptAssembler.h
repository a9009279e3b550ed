// A test-only assembler for AI script code: text in, ".ofc" code block out (nodes in the file's node codes
// and value-type codes, as the games' compiler writes them, and the data area their strings point into).
//
// One node per line; ';' starts a comment; "name:" on a line of its own labels the next node. Numbers are
// decimal or 0x hex; floats are decimal. Type names: bool int float vec3 string track object record
// resource resource2 strref sound pair, or a numeric type code.
//
//   int 5 | float 2.5 | bool 1        constant (code 1) of that type
//   string "text"                      constant of type string; the text (with its NUL) goes to the data
//   object K | track K | resource K | resource2 K | sound K    reference constant with resource key K
//   const TYPE A                       any constant
//   op NAME | op ID                    operator (code 2); names below
//   jump L | andthen L | orelse L | ifzero L | ifnonzero L | falsejump L | yield L
//                                      operators whose operand a is the node offset to label L
//   lib ID | aux ID                    library (code 3) and auxiliary (code 4) native
//   local TYPE OFF | local1/local2/local3 TYPE OFF     local, 1-D to 3-D local array element
//   var TYPE OFF | var1/var2/var3 TYPE OFF             instance variable and array element
//   strref KEY INDEX                   string-table reference (code 24)
//   dims TYPE OFF                      array dimensions (code 25)
//   anim TYPE                          animation value (code 26)
//   call FN | endargs                  call of function id FN (code 27), end of its arguments (code 16)
//   fn FN | endfn                      function body header (code 28) and end (code 29)
//   nop                                code 17
//   end                                an end-of-block node (code 31) here
//   node CODE B A                      any node
// An end-of-block node is appended unless the text says ".noend".
//
// Operator names: nop0..nop4 yield select waitpending beginwait return pusharg takearg copyarg droparg
// endstep endtrack assign addassign subassign inc dec mulassign divassign not neg eq ge le gt lt ne sub add
// mul div orassign andassign xorassign or and xor shl shr shlassign shrassign bitnot same jump andthen
// orelse ifzero ifnonzero falsejump vassign vaddassign vsubassign vscaleassign vdivassign vsub vadd vscale
// vdiv vneg veq vne svmul wholeassign pairassign pairoffset wordassign.
//
//   auto ofc = Script::Ofc("int 2\n int 3\n op add", 0x1234);   // ".ofc" bytes, function id 0x1234
//   auto block = Script::Block("...");                            // a CodeBlock read from those bytes
//
// Bad text throws std::invalid_argument naming the line.
#pragma once

#include "ai/code/CodeBlock.h"

#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

namespace Karnwick::Testing::Script {

struct Assembled {
    std::vector<std::uint8_t> nodes; // 8 bytes per node
    std::vector<std::uint8_t> data;
};

Assembled Assemble(std::string_view text);

// The ".ofc" resource: function id, node bytes, data area.
std::vector<std::uint8_t> Ofc(std::string_view text, std::uint32_t functionId = 0);

// A code block read from the ".ofc" bytes by the engine's reader (not prepared, owned by the caller).
std::unique_ptr<Engine::AI::CodeBlock> Block(std::string_view text, std::uint32_t functionId = 0);

// The operator id of a name above; throws std::invalid_argument for an unknown name.
std::uint16_t OperatorId(std::string_view name);
// The type code of a type name above (or a number).
std::uint16_t TypeCode(std::string_view name);

} // namespace Karnwick::Testing::Script
