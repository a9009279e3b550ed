// The shadow mask pass's vertex stage (static positions, or skinned scene geometry with SKINNED): clip
// position, the projector-space position with w kept non-negative, and the fade towards the ends of the
// projector's depth range.
#extension GL_GOOGLE_include_directive : require

struct ObjectData {
    mat4 objectToClip;
    mat4 objectToShadow;
    vec4 color;
};
layout(std430, set = 1, binding = 0) readonly buffer Objects { ObjectData objects[]; };
layout(std430, set = 2, binding = 0) readonly buffer SkinPalette { vec4 skinRows[]; };
layout(push_constant) uniform Draw {
    uint index;
    uint firstSkinBone;
} draw;

#include "ShadowSkinning.glsl"

layout(location = 0) in vec3 position;
#ifdef SKINNED
layout(location = 1) in uvec4 skinBones;
layout(location = 2) in vec3 skinWeights;
#endif

layout(location = 0) out vec4 projected;
layout(location = 1) out float fade;

void main() {
#ifdef SKINNED
    vec3 p = SkinVertex(position, draw.firstSkinBone, skinBones, skinWeights);
#else
    vec3 p = position;
#endif
    ObjectData o = objects[draw.index];
    gl_Position = o.objectToClip * vec4(p, 1.0);
    projected = o.objectToShadow * vec4(p, 1.0);
    fade = clamp(1.0 - abs(projected.z), 0.0, 1.0);
    projected.w = max(projected.w, 0.0);
}
