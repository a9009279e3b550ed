// The water surfaces' records (192 bytes each) and the surface a draw reads.
struct WaterObject {
    mat4 objectToClip;
    mat4 objectToView;
    vec4 normalToView[3]; // rows of the normal transform
    vec4 color;           // the tint in xyz
};
layout(std430, set = 0, binding = 0) readonly buffer WaterObjects {
    WaterObject objects[];
};
layout(push_constant) uniform Draw {
    uint index;
} draw;
