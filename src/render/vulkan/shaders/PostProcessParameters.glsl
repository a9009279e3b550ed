// The push constants of every post-process stage.
layout(push_constant) uniform Parameters {
    vec4 value;
    vec4 secondary;
    vec4 region; // xy: the share of the source sampled; zw: half a source texel
    vec4 target; // xy: the draw's size in pixels; z: the bar height
} parameters;
