#version 450
#extension GL_GOOGLE_include_directive : require
// A water surface refracting the scene behind it: the screen offset of a ray bent at ratio 0.6.
#include "WaterObjects.glsl"
layout(location = 0) in vec3 position;
layout(location = 1) in vec3 normal;
layout(location = 0) out vec4 screenPosition;
layout(location = 1) out vec2 distortion;
layout(location = 2) out float specular;
layout(location = 3) out vec3 waterColor;

vec3 Unit(vec3 v) {
    return v * inversesqrt(max(dot(v, v), 1e-20));
}

void main() {
    WaterObject object = objects[draw.index];
    vec4 clip = object.objectToClip * vec4(position, 1.0);
    gl_Position = clip;
    screenPosition = clip;
    vec3 viewPosition = (object.objectToView * vec4(position, 1.0)).xyz;
    vec4 n = vec4(normal, 1.0);
    vec3 viewNormal = Unit(vec3(dot(object.normalToView[0], n), dot(object.normalToView[1], n),
                                dot(object.normalToView[2], n)));
    vec3 incident = Unit(viewPosition);
    float c = dot(incident, viewNormal);
    vec3 refracted = Unit(0.6 * incident - (0.6 * c + sqrt(max(1.0 - 0.36 * (1.0 - c * c), 0.0))) * viewNormal);
    distortion = (refracted.xy - incident.xy) * vec2(0.04375, 0.009375) * (min(viewPosition.z, 3.0) + 1.0);
    float z = Unit(normal).z;
    float s = z * z;
    specular = 1.0 - s * s * s * s;
    waterColor = object.color.rgb;
}
