// Seeds of the shader text program: assembly of every model and HLSL, as the renderer writes them.
#include "seeds/SeedWriter.h"

namespace Karnwick::Fuzz {

void WriteShaderSeeds(SeedWriter& out) {
    out.Add("shader_text", "vs-1-1",
            "vs_1_1\n\ndcl_position v0\ndcl_blendindices v7\nmov a0.x, v7.x\nmul r9, v0.x, c[a0.x + 47]\n"
            "dp4 r8.x, v0, c0\nmov oPos, r8\nmov oT0.xy, v9\n",
            0);
    out.Add("shader_text", "vs-3-0",
            "vs_3_0\ndcl_position v0\ndcl_position o0\ndcl_texcoord0 o1.xy\nm4x4 o0, v0, c0\nmov o1.xy, v0\n",
            2);
    out.Add("shader_text", "ps-1-1", "ps.1.1\ntex t0\nmul_x2 r0.rgb, v0, t0\n+mul r0.a, v0.a, t0.a\n", 4);
    out.Add("shader_text", "ps-2-0",
            "ps_2_0\ndef c16, 0, 1, 0.5, 2\ndcl t0.xy\ndcl_2d s0\ntexld r0, t0, s0\nmov oC0, r0\n", 6);
    out.Add("shader_text", "hlsl",
            "sampler image : register(s0);\nfloat4 main(float2 uv : TEXCOORD0) : COLOR {\n"
            "  return tex2D(image, uv); // }\n}\n",
            5);
}

} // namespace Karnwick::Fuzz
