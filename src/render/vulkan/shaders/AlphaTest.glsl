// The scene's alpha test: alpha quantised as the games' hardware does, compared with the reference
// byte; a failed test demotes the invocation to a helper.
#extension GL_EXT_demote_to_helper_invocation : require

void AlphaTest(float alpha, uint comparison, float reference) {
    if (comparison == 0u)
        return;
    float value = ceil(floor(clamp(alpha, 0.0, 1.0) * 4096.0) * 0.062255859375 - 0.5);
    float threshold = roundEven(clamp(reference, 0.0, 1.0) * 255.0);
    if ((comparison == 1u && value <= threshold) || (comparison == 2u && value >= threshold))
        demote;
}
