#version 450
#extension GL_GOOGLE_include_directive : require
// The rift's transition: the retained picture twisted out and the live one twisted in, under a dust
// spiral; with `swirl` 0 the live picture unchanged.
layout(constant_id = 5) const uint swirl = 1;
layout(push_constant) uniform Parameters {
    vec4 motion; // progress, aspect, time, spin offset
    vec4 frame;  // height in pixels, the scene frame's extra value
} parameters;
layout(set = 0, binding = 0) uniform sampler2D images[2]; // retained, live
layout(location = 0) in vec2 uv;
layout(location = 0) out vec4 outputColor;

float Hash(vec2 p) {
    return fract(sin(dot(p, vec2(127.1, 311.7))) * 43758.5453);
}

float ValueNoise(vec2 p) {
    vec2 i = floor(p);
    vec2 f = fract(p);
    vec2 u = f * f * (3.0 - 2.0 * f);
    return mix(mix(Hash(i), Hash(i + vec2(1, 0)), u.x), mix(Hash(i + vec2(0, 1)), Hash(i + vec2(1, 1)), u.x), u.y);
}

float Fbm(vec2 p) {
    float sum = 0.0;
    float amplitude = 0.5;
    for (int i = 0; i < 4; ++i) {
        sum += amplitude * ValueNoise(p);
        p *= 2.03;
        amplitude *= 0.5;
    }
    return sum;
}

// The image turned by `angle` about the centre, blurred along the arc.
vec3 Twisted(int image, vec2 offset, float angle, float blur, float jitter) {
    float aspect = parameters.motion.y;
    float radius = length(offset);
    float arc = abs(blur) * radius * parameters.frame.x;
    int taps = int(clamp(ceil(arc / 4.0), 1.0, 32.0));
    vec3 sum = vec3(0.0);
    for (int i = 0; i < taps; ++i) {
        float a = angle + (taps > 1 ? blur * ((float(i) + jitter) / float(taps) - 0.5) : 0.0);
        vec2 turned = vec2(cos(a) * offset.x - sin(a) * offset.y, sin(a) * offset.x + cos(a) * offset.y);
        sum += texture(images[image], turned / vec2(aspect, 1.0) + 0.5).rgb;
    }
    return sum / float(taps);
}

void main() {
    if (swirl == 0u) {
        outputColor = texelFetch(images[1], ivec2(gl_FragCoord.xy), 0);
        return;
    }
    float t = parameters.motion.x;
    float time = parameters.motion.z;
    vec2 offset = (uv - 0.5) * vec2(parameters.motion.y, 1.0);
    float radius = length(offset);
    float wind = smoothstep(0.0, 0.5, t);
    float unwind = 1.0 - smoothstep(0.5, 1.0, t);
    float inner = max(1.0 - radius / 1.1, 0.0);
    float spin = (11.0 + parameters.motion.w) * (0.35 + 0.65 * inner * inner);
    float crossing = smoothstep(0.42, 0.62, t + 0.2 * (0.3 - radius));
    float jitter = fract(52.982918 * fract(dot(gl_FragCoord.xy, vec2(0.06711056, 0.00583715))));
    vec3 colour = (1.0 - crossing) * Twisted(0, offset, spin * wind, spin * wind * 0.1, jitter) +
                  crossing * Twisted(1, offset, -spin * unwind, spin * unwind * 0.1, jitter);
    float cover = smoothstep(0.05, 0.5, t) * (1.0 - smoothstep(0.5, 0.98, t));
    float angle = atan(offset.y, offset.x);
    float arms = 0.5 + 0.5 * sin(4.0 * angle - 6.0 * log(radius + 0.03) - 7.0 * time);
    // Along the spiral: its phase on a circle, so the noise has no seam where the angle wraps.
    float phase = angle + 1.5 * log(radius + 0.03) - 3.0 * time;
    float grit = Fbm(vec2(cos(phase), sin(phase)) * 3.0 + radius * 4.0);
    vec3 dustColour = mix(vec3(0.35, 0.21, 0.08), vec3(1.2, 0.9, 0.5), grit);
    colour = mix(colour, dustColour, cover * clamp(0.7 * arms + 0.8 * grit - 0.35, 0.0, 1.0) * 0.9);
    outputColor = vec4(clamp(colour, 0.0, 1.0), 1.0);
}
