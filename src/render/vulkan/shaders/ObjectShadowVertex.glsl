// The object shadow pass's vertex stage (static geometry, or skinned scene geometry with SKINNED):
// clip position, texture coordinates, the projector-space position (receivers) or the clip position
// pushed back by 0.01 (captures), and the object-space surface for the side test.
#extension GL_GOOGLE_include_directive : require

layout(constant_id = 0) const bool receiver = false;

struct ObjectData {
    mat4 objectToClip;
    mat4 objectToShadow;
    vec4 parameters; // alpha reference, comparison, fade start, fade scale
    vec4 camera;     // w: the side test
    vec4 projector;
};
layout(std430, set = 2, binding = 0) readonly buffer Objects { ObjectData objects[]; };
layout(std430, set = 3, binding = 0) readonly buffer SkinPalette { vec4 skinRows[]; };
layout(push_constant) uniform Draw {
    uint index;
    uint firstSkinBone;
} draw;

#include "ShadowSkinning.glsl"

layout(location = 0) in vec3 position;
layout(location = 1) in vec2 texcoord;
#ifdef SKINNED
layout(location = 2) in uvec4 skinBones;
layout(location = 3) in vec3 skinWeights;
#endif

layout(location = 0) out vec2 uv;
layout(location = 1) out vec4 projected;
layout(location = 2) out vec3 surface;

void main() {
#ifdef SKINNED
    vec3 p = SkinVertex(position, draw.firstSkinBone, skinBones, skinWeights);
#else
    vec3 p = position;
#endif
    ObjectData o = objects[draw.index];
    vec4 clip = o.objectToClip * vec4(p, 1.0);
    gl_Position = clip;
    uv = texcoord;
    projected = receiver ? o.objectToShadow * vec4(p, 1.0) : clip + vec4(0.0, 0.0, 0.01, 0.0);
    surface = p;
}
