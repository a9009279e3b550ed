// The least work a skeleton step needs, written as a plain loop over arrays: what the animation
// benchmarks measure the engine against. Per channel and step it advances a cursor over the channel's
// keys (looping), interpolates the position between the key's point and the next key's, blends the
// rotation between the two keys' quaternions (normalised linear blend on the short arc), and per bone it
// turns the (blended) rotation into matrix rows and composes the bone's local transform with its parent's
// 3x4 world transform. No registry, no virtual calls, no branches on data it does not hold.
#pragma once

#include <cmath>
#include <cstdint>
#include <vector>

namespace Karnwick::Bench::Reference {

struct Key {
    float seconds = 0.0f;
    float position[3] = {};
    float rotation[4] = {0.0f, 0.0f, 0.0f, 1.0f}; // x, y, z, w
};

// A channel's keys: [first, first + count) of a key array.
struct Channel {
    std::uint32_t first = 0;
    std::uint32_t count = 0;
};

struct Cursor {
    std::uint32_t key = 0;
    float time = 0.0f;
};

// Rotation rows 0..2 and the translation row 3.
struct Affine {
    float m[4][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {0, 0, 0}};
};

struct Sample {
    float position[3];
    float rotation[4];
};

// Moves the cursor by dt seconds and samples the channel there.
inline Sample Advance(const Key* keys, const Channel& channel, Cursor& cursor, float dt) {
    cursor.time += dt;
    const Key* key = &keys[channel.first + cursor.key];
    while (cursor.time > key->seconds) {
        cursor.time -= key->seconds;
        cursor.key = cursor.key + 1 == channel.count ? 0 : cursor.key + 1;
        key = &keys[channel.first + cursor.key];
    }
    const Key& next = keys[channel.first + (cursor.key + 1 == channel.count ? 0 : cursor.key + 1)];
    const float u = key->seconds > 0.0f ? cursor.time / key->seconds : 0.0f;
    Sample s;
    for (int i = 0; i < 3; ++i)
        s.position[i] = key->position[i] + (next.position[i] - key->position[i]) * u;
    const float dot = key->rotation[0] * next.rotation[0] + key->rotation[1] * next.rotation[1] +
                      key->rotation[2] * next.rotation[2] + key->rotation[3] * next.rotation[3];
    const float sign = dot < 0.0f ? -1.0f : 1.0f;
    float length = 0.0f;
    for (int i = 0; i < 4; ++i) {
        s.rotation[i] = key->rotation[i] + (sign * next.rotation[i] - key->rotation[i]) * u;
        length += s.rotation[i] * s.rotation[i];
    }
    const float inverse = 1.0f / std::sqrt(length);
    for (float& c : s.rotation)
        c *= inverse;
    return s;
}

// Folds sample s of weight w into a running blend whose weights so far add up to total.
inline void Blend(Sample& blend, float& total, const Sample& s, float w) {
    total += w;
    if (total == w) {
        blend = s;
        return;
    }
    const float f = w / total;
    const float dot = blend.rotation[0] * s.rotation[0] + blend.rotation[1] * s.rotation[1] +
                      blend.rotation[2] * s.rotation[2] + blend.rotation[3] * s.rotation[3];
    const float sign = dot < 0.0f ? -1.0f : 1.0f;
    float length = 0.0f;
    for (int i = 0; i < 4; ++i) {
        blend.rotation[i] += (sign * s.rotation[i] - blend.rotation[i]) * f;
        length += blend.rotation[i] * blend.rotation[i];
    }
    const float inverse = 1.0f / std::sqrt(length);
    for (float& c : blend.rotation)
        c *= inverse;
    for (int i = 0; i < 3; ++i)
        blend.position[i] += (s.position[i] - blend.position[i]) * f;
}

inline Affine ToAffine(const Sample& s) {
    const float x = s.rotation[0], y = s.rotation[1], z = s.rotation[2], w = s.rotation[3];
    Affine a;
    a.m[0][0] = 1.0f - 2.0f * (y * y + z * z);
    a.m[0][1] = 2.0f * (x * y + w * z);
    a.m[0][2] = 2.0f * (x * z - w * y);
    a.m[1][0] = 2.0f * (x * y - w * z);
    a.m[1][1] = 1.0f - 2.0f * (x * x + z * z);
    a.m[1][2] = 2.0f * (y * z + w * x);
    a.m[2][0] = 2.0f * (x * z + w * y);
    a.m[2][1] = 2.0f * (y * z - w * x);
    a.m[2][2] = 1.0f - 2.0f * (x * x + y * y);
    for (int i = 0; i < 3; ++i)
        a.m[3][i] = s.position[i];
    return a;
}

// local then parent (row vectors: p' = p * local * parent).
inline Affine Compose(const Affine& local, const Affine& parent) {
    Affine out;
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 3; ++c)
            out.m[r][c] = local.m[r][0] * parent.m[0][c] + local.m[r][1] * parent.m[1][c] +
                          local.m[r][2] * parent.m[2][c] + (r == 3 ? parent.m[3][c] : 0.0f);
    return out;
}

} // namespace Karnwick::Bench::Reference
