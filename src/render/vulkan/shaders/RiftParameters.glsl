// The storm, tunnel and motes' push constants and the dust model they share.
layout(push_constant) uniform Parameters {
    mat4 worldToClip;
    vec4 tube; // axis x, axis y, radius, base height
    vec4 eye;  // eye position, time in seconds
    vec4 span; // bottom height, top height, target width and height in pixels
} parameters;

const vec3 RiftGlow = vec3(1.0, 0.86, 0.58);
