// The scene shaders' inputs: the per-draw push constants, the frame's DrawData, light sets, skin
// palette and vertex-projection rows. Packed colours have red in bits 0-7 and alpha in bits 24-31.
layout(push_constant) uniform Draw {
    mat4 objectToClip;
    float alphaReference;
    uint alphaTest;
    uint drawIndex;
    uint colorSource;
    vec4 uvBasis;
    vec2 uvOffset;
    uint color;
    uint features;
    uint technique;
    float materialParameters[3];
} draw;

struct DrawData {
    mat4 objectToWorld;
    vec4 normalToWorld[3];
    vec4 normalToUv[2];
    vec4 fogColorDensity;
    vec4 fogRange;
    vec4 cameraPosition;
    uint lightSet;
    float normalizeTangentBasis;
    uint firstProjectionVertex;
    uint firstProjectionInput;
    uint firstSkinBone;
    uint selectorZero; // always 0: see DrawSelectors

    uint padding1;
    uint padding2;
};

struct Light {
    vec4 positionRange;
    vec4 directionRange;
    vec4 colorType;
    vec4 cone;
    vec4 specularColor;
};

struct LightSet {
    vec4 ambientCount;
    float lightingEnabled;
    float padding0;
    float padding1;
    float padding2;
    Light lights[4];
};

layout(std430, set = 2, binding = 0) readonly buffer Draws { DrawData drawData[]; };
layout(std430, set = 2, binding = 2) readonly buffer VertexProjection { vec4 projectionInputs[]; };
layout(std430, set = 2, binding = 3) readonly buffer SkinPalette { vec4 skinRows[]; };
layout(std430, set = 2, binding = 4) readonly buffer LightSets { LightSet lightSets[]; };

const uint NoIndex = 0xFFFFFFFFu;

// The pushed words the shaders branch on, each joined with the draw's stored zero word so that no
// branch depends on push constants or uniform blocks alone. Lavapipe rewrites such branches with the
// current values and compiles the shader again whenever the pipeline is bound or the constants are
// pushed, keeping every copy until the pipeline is destroyed: memory grew by one shader a frame.
struct DrawSelectors {
    uint technique;
    uint features;
    uint colorSource;
    uint alphaTest;
    float alphaOverride; // materialParameters[1]: below 0 keeps the colour's alpha
    float shadowCount;   // Shadows.settings.x where the stage reads it, else 0
};

DrawSelectors ReadSelectors(DrawData object, float shadowCount) {
    uint zero = object.selectorZero;
    return DrawSelectors(draw.technique | zero, draw.features | zero, draw.colorSource | zero,
                         draw.alphaTest | zero, draw.materialParameters[1] + float(zero),
                         shadowCount + float(zero));
}

vec4 UnpackColor(uint packed) {
    return vec4(uvec4(packed & 255u, (packed >> 8) & 255u, (packed >> 16) & 255u, packed >> 24)) / 255.0;
}

bool CombinedReflection(uint technique) {
    return technique >= 2u && technique <= 5u;
}

// The fog amount at a depth: no fog before the end when the range has no slope.
float FogAmount(DrawData object, float depth) {
    float visibility = object.fogRange.z != 0.0 ? clamp((object.fogRange.y - depth) * object.fogRange.z, 0.0, 1.0)
                                                : (depth < object.fogRange.y ? 1.0 : 0.0);
    return clamp((1.0 - visibility) * object.fogColorDensity.w, 0.0, 1.0);
}
