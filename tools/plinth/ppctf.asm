!!FP1.0
# Per-pixel lighting, fragment half, in eye space. The light and the viewer are taken as far
# away: the xyz of "light_position" and "eye_position" are the directions towards them (the
# viewer sets (15, 20, 10) and (0, 0, 1)). With N the interpolated normal (texture coordinate 1)
# normalised, L and V those directions normalised and H = normalize(L + V):
#   colour = texture0 * (k_ambient + k_diffuse * max(N.L, 0)
#                        + k_specular * (N.L > 0 ? max(N.H, 0) ^ shininess : 0))
# with the first component of each k and of "shininess"; alpha is the texture's.
DECLARE light_position;
DECLARE eye_position;
DECLARE k_ambient;
DECLARE k_diffuse;
DECLARE k_specular;
DECLARE shininess;
DP3R R0.w, f[TEX1], f[TEX1];
RSQR R0.w, R0.w;
MULR R0.xyz, f[TEX1], R0.w;
DP3R R1.w, light_position, light_position;
RSQR R1.w, R1.w;
MULR R1.xyz, light_position, R1.w;
DP3R R2.w, eye_position, eye_position;
RSQR R2.w, R2.w;
MULR R2.xyz, eye_position, R2.w;
ADDR R2.xyz, R1, R2;
DP3R R2.w, R2, R2;
RSQR R2.w, R2.w;
MULR R2.xyz, R2, R2.w;
DP3R R3.x, R0, R1;
DP3R R3.y, R0, R2;
MOVR R3.w, shininess.x;
LITR R4, R3;
MADR R5, k_diffuse.x, R4.y, k_ambient.x;
MADR R5, k_specular.x, R4.z, R5;
TEX R6, f[TEX0], TEX0, 2D;
MULR o[COLR].xyz, R6, R5;
MOVR o[COLR].w, R6.w;
END
