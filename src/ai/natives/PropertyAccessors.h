// The auxiliary table's property accessors (slots 12 to 20 and 25): each takes an object_ref and pushes a
// reference to one field of that object's AI properties, which scripts then read or assign.
//
//   slot (id)   field              slot (id)   field
//   12 (550)    int1               16 (554)    float7
//   13 (551)    int3               17 (555)    vector8
//   14 (552)    int4               18 (556)    vector9
//   15 (553)    float6             19 (557)    object10
//   25 (563)    int5               20 (558)    object11
//
// Slots 13 to 16 serve every game, the others Vorthane and Caldreth. A token that names no object is a
// fatal machine error.
#pragma once

// Their rows: ai/natives/Rows.h (PropertyAccessorRows).
