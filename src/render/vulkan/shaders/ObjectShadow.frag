#version 450
#extension GL_GOOGLE_include_directive : require
// Object shadows: a capture keeps the caster's depth in red; a receiver looks itself up in the capture
// and multiplies the target by 1 in front of every caster, else by its distance fade.
#include "AlphaTest.glsl"

layout(constant_id = 0) const bool receiver = false;

struct ObjectData {
    mat4 objectToClip;
    mat4 objectToShadow;
    vec4 parameters;
    vec4 camera;
    vec4 projector;
};
layout(std430, set = 2, binding = 0) readonly buffer Objects { ObjectData objects[]; };
layout(push_constant) uniform Draw {
    uint index;
    uint firstSkinBone;
} draw;
layout(set = 0, binding = 0) uniform sampler2D alphaImage;
layout(set = 1, binding = 0) uniform sampler2D shadowImage;

layout(location = 0) in vec2 uv;
layout(location = 1) in vec4 projected;
layout(location = 2) in vec3 surface;
layout(location = 0) out vec4 outputColor;

void main() {
    ObjectData o = objects[draw.index];
    float alpha = texture(alphaImage, uv).a;
    vec3 n = cross(dFdx(surface), dFdy(surface));
    AlphaTest(alpha, uint(o.parameters.y), o.parameters.x);
    float visibility;
    if (!receiver) {
        visibility = projected.z / projected.w;
    } else {
        if (o.camera.w != 0.0) {
            float towardsCamera = dot(n, o.camera.xyz - surface);
            float towardsProjector = dot(n, o.projector.xyz - surface);
            if ((towardsCamera > 0.0 && towardsProjector < 0.0) || (towardsCamera < 0.0 && towardsProjector > 0.0))
                discard;
        }
        if (projected.w < 0.00001)
            discard;
        vec3 t = projected.xyz / projected.w;
        if (any(lessThan(t, vec3(0.0))) || any(greaterThan(t, vec3(1.0))))
            discard;
        float stored = texture(shadowImage, t.xy).r;
        float fade = clamp((projected.w - o.parameters.z) * o.parameters.w, 0.0, 1.0);
        visibility = t.z < stored ? 1.0 : fade;
    }
    outputColor = vec4(visibility, visibility, visibility, alpha);
}
