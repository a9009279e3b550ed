// Skinning of the shadow passes' vertices: up to three bones of the palette (four rows a bone: the
// three columns of the basis, then the translation), weighted; without a bone the position stays.
vec3 SkinVertex(vec3 position, uint firstSkinBone, uvec4 bones, vec3 weights) {
    if (firstSkinBone == 0xFFFFFFFFu)
        return position;
    vec3 sum = vec3(0.0);
    bool used = false;
    for (int k = 0; k < 3; ++k) {
        if (bones[k] == 65535u)
            continue;
        uint row = 4u * (firstSkinBone + bones[k]);
        mat3 basis = mat3(skinRows[row].xyz, skinRows[row + 1u].xyz, skinRows[row + 2u].xyz);
        sum += (basis * position + skinRows[row + 3u].xyz) * weights[k];
        used = true;
    }
    return used ? sum : position;
}
