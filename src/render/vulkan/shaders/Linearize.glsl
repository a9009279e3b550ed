// sRGB encoding to linear, per channel: what a pass writing an sRGB target applies so that the
// hardware's encoding on store gives back the computed value.
vec3 Linearize(vec3 c) {
    return mix(c / 12.92, pow((c + 0.055) / 1.055, vec3(2.4)), greaterThan(c, vec3(0.04045)));
}
