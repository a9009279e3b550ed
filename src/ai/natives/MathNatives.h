// The machine's own library natives: comparisons with tolerances, clamping, interpolation, minimum and
// maximum, remainders, trigonometry and powers, and two setters of the selected object's fields. Operands
// come off the stack top down; ints are widened where a float is wanted; a result replaces its operands
// in the lowest operand's slot, or is pushed after they were taken where the table below says "push".
//
//   6120 near zero   6134 within box   6135 within (Vorthane, Caldreth)   6153 close
//   6109 zero vec3   6110 small vec3   6117 clamp   6118 min   6119 max   6167 int min (push)
//   6168 int max (push)   6133 interpolate   6141 int remainder (push)   6148 float remainder
//   6043 sin   6044 cos   6107 abs   6108 int abs (push)   6136 sign   6137 int sign (push)
//   6138 sqrt   6140 log10   6162 acos   6163 pow   8470 scale factor   6030 behaviour byte
#pragma once

// Their rows: ai/natives/Rows.h (MathRows).
